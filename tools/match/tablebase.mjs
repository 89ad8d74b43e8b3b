// Game results from Syzygy tablebases, read with the engine's own probe tool
// ("velmor -probetb FEN", which prints "WDL = ..." and "DTZ = ..."). The
// tool finds the tables through the settings file of its working folder, so
// it runs in a private folder holding only that setting.

import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The most pieces of any table in the folder (0 when there are none).
export function largestTable(path) {
  let largest = 0;
  for (const file of readdirSync(path)) {
    const m = file.match(/^([KQRBNP]+)v([KQRBNP]+)\.rtbw$/);
    if (m) largest = Math.max(largest, m[1].length + m[2].length);
  }
  return largest;
}

export class TablebaseJudge {
  constructor(program, path) {
    this.program = program;
    this.path = path;
    this.pieces = largestTable(path);
    this.folder = mkdtempSync(join(tmpdir(), 'velmor-tb-'));
    writeFileSync(join(this.folder, 'velmor.ini'), `SyzygyPath = ${path}\n`);
    this.cache = new Map();
    this.missing = new Set(); // material without a table
  }
  // Whether a position of this many pieces may be in the tables.
  covers(pieces) {
    return pieces <= this.pieces;
  }
  // {wdl, dtz} of the side to move ("win", "cursed win", "draw", "blessed
  // loss", "loss"), or null when the tables do not hold the position.
  async probe(fen) {
    if (this.cache.has(fen)) return this.cache.get(fen);
    const material = [...fen.split(' ')[0].replace(/[^a-zA-Z]/g, '')].sort().join('');
    if (this.missing.has(material)) return null;
    const text = await new Promise((resolve) => {
      execFile(this.program, ['-probetb', fen], { cwd: this.folder, timeout: 10000 }, (err, stdout) =>
        resolve(err && !stdout ? '' : stdout));
    });
    const wdl = text.match(/^WDL = (win|cursed win|draw|blessed loss|loss)$/m);
    const dtz = text.match(/^DTZ = (-?\d+)$/m);
    const answer = wdl ? { wdl: wdl[1], dtz: dtz ? Number(dtz[1]) : null } : null;
    this.cache.set(fen, answer);
    if (!answer) this.missing.add(material);
    return answer;
  }
  // The result the tables give for the side to move with the fifty-move
  // counter at halfmoves: "win", "loss", "draw", or null (not in the tables,
  // or a win the counter may still turn into a draw).
  async judge(fen, halfmoves) {
    const r = await this.probe(fen);
    if (!r) return null;
    if (r.wdl === 'draw' || r.wdl === 'cursed win' || r.wdl === 'blessed loss') return 'draw';
    if (r.dtz === null || Math.abs(r.dtz) + halfmoves > 100) return null;
    return r.wdl;
  }
  close() {
    rmSync(this.folder, { recursive: true, force: true });
  }
}
