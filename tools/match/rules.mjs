// The rules library of the match tools, for the programs outside this folder
// (the fake engine of the tests) that resolve modules from elsewhere.
export { Chess } from 'chess.js';
