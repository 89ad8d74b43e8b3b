// What the match programs (sprt.mjs, gauntlet.mjs) share: reading their
// command lines, the openings and adjudication settings, progress and
// summary lines.

import { existsSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { commandWords } from './engine.mjs';
import { DEFAULT_ADJUDICATION } from './game.mjs';
import { limitsText, parseTimeControl } from './match.mjs';
import { readOpenings, shuffled } from './openings.mjs';
import { eloText } from './stats.mjs';
import { largestTable, TablebaseJudge } from './tablebase.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(here, '../..');
export const DEFAULT_OPENINGS = join(REPO, 'tests/data/openings-8ply.txt');

// Reads --name value / --flag / repeated --name value options and the
// positional arguments. spec: {name: 'value' | 'flag' | 'list'}.
export function parseArgs(argv, spec, usage) {
  const out = { _: [] };
  for (let i = 0; i < argv.length; i++) {
    const word = argv[i];
    if (word === '--help' || word === '-h') {
      console.log(usage);
      process.exit(0);
    }
    if (!word.startsWith('--')) {
      out._.push(word);
      continue;
    }
    const name = word.slice(2);
    const kind = spec[name];
    if (!kind) fail(`unknown option ${word}`, usage);
    if (kind === 'flag') {
      out[name] = true;
      continue;
    }
    if (i + 1 >= argv.length) fail(`${word} needs a value`, usage);
    const value = argv[++i];
    if (kind === 'list') (out[name] ||= []).push(value);
    else out[name] = value;
  }
  return out;
}

export function fail(message, usage) {
  console.error(`error: ${message}`);
  if (usage) console.error(usage);
  process.exit(2);
}

export function positiveInt(text, what) {
  const n = Number(text);
  if (!Number.isInteger(n) || n <= 0) fail(`${what} must be a positive whole number, not "${text}"`);
  return n;
}

// A number option's value, or fallback when it is not given.
export function numberArg(text, fallback, what) {
  if (text === undefined) return fallback;
  const n = Number(text);
  if (text === '' || !Number.isFinite(n)) fail(`${what} must be a number, not "${text}"`);
  return n;
}

export const COMMON_OPTIONS = {
  tc: 'value', nodes: 'value', games: 'value', concurrency: 'value', openings: 'value', seed: 'value',
  pgn: 'value', margin: 'value', syzygy: 'value', 'tb-probe': 'value', 'no-adjudication': 'flag',
  progress: 'value', 'max-plies': 'value', verbose: 'flag',
};

// The time control or node count, the openings in a seeded random order,
// adjudication and the other settings every match program takes. The
// tablebase adjudication probes with the first Velmor program of
// probeCommands (or --tb-probe).
export function commonSettings(args, probeCommands) {
  if (args.tc && args.nodes) fail('--tc and --nodes exclude each other');
  let limits;
  try {
    limits = args.nodes ? { nodes: positiveInt(args.nodes, '--nodes') } : parseTimeControl(args.tc || '1+0.01');
  } catch (e) {
    fail(e.message);
  }
  const seed = numberArg(args.seed, Math.floor(Math.random() * 2 ** 32), '--seed') >>> 0;
  let openings;
  try {
    openings = shuffled(readOpenings(args.openings || DEFAULT_OPENINGS), seed);
  } catch (e) {
    fail(e.message);
  }
  const adjudication = args['no-adjudication'] ? null : { ...DEFAULT_ADJUDICATION };
  let tbNote = 'off';
  if (adjudication) {
    const path = args.syzygy ?? defaultSyzygy();
    const program = (command) => commandWords(command)[0];
    const probe = args['tb-probe'] || probeCommands.find((c) => basename(program(c)).startsWith('velmor'));
    if (path && path !== 'none' && probe && existsSync(path) && largestTable(path) > 0) {
      adjudication.tablebase = new TablebaseJudge(program(probe), path);
      tbNote = `${path} (${adjudication.tablebase.pieces} pieces, probed by ${program(probe)})`;
    } else if (path && path !== 'none') {
      tbNote = !probe ? 'off (no Velmor program to probe with: --tb-probe)' : `off (no tables in ${path})`;
    }
  }
  return {
    limits, seed, openings, adjudication, tbNote,
    concurrency: args.concurrency ? positiveInt(args.concurrency, '--concurrency') : 2,
    margin: numberArg(args.margin, 0, '--margin'),
    maxPlies: args['max-plies'] ? positiveInt(args['max-plies'], '--max-plies') : 400,
    progress: numberArg(args.progress, 5, '--progress'),
    pgn: args.pgn,
    verbose: !!args.verbose,
  };
}

// ../shared/syzygy beside the project (or $VELMOR_SHARED/syzygy).
function defaultSyzygy() {
  const shared = process.env.VELMOR_SHARED || join(REPO, '../shared');
  const path = join(shared, 'syzygy');
  return existsSync(path) ? path : null;
}

export function settingsLine(s) {
  const adj = s.adjudication
    ? `resign ${s.adjudication.resign.score} cp x ${s.adjudication.resign.moves} moves, draw after move ` +
      `${s.adjudication.draw.moveNumber} within ${s.adjudication.draw.score} cp x ${s.adjudication.draw.moves} moves, ` +
      `tablebases ${s.tbNote}`
    : 'off';
  return `${limitsText(s.limits)}, ${s.openings.length} openings (seed ${s.seed}), concurrency ${s.concurrency}; ` +
         `adjudication: ${adj}`;
}

// "W 612 L 580 D 808"-style result of a state, Elo with its interval
// (or why there is none yet).
export function resultText(state) {
  return `games ${state.games} (W ${state.win} L ${state.loss} D ${state.draw}) ` +
         `pentanomial [${state.penta.join(', ')}] Elo ${eloText(state.penta)}`;
}

// An engine as titles name it: its program's name (not its path), the
// words after it and the options it is given.
export function engineLabel(command, options) {
  const [program, ...rest] = commandWords(String(command));
  const words = [basename(program), ...rest].join(' ');
  return `${words}${options && options.length ? ` (${options.join(', ')})` : ''}`;
}

// Calls print at most every `seconds` seconds (and never when seconds is 0).
export function throttle(seconds, print) {
  let last = Date.now();
  return (...args) => {
    if (seconds <= 0 || Date.now() - last < seconds * 1000) return;
    last = Date.now();
    print(...args);
  };
}

// Games per hour, and the processor time of the runner next to that of the
// engines.
export function throughputLine(games, startMs, cpuStart, engineSeconds) {
  const wall = Math.max((Date.now() - startMs) / 1000, 1e-3);
  const cpu = process.cpuUsage(cpuStart);
  const runner = (cpu.user + cpu.system) / 1e6;
  const share = engineSeconds > 0 ? `, ${((100 * runner) / engineSeconds).toFixed(1)} % of the engines' ${engineSeconds.toFixed(0)} s` : '';
  return `${games} games in ${wall.toFixed(0)} s: ${Math.round((games * 3600) / wall)} games/hour; ` +
         `runner processor time ${runner.toFixed(1)} s${share}`;
}

export function faultLines(faults) {
  return faults.map((f) => `  fault: ${f.kind} by ${f.by}${f.game ? ` in game ${f.game}` : ''}: ${f.reason}`);
}

// An engine's own limits (odds games): a time control or a node count,
// or nothing (the match's).
export function engineLimits(tc, nodes, what) {
  if (tc && nodes) fail(`${what}-tc and ${what}-nodes exclude each other`);
  try {
    if (nodes) return { nodes: positiveInt(nodes, `${what}-nodes`) };
    if (tc) return parseTimeControl(tc);
  } catch (e) {
    fail(e.message);
  }
  return undefined;
}

// An engine from the command line: a command and its protocol, options and
// own limits.
export function engineSpec(name, command, proto, options, margin, limits) {
  if (proto && proto !== 'uci' && proto !== 'xboard') fail(`protocol "${proto}" is neither uci nor xboard`);
  const pairs = (options || []).map((o) => {
    const eq = o.indexOf('=');
    if (eq <= 0) fail(`option "${o}" is not NAME=VALUE`);
    return [o.slice(0, eq), o.slice(eq + 1)];
  });
  return { name, command, proto: proto || 'uci', options: pairs, ponder: false, margin, limits };
}
