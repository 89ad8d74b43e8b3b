#!/usr/bin/env node
// How the engines of a PGN file spent their clocks: for each engine, the
// average time of a move and the share of the starting clock spent, by
// phase of the game (the engine's own move numbers), from the {[%emt S]}
// comments the match runner writes after every engine move.
//
//   node tools/match/time-use.mjs GAMES.pgn
//
// The TimeControl tag gives the starting clock (BASE+INC in seconds).

import { readFileSync } from 'node:fs';

const PHASES = [[1, 10], [11, 20], [21, 30], [31, 40], [41, 60], [61, 999]];

function fail(message) {
  console.error(`error: ${message}`);
  process.exit(2);
}

if (process.argv.length !== 3) fail('usage: time-use.mjs GAMES.pgn');
let text;
try {
  text = readFileSync(process.argv[2], 'utf8');
} catch (e) {
  fail(`cannot read ${process.argv[2]}: ${e.message}`);
}

// engine -> {phase index -> {moves, ms}}, and the clock of its games
const use = new Map();
let baseMs = null;
let incMs = 0;
for (const game of text.split(/\n(?=\[Event )/)) {
  const tag = (name) => (game.match(new RegExp(`\\[${name} "([^"]*)"\\]`)) || [])[1];
  const white = tag('White');
  const black = tag('Black');
  if (!white || !black) continue;
  const tc = (tag('TimeControl') || '').match(/^(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/);
  if (tc) {
    baseMs = Number(tc[1]) * 1000;
    incMs = Number(tc[2] || 0) * 1000;
  }
  const fen = tag('FEN');
  const blackStarts = fen ? fen.split(' ')[1] === 'b' : false;
  // The move text follows the tags after a blank line.
  const movetext = game.slice(game.indexOf('\n\n') + 2);
  // Every move followed by its time, in the order played.
  let ply = 0;
  const re = /(\d+\.(?:\.\.)?\s*)|([A-Za-z][^\s{}]*)\s*(\{\[%emt ([\d.]+)\]\})?/g;
  for (let m; (m = re.exec(movetext));) {
    if (m[1] || !m[2] || /^(1-0|0-1|1\/2-1\/2|\*)$/.test(m[2])) continue;
    const whiteMoved = (ply % 2 === 0) !== blackStarts;
    ply++;
    if (m[4] === undefined) continue;
    const name = whiteMoved ? white : black;
    const ownMove = Math.ceil(ply / 2);
    const phase = PHASES.findIndex(([a, b]) => ownMove >= a && ownMove <= b);
    if (!use.has(name)) use.set(name, PHASES.map(() => ({ moves: 0, ms: 0, games: new Set() })));
    const cell = use.get(name)[phase];
    cell.moves++;
    cell.ms += Number(m[4]) * 1000;
    cell.games.add(game);
  }
}
if (!use.size) fail('no timed moves found (the match runner writes {[%emt S]} after each engine move)');

const pad = (s, n) => String(s).padEnd(n);
const padLeft = (s, n) => String(s).padStart(n);
const clock = baseMs === null ? 'unknown clock' : `${baseMs / 1000}+${incMs / 1000}`;
console.log(`Time use by phase (${clock}): average ms a move, and the share of the starting clock a game spends there`);
console.log(`${pad('engine', 20)}${PHASES.map(([a, b]) => padLeft(b > 900 ? `${a}+` : `${a}-${b}`, 16)).join('')}`);
for (const [name, cells] of use) {
  const row = cells.map((c) => {
    if (!c.moves) return padLeft('-', 16);
    const average = c.ms / c.moves;
    const perGame = c.ms / Math.max(c.games.size, 1);
    const share = baseMs ? ` ${((100 * perGame) / (baseMs + incMs * 40)).toFixed(0)}%` : '';
    return padLeft(`${average.toFixed(0)} ms${share}`, 16);
  });
  console.log(`${pad(name, 20)}${row.join('')}`);
}
console.log('(share: of the starting clock plus 40 increments)');
