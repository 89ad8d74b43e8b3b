#!/usr/bin/env node
// SPSA tuning of a tuning build's search parameters by self-play, the way
// OpenBench tunes them: every iteration draws a random sign for each
// parameter, plays a game pair between the values moved up by that sign and
// the values moved down, and moves every parameter towards the side that
// scored, by a step that shrinks as the iterations go. Iterations run side
// by side, one game pair for each two game slots (--concurrency), each
// drawn from the values as they are when it starts and applied when it
// ends, as OpenBench's workers do.
//
//   node tools/match/spsa.mjs --params FILE [--iterations N] [--pairs N]
//        [--tc BASE+INC] [--concurrency N] [--seed N] [--log FILE]
//        [--state FILE] [--write-table HEADER] ENGINE
//
// FILE holds lines "Name, int, value, min, max, c_end, r_end" (what the
// engine's "spsa" command prints): c_end is the perturbation at the end of
// the run, r_end the learning rate then. The current values are printed
// every 10 iterations and at the end, in the same format. With --state, the
// run's state (the values unrounded, the iterations done and their games)
// is written to FILE after every iteration, and a run started again with
// the same FILE goes on from there: a run can be spread over days.
// --write-table HEADER writes the values at the end of the run into the
// search's parameter table (src/search/search_params.h): each tuned entry
// P(Name, value, min, max, step) gets its new value, the rest of the file
// is left as it is. A run resumed with --iterations no more than the
// iterations it has done plays nothing and only writes them.

import { appendFileSync, existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

import { importOrSkip } from './load.mjs';

const [cli, match] = await importOrSkip('./cli.mjs', './match.mjs');

const USAGE = `usage: spsa.mjs --params FILE [--iterations N] [--pairs N] [--tc BASE+INC] [--concurrency N]
                 [--seed N] [--log FILE] [--state FILE] [--write-table HEADER] [--openings FILE]
                 [--syzygy PATH|none] ENGINE
ENGINE is a tuning build (make TUNE=1): its search parameters are UCI options.`;

const args = cli.parseArgs(process.argv.slice(2), {
  ...cli.COMMON_OPTIONS, params: 'value', iterations: 'value', pairs: 'value', log: 'value', state: 'value',
  'write-table': 'value',
}, USAGE);
if (args._.length !== 1 || !args.params) cli.fail('a --params FILE and one ENGINE command are needed', USAGE);
const engineCommand = args._[0];

const params = [];
let text;
try {
  text = readFileSync(args.params, 'utf8');
} catch (e) {
  cli.fail(`cannot read ${args.params}: ${e.message}`);
}
for (const line of text.split('\n')) {
  if (!line.trim() || line.startsWith('#')) continue;
  const f = line.split(',').map((s) => s.trim());
  if (f.length !== 7 || f[1] !== 'int') cli.fail(`"${line}" is not "Name, int, value, min, max, c_end, r_end"`);
  const [name, , value, min, max, cEnd, rEnd] = f;
  const p = { name, value: Number(value), min: Number(min), max: Number(max), cEnd: Number(cEnd), rEnd: Number(rEnd) };
  if (![p.value, p.min, p.max, p.cEnd, p.rEnd].every(Number.isFinite) || p.min > p.max)
    cli.fail(`"${line}" has a number that is not one`);
  params.push(p);
}
if (!params.length) cli.fail(`no parameter in ${args.params}`);

const iterations = args.iterations ? cli.positiveInt(args.iterations, '--iterations') : 1000;
const pairs = args.pairs ? cli.positiveInt(args.pairs, '--pairs') : 1;
const settings = cli.commonSettings(args, [engineCommand]);

// OpenBench's schedule: c_k = c / k^gamma, a_k = a / (A + k)^alpha, chosen
// so that the last iteration has the given c_end and r_end.
const ALPHA = 0.602;
const GAMMA = 0.101;
const A = 0.1 * iterations;
for (const p of params) {
  p.c = p.cEnd * iterations ** GAMMA;
  p.a = p.rEnd * p.cEnd ** 2 * (A + iterations) ** ALPHA;
  p.theta = p.value;
}

// A small seeded generator for the signs, so that a run can be repeated.
let seed = settings.seed || 1;
const random = () => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) / 2 ** 32;
};

const valuesText = () => params.map((p) => `${p.name}, int, ${Math.round(p.theta)}, ${p.min}, ${p.max}, ${p.cEnd}, ${p.rEnd}`).join('\n');
const clamp = (v, p) => Math.min(p.max, Math.max(p.min, v));

// The run so far: iterations started and finished, games, the plus side's
// score, the generator's state and the values.
const run = { started: 0, finished: 0, games: 0, score: 0, seed, theta: {} };
if (args.state && existsSync(args.state)) {
  let saved;
  try {
    saved = JSON.parse(readFileSync(args.state, 'utf8'));
  } catch (e) {
    cli.fail(`cannot read the state ${args.state}: ${e.message}`);
  }
  for (const p of params) {
    if (!Number.isFinite(saved.theta?.[p.name])) cli.fail(`the state ${args.state} holds no value of ${p.name}`);
    p.theta = clamp(saved.theta[p.name], p);
  }
  // Iterations that had started but not finished are played again.
  Object.assign(run, { started: saved.finished, finished: saved.finished, games: saved.games, score: saved.score });
  seed = saved.seed;
  console.log(`resumed from ${args.state}: ${run.finished} iterations, ${run.games} games`);
}
const saveState = () => {
  if (!args.state) return;
  for (const p of params) run.theta[p.name] = p.theta;
  run.seed = seed;
  writeFileSync(`${args.state}.tmp`, JSON.stringify(run, null, 1));
  renameSync(`${args.state}.tmp`, args.state);
};

console.log(`SPSA of ${params.length} parameters of ${engineCommand}: ${iterations} iterations of ${pairs} game pair(s)`);
console.log(`  ${cli.settingsLine(settings)}`);

// One iteration: its perturbation from the values now, its games, then its
// step.
const iterate = async (k) => {
  const signs = params.map(() => (random() < 0.5 ? -1 : 1));
  const ck = params.map((p) => p.c / k ** GAMMA);
  const option = (sign) => params.map((p, i) => `${p.name}=${Math.round(clamp(p.theta + sign * ck[i] * signs[i], p))}`);
  const plus = cli.engineSpec('plus', engineCommand, 'uci', option(1), settings.margin);
  const minus = cli.engineSpec('minus', engineCommand, 'uci', option(-1), settings.margin);
  const openings = [];
  for (let i = 0; i < pairs; i++) openings.push(settings.openings[((k - 1) * pairs + i) % settings.openings.length]);
  const state = await match.runMatch({
    engines: [plus, minus], limits: settings.limits, games: 2 * pairs, concurrency: 2,
    openings, adjudication: settings.adjudication, maxPlies: settings.maxPlies,
  });
  if (state.faults.some((f) => f.kind !== 'time')) throw new Error(`a fault in iteration ${k}: ${state.faults[0].reason}`);
  // The plus side's result, from -1 to 1 a game.
  const result = state.win - state.loss;
  run.score += result;
  run.games += state.games;
  run.finished++;
  params.forEach((p, i) => {
    const ak = p.a / (A + k) ** ALPHA;
    p.theta = clamp(p.theta + (ak * result) / (ck[i] * signs[i]), p);
  });
  saveState();
  if (args.log) appendFileSync(args.log, `# iteration ${k}\n${valuesText()}\n`);
  if (run.finished % 10 === 0 || run.finished === iterations)
    console.log(`iteration ${run.finished} (${run.games} games, plus scored ${run.score >= 0 ? '+' : ''}${run.score}):\n${valuesText()}`);
};

// The values into the table's entries "P(Name, value, min, max, step)",
// the line's closing backslash kept in its column.
const writeTable = (header) => {
  let table;
  try {
    table = readFileSync(header, 'utf8');
  } catch (e) {
    cli.fail(`cannot read ${header}: ${e.message}`);
  }
  for (const p of params) {
    const entry = new RegExp(`^(.*\\bP\\(${p.name},\\s*)(-?\\d+)(,[^\\n]*?)(\\s*\\\\)?$`, 'm');
    const m = table.match(entry);
    if (!m) cli.fail(`${header} has no entry P(${p.name}, ...)`);
    const body = `${m[1]}${Math.round(p.theta)}${m[3]}`;
    const line = m[4] ? `${body.padEnd(Math.max(body.length + 1, m[0].length - 1))}\\` : body;
    table = table.replace(m[0], line);
  }
  writeFileSync(header, table);
  console.log(`wrote the values of ${params.length} parameters into ${header}`);
};

const slots = Math.max(1, Math.floor(settings.concurrency / 2));
try {
  await Promise.all(Array.from({ length: slots }, async () => {
    while (run.started < iterations) await iterate(++run.started);
  }));
  if (args['write-table']) writeTable(args['write-table']);
} catch (e) {
  cli.fail(e.message);
} finally {
  settings.adjudication?.tablebase?.close();
}
