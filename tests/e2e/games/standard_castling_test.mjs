// The table of moves in standard notation from positions with Chess960
// castling rights (tests/data/standard-castling-moves.txt), which the
// engine's tests play through its game code and both protocols, checked
// here against chess.js: every row marked chess.js is what chess.js makes of
// the moves in the position as standard chess sees it, and every row marked
// own is a castling chess.js cannot read.
//   node standard_castling_test.mjs     (status 77 without chess.js)

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { importOrSkip } from '../../../tools/match/load.mjs';

const [{ Chess }] = await importOrSkip('./rules.mjs');

const tableFile = new URL('../../data/standard-castling-moves.txt', import.meta.url);

function readTable() {
  const rows = [];
  readFileSync(tableFile, 'utf8').split('\n').forEach((text, i) => {
    if (!text.trim() || text.startsWith('#')) return;
    const [fen, moves, after, reference] = text.split('|').map((s) => s.trim());
    rows.push({ line: i + 1, fen, moves: moves.split(/\s+/), after, reference });
  });
  return rows;
}

// The piece letter on a square of a FEN (file 0-7, rank 1-8), or null.
function pieceAt(fen, file, rank) {
  let x = 0;
  for (const c of fen.split(' ')[0].split('/')[8 - rank]) {
    if (c >= '1' && c <= '8') {
      x += Number(c);
    } else {
      if (x === file) return c;
      x++;
    }
  }
  return null;
}

// The FEN with only the castling rights standard chess knows: K/Q (k/q) of
// a king on e1 (e8) with its rook in the corner. K and Q name the outermost
// rook of their wing, a file letter the rook of that file.
function standardView(fen) {
  const fields = fen.split(' ');
  const kept = new Set();
  for (const letter of fields[2] === '-' ? '' : fields[2]) {
    const white = letter === letter.toUpperCase();
    const rank = white ? 1 : 8;
    const [king, rook] = white ? ['K', 'R'] : ['k', 'r'];
    const lower = letter.toLowerCase();
    let kingFile = -1;
    for (let x = 0; x < 8; x++) if (pieceAt(fen, x, rank) === king) kingFile = x;
    let kingSide, file;
    if (lower === 'k' || lower === 'q') {
      kingSide = lower === 'k';
      file = -1;
      for (let x = kingSide ? 7 : 0; x !== kingFile; x += kingSide ? -1 : 1) {
        if (pieceAt(fen, x, rank) === rook) {
          file = x;
          break;
        }
      }
    } else {
      file = lower.charCodeAt(0) - 97;
      kingSide = file > kingFile;
    }
    if (kingFile === 4 && file === (kingSide ? 7 : 0)) kept.add(white ? (kingSide ? 'K' : 'Q') : kingSide ? 'k' : 'q');
  }
  fields[2] = ['K', 'Q', 'k', 'q'].filter((r) => kept.has(r)).join('') || '-';
  return fields.join(' ');
}

// What chess.js makes of the moves: the FEN after them, or 'refused'.
function chessJsReading(fen, moves) {
  const game = new Chess(standardView(fen));
  for (const m of moves) {
    try {
      game.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
    } catch {
      return 'refused';
    }
  }
  return game.fen();
}

test('the standard view keeps only the rights of standard chess', () => {
  assert.equal(standardView('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1'), 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1');
  assert.equal(standardView('r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1'), 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1');
  assert.equal(standardView('r2kr2r/8/8/8/8/8/8/R2KR2R w KQkq - 0 1'), 'r2kr2r/8/8/8/8/8/8/R2KR2R w - - 0 1');
  assert.equal(standardView('1r2k1r1/8/8/8/8/8/8/1R2K1RR w GBkb - 0 1'), '1r2k1r1/8/8/8/8/8/8/1R2K1RR w - - 0 1');
  assert.equal(standardView('4k3/8/8/8/8/8/8/4K1RR w K - 0 1'), '4k3/8/8/8/8/8/8/4K1RR w K - 0 1');
});

test('every row marked chess.js is chess.js\'s reading', () => {
  const rows = readTable().filter((r) => r.reference === 'chess.js');
  assert.ok(rows.length >= 20, `only ${rows.length} rows`);
  for (const r of rows) {
    const expected = r.after === 'refused' ? 'refused' : standardView(r.after);
    assert.equal(chessJsReading(r.fen, r.moves), expected, `line ${r.line}: ${r.fen} moves ${r.moves.join(' ')}`);
  }
});

test('every row marked own is a castling chess.js cannot read', () => {
  const rows = readTable().filter((r) => r.reference === 'own');
  assert.ok(rows.length >= 10, `only ${rows.length} rows`);
  for (const r of rows) {
    const where = `line ${r.line}: ${r.fen} moves ${r.moves.join(' ')}`;
    assert.equal(chessJsReading(r.fen, r.moves), 'refused', where);
    // The king of the side that moved stands on c or g of its home rank,
    // its rook beside it on d or f.
    const white = r.fen.split(' ')[1] === 'w';
    const rank = white ? 1 : 8;
    const [king, rook] = white ? ['K', 'R'] : ['k', 'r'];
    const longSide = pieceAt(r.after, 2, rank) === king;
    assert.ok(longSide || pieceAt(r.after, 6, rank) === king, where);
    assert.equal(pieceAt(r.after, longSide ? 3 : 5, rank), rook, where);
  }
});
