#!/usr/bin/env node
// A minimal UCI engine for the tests of the match runner: it plays the
// first legal move and reports a score of 0, and can be told to misbehave.
//   node fake_engine.mjs [--crash-after N] [--illegal-after N] [--slow MS] [--scored-by NAME]
// --crash-after N: exits at the Nth "go"; --illegal-after N: answers the
// Nth "go" with a move that is not legal; --slow MS: waits before answering;
// --scored-by NAME: reports a score of 100 cp for every point the UCI option
// NAME is set above 50 (below: a score as far under 0), so that of two such
// engines the one of the higher value wins by score adjudication.

import { createInterface } from 'node:readline';
import { Chess } from '../../../tools/match/rules.mjs';

const args = process.argv.slice(2);
const arg = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : 0;
};
const crashAfter = arg('--crash-after'), illegalAfter = arg('--illegal-after'), slow = arg('--slow');
const scoredBy = args.includes('--scored-by') ? args[args.indexOf('--scored-by') + 1] : null;
let score = 0;
let chess = new Chess();
let goes = 0;

for await (const line of createInterface({ input: process.stdin })) {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'uci') {
    console.log('id name fake');
    if (scoredBy) console.log(`option name ${scoredBy} type spin default 50 min 0 max 100`);
    console.log('uciok');
  }
  else if (words[0] === 'isready') console.log('readyok');
  else if (words[0] === 'setoption' && scoredBy && words[2] === scoredBy) score = 100 * (Number(words[4]) - 50);
  else if (words[0] === 'position') {
    const movesAt = words.indexOf('moves');
    chess = words[1] === 'fen' ? new Chess(words.slice(2, movesAt < 0 ? undefined : movesAt).join(' ')) : new Chess();
    if (movesAt >= 0) for (const m of words.slice(movesAt + 1)) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
  } else if (words[0] === 'go') {
    goes++;
    if (goes === crashAfter) process.exit(3);
    if (slow) await new Promise((r) => setTimeout(r, slow));
    const m = chess.moves({ verbose: true })[0];
    const move = goes === illegalAfter ? 'a1a1' : m.from + m.to + (m.promotion || '');
    console.log(`info depth 1 score cp ${score} pv ${move}\nbestmove ${move}`);
  } else if (words[0] === 'quit') process.exit(0);
}
