#!/usr/bin/env node
// Makes a file of balanced openings for matches: every distinct 7-ply start
// of the games of a PGN file (games of at least 40 plies), each followed by
// each eighth move that a short MultiPV search of the engine finds within
// 30 centipawns of the best one and that leaves a score within 50
// centipawns of equality. One opening a line, in coordinate notation.
//
//   node make-openings.mjs PGN ENGINE [DEPTH] > openings.txt

import { Chess } from 'chess.js';
import { readFileSync } from 'node:fs';

import { LineProcess } from './engine.mjs';
import { moveToUci } from './game.mjs';

const [pgnFile, engine, depthText] = process.argv.slice(2);
if (!pgnFile || !engine) {
  console.error('usage: make-openings.mjs PGN ENGINE [DEPTH]');
  process.exit(2);
}
const depth = Number(depthText || 9);
const PLIES = 7, LINES = 4, NEAR_BEST = 30, BALANCED = 50;

function gameMoves(text) {
  const body = text.replace(/\[[^\]]*\]/g, '').replace(/\{[^}]*\}/g, '').replace(/\([^)]*\)/g, '')
    .replace(/\d+\.(\.\.)?/g, ' ');
  return body.split(/\s+/).filter((t) => t && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(t) && !t.startsWith('$'));
}

const starts = new Set();
for (const text of readFileSync(pgnFile, 'utf8').split(/\n(?=\[Event )/)) {
  const sans = gameMoves(text);
  if (sans.length < 40) continue;
  const chess = new Chess();
  try {
    starts.add(sans.slice(0, PLIES).map((s) => moveToUci(chess.move(s))).join(' '));
  } catch {
    // a game the rules library cannot read is left out
  }
}

const p = new LineProcess(engine, 'engine', false);
p.send('uci');
await p.expect((l) => l === 'uciok', 10000, 'uciok');
p.send(`setoption name MultiPV value ${LINES}`);
p.send('setoption name Hash value 16');
p.send('isready');
await p.expect((l) => l === 'readyok', 10000, 'readyok');

const lines = [];
for (const start of [...starts].sort()) {
  p.send(`position startpos moves ${start}`);
  p.send(`go depth ${depth}`);
  const found = new Map(); // multipv index -> {move, score}
  await p.expect((l) => {
    const field = (name) => (l.match(new RegExp(`\\b${name} (-?\\w+)`)) || [])[1];
    if (l.startsWith('info') && Number(field('depth')) === depth && field('multipv') && / score cp /.test(l))
      found.set(field('multipv'), { move: field('pv'), score: Number(field('cp')) });
    return l.startsWith('bestmove');
  }, 60000, 'bestmove');
  const results = [...found.values()];
  if (!results.length) continue;
  const best = Math.max(...results.map((r) => r.score));
  for (const r of results) {
    if (r.score >= best - NEAR_BEST && Math.abs(r.score) <= BALANCED) lines.push(`${start} ${r.move}`);
  }
}
await p.close();
console.log(`# ${lines.length} balanced 8-ply openings: 7-ply starts of ${pgnFile.split('/').pop()}, eighth moves`);
console.log(`# within ${NEAR_BEST} cp of the best and ${BALANCED} cp of equality at depth ${depth} (make-openings.mjs)`);
for (const l of lines) console.log(l);
