// Opening files: one opening a line, either moves in coordinate notation
// from the start position ("e2e4 e7e5 g1f3") or a position in FEN or EPD
// (the first four fields, with the move counters when they follow). Blank
// lines and lines starting with '#' are skipped. Every opening is checked
// with the rules library on reading; a bad line is an error naming it.

import { readFileSync } from 'node:fs';
import { Chess } from 'chess.js';

import { applyMove } from './game.mjs';

export function parseOpening(text) {
  if (text.includes('/')) {
    const fields = text.trim().split(/\s+/);
    const counters = /^\d+$/.test(fields[4] || '') && /^\d+$/.test(fields[5] || '') ? fields.slice(4, 6) : ['0', '1'];
    const fen = [...fields.slice(0, 4), ...counters].join(' ');
    try {
      new Chess(fen);
    } catch (e) {
      throw new Error(`not a valid position: ${e.message}`);
    }
    return { fen, moves: [] };
  }
  const moves = text.trim().split(/\s+/);
  const chess = new Chess();
  for (const m of moves) {
    if (!/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(m) || !applyMove(chess, m)) throw new Error(`illegal move ${m}`);
  }
  if (chess.isGameOver()) throw new Error('the game is already over');
  return { moves };
}

export function readOpenings(file) {
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (e) {
    throw new Error(`cannot read the openings file ${file}: ${e.code || e.message}`);
  }
  const openings = [];
  text.split('\n').forEach((line, i) => {
    if (!line.trim() || line.startsWith('#')) return;
    try {
      openings.push(parseOpening(line));
    } catch (e) {
      throw new Error(`${file}:${i + 1}: ${e.message}`);
    }
  });
  if (!openings.length) throw new Error(`${file}: no openings`);
  return openings;
}

// A small fast generator of pseudo-random numbers in [0, 1) from a seed.
export function randomFrom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function shuffled(items, seed) {
  const out = [...items];
  const random = randomFrom(seed);
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}
