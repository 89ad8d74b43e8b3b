#!/usr/bin/env node
// Plays whole games between two engines through their real protocols (UCI
// or xboard) at a fixed time control, checks every move with an independent
// rules library, keeps the clocks, and reports results, illegal moves, time
// losses, crashes and hangs. Exit status 1 when an engine of this project
// (a program whose path contains "velmor") made any fault, 77 when the
// rules library is not installed (npm install in this folder).
//
//   node play.mjs --e1 PATH [--p1 uci|xboard] [--o1 "Name=value;Name=value"] [--ponder1]
//                 --e2 PATH [--p2 uci|xboard] [--o2 ...] [--ponder2]
//                 [--games N] [--tc BASE+INC] [--maxplies N] [--margin2 MS] [--verbose]
//
// --margin1/--margin2 tolerate that many milliseconds of clock overrun for a
// peer engine that cuts its time too fine (0 by default, as for this engine).

import { spawn } from 'node:child_process';

let Chess;
try {
  ({ Chess } = await import('chess.js'));
} catch {
  console.log('SKIP: chess.js is not installed (run npm install in tests/e2e/games)');
  process.exit(77);
}

// ---- command line ---------------------------------------------------------

function parseArgs(argv) {
  const a = { games: 4, tc: '10+0.1', maxplies: 400, verbose: false };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i].replace(/^--/, '');
    if (['ponder1', 'ponder2', 'verbose'].includes(k)) a[k] = true;
    else a[k] = argv[++i];
  }
  if (!a.e1 || !a.e2) {
    console.error('usage: play.mjs --e1 PATH --e2 PATH [options]');
    process.exit(2);
  }
  const [base, inc] = a.tc.split('+').map(Number);
  a.base = Math.round(base * 1000);
  a.inc = Math.round((inc || 0) * 1000);
  a.games = Number(a.games);
  a.maxplies = Number(a.maxplies);
  return a;
}

function parseOptions(text) {
  const out = [];
  for (const part of (text || '').split(';')) {
    if (!part.trim()) continue;
    const eq = part.indexOf('=');
    out.push([part.slice(0, eq).trim(), part.slice(eq + 1).trim()]);
  }
  return out;
}

// ---- line-based child process ----------------------------------------------

class Fault extends Error {
  constructor(kind, message) {
    super(message);
    this.kind = kind; // 'crash' | 'hang' | 'illegal' | 'time'
  }
}

class LineProcess {
  constructor(path, name, verbose) {
    this.name = name;
    this.verbose = verbose;
    this.lines = [];
    this.waiter = null;
    this.exited = false;
    this.proc = spawn(path, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.stdin.on('error', () => {});
    let buffer = '';
    this.proc.stdout.on('data', (chunk) => {
      buffer += chunk.toString();
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, nl).replace(/\r$/, '');
        buffer = buffer.slice(nl + 1);
        if (this.verbose) console.log(`  ${this.name} > ${line}`);
        this.lines.push(line);
      }
      this.wake();
    });
    this.proc.stderr.on('data', () => {});
    this.proc.on('exit', (code, signal) => {
      this.exited = true;
      this.exitInfo = signal ? `signal ${signal}` : `status ${code}`;
      this.wake();
    });
  }
  wake() {
    if (this.waiter) {
      const w = this.waiter;
      this.waiter = null;
      w();
    }
  }
  send(line) {
    if (this.verbose) console.log(`  ${this.name} < ${line}`);
    if (!this.exited) this.proc.stdin.write(line + '\n');
  }
  // The first line for which match returns a value (earlier lines consumed).
  async expect(match, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      while (this.lines.length) {
        const line = this.lines.shift();
        const r = match(line);
        if (r !== undefined && r !== null && r !== false) return r;
      }
      if (this.exited) throw new Fault('crash', `${this.name} exited (${this.exitInfo}) while waiting for ${what}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Fault('hang', `${this.name} gave no ${what} within ${timeoutMs} ms`);
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiter = () => {
          clearTimeout(t);
          resolve();
        };
      });
    }
  }
  async close() {
    if (this.exited) return;
    this.send('quit');
    const done = new Promise((r) => this.proc.once('exit', r));
    const timer = new Promise((r) => setTimeout(r, 3000));
    await Promise.race([done, timer]);
    if (!this.exited) {
      this.proc.kill('SIGKILL');
      throw new Fault('hang', `${this.name} did not exit after quit`);
    }
  }
}

// ---- protocol drivers ------------------------------------------------------
// Every driver answers play(moves, clocks, inc): the move of the side to move
// after the given moves, in coordinate text, with the thinking time measured
// from the moment the call starts.

const HANG_MARGIN = 5000;

class UciPlayer {
  constructor(path, name, options, ponder, verbose) {
    this.p = new LineProcess(path, name, verbose);
    this.name = name;
    this.options = options;
    this.ponderOn = ponder;
    this.pondering = null; // {moves, guess}
  }
  async init() {
    this.p.send('uci');
    await this.p.expect((l) => l === 'uciok', 10000, 'uciok');
    if (this.ponderOn) this.p.send('setoption name Ponder value true');
    for (const [k, v] of this.options) this.p.send(`setoption name ${k} value ${v}`);
    this.p.send('isready');
    await this.p.expect((l) => l === 'readyok', 10000, 'readyok');
  }
  async newGame() {
    await this.endPonder();
    this.p.send('ucinewgame');
    this.p.send('isready');
    await this.p.expect((l) => l === 'readyok', 10000, 'readyok');
  }
  goLine(clocks, inc, extra = '') {
    return `go ${extra}wtime ${Math.max(clocks.w, 0)} btime ${Math.max(clocks.b, 0)} winc ${inc} binc ${inc}`;
  }
  async bestmove(timeoutMs) {
    return this.p.expect((l) => {
      const m = l.match(/^bestmove (\S+)(?: ponder (\S+))?/);
      return m ? { move: m[1], ponder: m[2] } : null;
    }, timeoutMs, 'bestmove');
  }
  async endPonder() {
    if (!this.pondering) return;
    this.pondering = null;
    this.p.send('stop');
    await this.bestmove(HANG_MARGIN);
  }
  async play(moves, clocks, inc, own) {
    const position = `position startpos moves ${moves.join(' ')}`.trim().replace(/ moves$/, '');
    let answer;
    if (this.pondering && moves.length === this.pondering.moves.length + 2 &&
        moves[moves.length - 1] === this.pondering.guess) {
      this.pondering = null;
      this.p.send('ponderhit');
    } else {
      await this.endPonder();
      this.p.send(position);
      this.p.send(this.goLine(clocks, inc));
    }
    answer = await this.bestmove(clocks[own] + HANG_MARGIN);
    return answer;
  }
  // Called after this engine's move has been played.
  startPonder(moves, answer, clocks, inc, chessAfter) {
    if (!this.ponderOn || !answer.ponder) return;
    const probe = new Chess(chessAfter.fen());
    try {
      probe.move(uciToMove(answer.ponder));
    } catch {
      return;
    }
    const line = [...moves, answer.ponder];
    this.p.send(`position startpos moves ${line.join(' ')}`);
    this.p.send(this.goLine(clocks, inc, 'ponder '));
    this.pondering = { moves: moves.slice(0, -1), guess: answer.ponder };
  }
  async close() {
    await this.endPonder().catch(() => {});
    await this.p.close();
  }
}

class XboardPlayer {
  constructor(path, name, options, ponder, verbose) {
    this.p = new LineProcess(path, name, verbose);
    this.name = name;
    this.ponderOn = ponder;
    this.options = options;
  }
  async init() {
    this.p.send('xboard');
    this.p.send('protover 2');
    // Engines that send no "feature done=1" get two seconds.
    await this.p.expect((l) => /feature.*done=1/.test(l), 2000, 'feature done=1').catch((e) => {
      if (e.kind !== 'hang') throw e;
    });
  }
  async newGame(base, inc, opening, engineIsWhite) {
    this.p.send('new');
    this.p.send(this.ponderOn ? 'hard' : 'easy');
    this.p.send('post');
    const secs = Math.floor(base / 1000);
    this.p.send(`level 0 ${Math.floor(secs / 60)}:${String(secs % 60).padStart(2, '0')} ${inc / 1000}`);
    this.p.send('force');
    for (const m of opening) this.p.send(m);
    this.sent = opening.length;
    this.started = false;
    this.engineIsWhite = engineIsWhite;
    this.p.send('ping 1');
    await this.p.expect((l) => l === 'pong 1', 5000, 'pong 1').catch((e) => {
      if (e.kind !== 'hang') throw e;
    });
  }
  async play(moves, clocks, inc, own) {
    const other = own === 'w' ? 'b' : 'w';
    this.p.send(`time ${Math.max(Math.floor(clocks[own] / 10), 0)}`);
    this.p.send(`otim ${Math.max(Math.floor(clocks[other] / 10), 0)}`);
    if (!this.started) {
      this.started = true;
      for (; this.sent < moves.length; this.sent++) this.p.send(moves[this.sent]);
      this.p.send('go');
    } else {
      for (; this.sent < moves.length; this.sent++) this.p.send(moves[this.sent]);
    }
    const move = await this.p.expect((l) => {
      const m = l.match(/^move (\S+)/);
      return m ? m[1] : null;
    }, clocks[own] + HANG_MARGIN, 'move');
    this.sent++;
    return { move };
  }
  startPonder() {}
  async close() {
    await this.p.close();
  }
}

function makePlayer(path, proto, name, options, ponder, verbose) {
  return proto === 'xboard' ? new XboardPlayer(path, name, options, ponder, verbose)
                            : new UciPlayer(path, name, options, ponder, verbose);
}

// ---- games -----------------------------------------------------------------

const OPENINGS = [
  'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6', 'e2e4 c7c5 g1f3 d7d6 d2d4 c5d4', 'd2d4 d7d5 c2c4 e7e6 b1c3 g8f6',
  'd2d4 g8f6 c2c4 g7g6 b1c3 f8g7', 'e2e4 e7e6 d2d4 d7d5 b1c3 f8b4', 'e2e4 c7c6 d2d4 d7d5 e4e5 c8f5',
  'c2c4 e7e5 b1c3 g8f6 g1f3 b8c6', 'g1f3 d7d5 g2g3 g8f6 f1g2 e7e6', 'd2d4 g8f6 c2c4 e7e6 g1f3 b7b6',
  'e2e4 d7d5 e4d5 d8d5 b1c3 d5a5', 'e2e4 e7e5 f2f4 e5f4 g1f3 g7g5', 'd2d4 f7f5 g2g3 g8f6 f1g2 e7e6',
  'e2e4 g7g6 d2d4 f8g7 b1c3 d7d6', 'c2c4 c7c5 g1f3 g8f6 b1c3 b8c6', 'e2e4 e7e5 g1f3 g8f6 f3e5 d7d6',
  'd2d4 d7d5 c1f4 g8f6 e2e3 c7c5',
].map((s) => s.split(' '));

function uciToMove(text) {
  return { from: text.slice(0, 2), to: text.slice(2, 4), promotion: text.length > 4 ? text[4] : undefined };
}

// Coordinate text (or SAN from an xboard engine) to a legal move of chess, or null.
function applyMove(chess, text) {
  try {
    if (/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text)) return chess.move(uciToMove(text));
    return chess.move(text);
  } catch {
    return null;
  }
}

function moveToUci(m) {
  return m.from + m.to + (m.promotion || '');
}

async function playGame(a, players, names, margins, opening) {
  const chess = new Chess();
  const moves = [];
  for (const m of opening) moves.push(moveToUci(applyMove(chess, m)));
  const clocks = { w: a.base, b: a.base };
  for (const color of ['w', 'b']) {
    const pl = players[color];
    if (pl instanceof XboardPlayer) await pl.newGame(a.base, a.inc, moves, color === 'w');
    else await pl.newGame();
  }
  for (;;) {
    if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
    if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
    if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
    if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'repetition' };
    if (chess.isDraw()) return { result: '1/2-1/2', reason: 'fifty moves' };
    if (moves.length >= a.maxplies) return { result: '1/2-1/2', reason: 'move limit' };
    const side = chess.turn();
    const player = players[side];
    const start = Date.now();
    let answer;
    try {
      answer = await player.play(moves, clocks, a.inc, side);
    } catch (e) {
      if (e instanceof Fault) return { result: side === 'w' ? '0-1' : '1-0', fault: e.kind, by: names[side], reason: e.message };
      throw e;
    }
    const used = Date.now() - start;
    clocks[side] -= used;
    if (clocks[side] < -margins[side])
      return { result: side === 'w' ? '0-1' : '1-0', fault: 'time', by: names[side],
               reason: `${names[side]} lost on time (${-clocks[side]} ms over) with ${answer.move}` };
    clocks[side] = Math.max(clocks[side], 0) + a.inc;
    const made = applyMove(chess, answer.move);
    if (!made)
      return { result: side === 'w' ? '0-1' : '1-0', fault: 'illegal', by: names[side],
               reason: `${names[side]} played illegal move ${answer.move} in ${chess.fen()}` };
    moves.push(moveToUci(made));
    player.startPonder(moves, answer, clocks, a.inc, chess);
  }
}

// The first engine's score, its Elo difference and the 95 % interval of that
// difference (from the spread of the game results).
function eloSummary(score, games) {
  const s = (score.win + score.draw / 2) / games;
  const variance = (score.win * (1 - s) ** 2 + score.draw * (0.5 - s) ** 2 + score.loss * s ** 2) / games;
  const margin = 1.96 * Math.sqrt(variance / games);
  const elo = (p) => (p <= 0 ? -Infinity : p >= 1 ? Infinity : -400 * Math.log10(1 / p - 1));
  const fmt = (e) => (Number.isFinite(e) ? `${e >= 0 ? '+' : ''}${e.toFixed(0)}` : e > 0 ? '+inf' : '-inf');
  return `score ${(100 * s).toFixed(1)} %, Elo ${fmt(elo(s))} (95 %: ${fmt(elo(s - margin))} to ${fmt(elo(s + margin))})`;
}

async function main() {
  const a = parseArgs(process.argv.slice(2));
  const specs = [
    { path: a.e1, proto: a.p1 || 'uci', options: parseOptions(a.o1), ponder: !!a.ponder1, margin: Number(a.margin1 || 0) },
    { path: a.e2, proto: a.p2 || 'uci', options: parseOptions(a.o2), ponder: !!a.ponder2, margin: Number(a.margin2 || 0) },
  ];
  specs[0].name = `${a.e1.split('/').pop()}#1`;
  specs[1].name = `${a.e2.split('/').pop()}#2`;
  const ours = new Set(specs.filter((s) => s.path.includes('velmor')).map((s) => s.name));
  const score = { win: 0, draw: 0, loss: 0 };
  const faults = [];
  for (let g = 0; g < a.games; g++) {
    const opening = OPENINGS[Math.floor(g / 2) % OPENINGS.length];
    const first = g % 2 === 0 ? specs[0] : specs[1];
    const second = g % 2 === 0 ? specs[1] : specs[0];
    const white = makePlayer(first.path, first.proto, first.name, first.options, first.ponder, a.verbose);
    const black = makePlayer(second.path, second.proto, second.name, second.options, second.ponder, a.verbose);
    const players = { w: white, b: black };
    const names = { w: first.name, b: second.name };
    const margins = { w: first.margin, b: second.margin };
    let outcome;
    try {
      await white.init();
      await black.init();
      outcome = await playGame(a, players, names, margins, opening);
    } catch (e) {
      if (!(e instanceof Fault)) throw e;
      outcome = { result: '*', fault: e.kind, by: e.message.split(' ')[0], reason: e.message };
    }
    for (const pl of [white, black]) {
      try {
        await pl.close();
      } catch (e) {
        if (e instanceof Fault) faults.push({ kind: e.kind, by: pl.name, reason: e.message });
      }
    }
    if (outcome.fault) faults.push({ kind: outcome.fault, by: outcome.by, reason: outcome.reason });
    const e1White = first === specs[0];
    if (outcome.result === '1/2-1/2') score.draw++;
    else if ((outcome.result === '1-0') === e1White) score.win++;
    else if (outcome.result !== '*') score.loss++;
    console.log(`game ${g + 1}: ${names.w} - ${names.b} ${outcome.result} (${outcome.reason})`);
  }
  const count = (kind) => faults.filter((f) => f.kind === kind).length;
  console.log(`\n${specs[0].name} vs ${specs[1].name}: +${score.win} =${score.draw} -${score.loss} ` +
              `illegal moves ${count('illegal')}, time losses ${count('time')}, crashes ${count('crash')}, ` +
              `hangs ${count('hang')}`);
  const games = score.win + score.draw + score.loss;
  if (games > 0) console.log(`  ${eloSummary(score, games)}`);
  for (const f of faults) console.log(`  fault: ${f.kind} by ${f.by}: ${f.reason}`);
  process.exit(faults.some((f) => ours.has(f.by)) ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(2);
});
