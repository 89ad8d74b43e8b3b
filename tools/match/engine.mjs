// Engines as child processes driven through their own protocol, UCI or
// xboard. A player is started once and can play many games; every call that
// waits for the engine has a deadline, and a dead or silent engine becomes a
// Fault naming what was expected.

import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';

export class Fault extends Error {
  constructor(kind, message) {
    super(message);
    this.kind = kind; // 'crash' | 'hang' | 'illegal' | 'time'
  }
}

// "Name=value;Name=value" to [[name, value], ...].
export function parseOptions(text) {
  const out = [];
  for (const part of (text || '').split(';')) {
    if (!part.trim()) continue;
    const eq = part.indexOf('=');
    if (eq < 0) throw new Error(`option "${part.trim()}" has no value (NAME=VALUE)`);
    out.push([part.slice(0, eq).trim(), part.slice(eq + 1).trim()]);
  }
  return out;
}

// An engine command as given by a user: the program and its arguments,
// separated by spaces. It is started directly, never through a shell.
export function commandWords(command) {
  const words = command.trim().split(/\s+/).filter(Boolean);
  if (!words.length) throw new Error('empty engine command');
  return words;
}

let ticks = 0;
function clockTicks() {
  if (!ticks) {
    try {
      ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString()) || 100;
    } catch {
      ticks = 100;
    }
  }
  return ticks;
}

export class LineProcess {
  constructor(command, name, verbose) {
    this.name = name;
    this.verbose = verbose;
    this.lines = [];
    this.waiter = null;
    this.exited = false;
    const [program, ...args] = commandWords(command);
    this.proc = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.on('error', (e) => {
      this.exited = true;
      this.exitInfo = e.code === 'ENOENT' ? `cannot start ${program}: not found` : `cannot start ${program}: ${e.message}`;
      this.wake();
    });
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
  // Processor time the process has used so far, in seconds (0 where
  // /proc cannot tell).
  cpuSeconds() {
    try {
      const stat = readFileSync(`/proc/${this.proc.pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return (Number(fields[11]) + Number(fields[12])) / clockTicks();
    } catch {
      return 0;
    }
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
  // Quit, and kill after three seconds; a Fault when the engine had to be
  // killed (unless it is being killed anyway).
  async close(force = false) {
    if (this.exited) return;
    if (force) {
      this.proc.kill('SIGKILL');
      return;
    }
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

// Beyond its clock an engine gets this long before it counts as hanging.
const HANG_MARGIN = 5000;

// How long a search limited to a number of nodes may take.
function nodesDeadline(nodes) {
  return 30000 + nodes / 10;
}

// A reported score in centipawns from the side to move; mates as +-30000.
const MATE_CP = 30000;

// Every player answers play(game, clocks, limits, own): the move of the side
// to move after game.moves (from game.fen or the start position), in
// coordinate text (xboard engines may answer in SAN), and the last score the
// engine reported during that search (null if none).

class Player {
  constructor(spec, verbose) {
    this.p = new LineProcess(spec.command, spec.name, verbose);
    this.name = spec.name;
    this.options = spec.options;
    this.ponderOn = spec.ponder;
  }
  cpuSeconds() {
    return this.p.cpuSeconds();
  }
  startPonder() {}
}

class UciPlayer extends Player {
  constructor(spec, verbose) {
    super(spec, verbose);
    this.pondering = null; // {moves, guess}
  }
  async init() {
    this.p.send('uci');
    const offered = new Set();
    await this.p.expect((l) => {
      const m = l.match(/^option name (.+?) type /);
      if (m) offered.add(m[1].toLowerCase());
      return l === 'uciok';
    }, 10000, 'uciok');
    // An option the engine does not have would be ignored without a word.
    for (const [k] of this.options)
      if (!offered.has(k.toLowerCase())) throw new Error(`the engine has no option "${k}"`);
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
  position(game, moves) {
    const start = game.fen ? `position fen ${game.fen}` : 'position startpos';
    return moves.length ? `${start} moves ${moves.join(' ')}` : start;
  }
  goLine(clocks, limits, extra = '') {
    if (limits.nodes) return `go ${extra}nodes ${limits.nodes}`;
    return `go ${extra}wtime ${Math.max(clocks.w, 0)} btime ${Math.max(clocks.b, 0)} ` +
           `winc ${limits.inc} binc ${limits.inc}`;
  }
  async bestmove(timeoutMs) {
    let score = null;
    const answer = await this.p.expect((l) => {
      if (l.startsWith('info')) {
        const s = l.match(/\bscore (cp|mate) (-?\d+)/);
        if (s) score = s[1] === 'cp' ? Number(s[2]) : Number(s[2]) > 0 ? MATE_CP : -MATE_CP; // mate 0: mated
        return null;
      }
      const m = l.match(/^bestmove (\S+)(?: ponder (\S+))?/);
      return m ? { move: m[1], ponder: m[2] } : null;
    }, timeoutMs, 'bestmove');
    answer.score = score;
    return answer;
  }
  async endPonder() {
    if (!this.pondering) return;
    this.pondering = null;
    this.p.send('stop');
    await this.bestmove(HANG_MARGIN);
  }
  async play(game, clocks, limits, own) {
    const moves = game.moves;
    if (this.pondering && moves.length === this.pondering.moves.length + 2 &&
        moves[moves.length - 1] === this.pondering.guess) {
      this.pondering = null;
      this.p.send('ponderhit');
    } else {
      await this.endPonder();
      this.p.send(this.position(game, moves));
      this.p.send(this.goLine(clocks, limits));
    }
    return this.bestmove(limits.nodes ? nodesDeadline(limits.nodes) : clocks[own] + HANG_MARGIN);
  }
  // Called after this engine's move has been played; game.moves ends with it
  // and isLegal tells whether a ponder move can follow.
  startPonder(game, answer, clocks, limits, isLegal) {
    if (!this.ponderOn || !answer.ponder || !isLegal(answer.ponder)) return;
    this.p.send(this.position(game, [...game.moves, answer.ponder]));
    this.p.send(this.goLine(clocks, limits, 'ponder '));
    this.pondering = { moves: game.moves.slice(0, -1), guess: answer.ponder };
  }
  async endGame() {
    await this.endPonder();
  }
  async close(force) {
    if (!force) await this.endPonder().catch(() => {});
    await this.p.close(force);
  }
}

class XboardPlayer extends Player {
  constructor(spec, verbose) {
    super(spec, verbose);
    this.pings = 0;
  }
  async init() {
    this.p.send('xboard');
    this.p.send('protover 2');
    // Engines that send no "feature done=1" get two seconds.
    await this.p.expect((l) => /feature.*done=1/.test(l), 2000, 'feature done=1').catch((e) => {
      if (e.kind !== 'hang') throw e;
    });
    for (const [k, v] of this.options) this.p.send(`option ${k}=${v}`);
  }
  async sync() {
    const n = ++this.pings;
    this.p.send(`ping ${n}`);
    await this.p.expect((l) => l === `pong ${n}`, 5000, `pong ${n}`).catch((e) => {
      if (e.kind !== 'hang') throw e;
    });
  }
  async newGame(game, limits) {
    if (limits.nodes) throw new Error(`${this.name}: games at a node count need UCI engines`);
    this.p.send('new');
    this.p.send(this.ponderOn ? 'hard' : 'easy');
    this.p.send('post');
    // "level" takes whole seconds.
    const secs = Math.max(1, Math.round(limits.base / 1000));
    this.p.send(`level 0 ${Math.floor(secs / 60)}:${String(secs % 60).padStart(2, '0')} ${limits.inc / 1000}`);
    this.p.send('force');
    if (game.fen) this.p.send(`setboard ${game.fen}`);
    for (const m of game.moves) this.p.send(m);
    this.sent = game.moves.length;
    this.started = false;
    await this.sync();
  }
  async play(game, clocks, limits, own) {
    const moves = game.moves;
    const other = own === 'w' ? 'b' : 'w';
    this.p.send(`time ${Math.max(Math.floor(clocks[own] / 10), 0)}`);
    this.p.send(`otim ${Math.max(Math.floor(clocks[other] / 10), 0)}`);
    for (; this.sent < moves.length; this.sent++) this.p.send(moves[this.sent]);
    if (!this.started) {
      this.started = true;
      this.p.send('go');
    }
    let score = null;
    const move = await this.p.expect((l) => {
      const t = l.match(/^\s*\d+\s+(-?\d+)\s+\d+\s+\d+\b/);
      if (t) {
        const s = Number(t[1]);
        score = Math.abs(s) >= 100000 ? Math.sign(s) * MATE_CP : s;
        return null;
      }
      const m = l.match(/^move (\S+)/);
      return m ? m[1] : null;
    }, clocks[own] + HANG_MARGIN, 'move');
    this.sent++;
    return { move, score };
  }
  async endGame(result, reason) {
    this.p.send(`result ${result} {${reason}}`);
    this.p.send('force');
    await this.sync();
  }
  async close(force) {
    await this.p.close(force);
  }
}

// spec: {name, command, proto ('uci' | 'xboard'), options [[name, value]], ponder}
export function makePlayer(spec, verbose = false) {
  return spec.proto === 'xboard' ? new XboardPlayer(spec, verbose) : new UciPlayer(spec, verbose);
}
