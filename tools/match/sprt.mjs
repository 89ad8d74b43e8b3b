#!/usr/bin/env node
// A sequential probability ratio test between two engines: games in pairs
// until the log-likelihood ratio of "NEW is elo1 stronger" against "NEW is
// elo0 stronger" leaves its bounds, or MAX games have been played.
// --resume goes on from the games a stopped run of the same test wrote to
// its --pgn FILE: their whole pairs count, a pair left half played is
// dropped from the file and played again.

import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

import { importOrSkip } from './load.mjs';

const [cli, match, stats, chart] = await importOrSkip('./cli.mjs', './match.mjs', './stats.mjs', './chart.mjs');

const USAGE = `usage: sprt.sh [--tc BASE+INC | --nodes N] [--games MAX] [--elo0 E0 --elo1 E1] [--alpha A --beta B]
                [--concurrency N] [--openings FILE] [--seed N] [--pgn FILE] [--chart FILE]
                [--base-option NAME=VALUE ...] [--new-option NAME=VALUE ...]
                [--base-proto uci|xboard] [--new-proto uci|xboard] [--margin MS]
                [--base-tc BASE+INC | --base-nodes N] [--new-tc BASE+INC | --new-nodes N]
                [--syzygy PATH|none] [--tb-probe PROGRAM] [--no-adjudication]
                [--max-plies N] [--progress SECONDS] [--resume] [--verbose] BASE NEW
BASE and NEW are engine commands (a program and its arguments). The tablebase
adjudication probes with BASE (or --tb-probe), never with NEW. --base-tc,
--new-tc, --base-nodes and --new-nodes give one engine its own limits. --chart
(by default the PGN file's name ending in .svg) receives the Elo with its
interval and the log-likelihood ratio by games played, as SVG. --resume goes on
from the whole game pairs a stopped run of the same test wrote to its --pgn FILE.`;

const args = cli.parseArgs(process.argv.slice(2), {
  ...cli.COMMON_OPTIONS,
  elo0: 'value', elo1: 'value', alpha: 'value', beta: 'value', chart: 'value',
  'base-option': 'list', 'new-option': 'list', 'base-proto': 'value', 'new-proto': 'value',
  'base-tc': 'value', 'new-tc': 'value', 'base-nodes': 'value', 'new-nodes': 'value', resume: 'flag',
}, USAGE);
if (args._.length !== 2) cli.fail('BASE and NEW engine commands are needed', USAGE);
const [baseCommand, newCommand] = args._;
const elo0 = cli.numberArg(args.elo0, 0, '--elo0');
const elo1 = cli.numberArg(args.elo1, 5, '--elo1');
const alpha = cli.numberArg(args.alpha, 0.05, '--alpha');
const beta = cli.numberArg(args.beta, 0.05, '--beta');
if (!(elo1 > elo0)) cli.fail('--elo1 must be greater than --elo0');
if (!(alpha > 0 && alpha < 0.5 && beta > 0 && beta < 0.5)) cli.fail('--alpha and --beta lie between 0 and 0.5');
let maxGames = args.games ? cli.positiveInt(args.games, '--games') : 20000;
maxGames += maxGames % 2; // whole pairs

const settings = cli.commonSettings(args, [baseCommand]);
const newSpec = cli.engineSpec('new', newCommand, args['new-proto'], args['new-option'], settings.margin,
                               cli.engineLimits(args['new-tc'], args['new-nodes'], '--new'));
const baseSpec = cli.engineSpec('base', baseCommand, args['base-proto'], args['base-option'], settings.margin,
                                cli.engineLimits(args['base-tc'], args['base-nodes'], '--base'));
if ([newSpec, baseSpec].some((s) => (s.limits || settings.limits).nodes && s.proto !== 'uci'))
  cli.fail('games at a node count (--nodes) need UCI engines');
const bounds = stats.sprtBounds(alpha, beta);

// The games of a stopped run: game index -> result, whole pairs only (the
// file is rewritten without the others). The first engine, new, has White
// in the even games.
const resumeFrom = (file) => {
  const done = new Map();
  if (!existsSync(file)) return done;
  const games = readFileSync(file, 'utf8').split(/^(?=\[Event )/m).filter((t) => t.trim());
  const byIndex = new Map();
  for (const text of games) {
    const tag = (name) => text.match(new RegExp(`^\\[${name} "([^"]*)"\\]`, 'm'))?.[1];
    const round = Number(tag('Round'));
    const result = tag('Result');
    if (!Number.isInteger(round) || round < 1 || !['1-0', '0-1', '1/2-1/2'].includes(result))
      cli.fail(`${file} holds a game without a round number or a result: it is not a test's record`);
    const g = round - 1;
    const white = g % 2 === 0 ? newSpec.name : baseSpec.name;
    if (tag('White') !== white) cli.fail(`game ${round} of ${file} has White "${tag('White')}", not "${white}": another test's record`);
    if (byIndex.has(g)) cli.fail(`${file} holds game ${round} twice`);
    byIndex.set(g, { text, result });
  }
  const kept = [];
  for (const [g, { text, result }] of byIndex) {
    if (!byIndex.has(g ^ 1)) continue;
    done.set(g, result);
    kept.push(text);
  }
  if (kept.length !== games.length) {
    writeFileSync(`${file}.tmp`, kept.join(''));
    renameSync(`${file}.tmp`, file);
  }
  console.log(`resumed from ${file}: ${done.size} games in whole pairs; ${games.length - kept.length} of pairs left half played dropped, to be played again`);
  return done;
};
if (args.resume && !settings.pgn) cli.fail('--resume needs the --pgn FILE of the run it goes on from');
const done = args.resume ? resumeFrom(settings.pgn) : null;
const earlierGames = done?.size || 0;

const llrOf = (state) => stats.logLikelihoodRatio(state.penta, elo0, elo1);
const llrText = (llr) => `LLR ${llr.toFixed(2)} [${bounds.lower.toFixed(2)}, ${bounds.upper.toFixed(2)}]`;

console.log(`SPRT new: ${newCommand}${newSpec.options.length ? ` (${args['new-option'].join(', ')})` : ''}`);
console.log(`     base: ${baseCommand}${baseSpec.options.length ? ` (${args['base-option'].join(', ')})` : ''}`);
console.log(`  elo0 ${elo0} elo1 ${elo1} (logistic Elo, game pairs), alpha ${alpha} beta ${beta}, at most ${maxGames} games`);
console.log(`  ${cli.settingsLine(settings)}`);
for (const s of [newSpec, baseSpec]) if (s.limits) console.log(`  ${s.name} plays at ${match.limitsText(s.limits)}`);

const chartFile = args.chart || (settings.pgn ? chart.chartFileFor(settings.pgn) : null);
const progressChart = new chart.MatchChart(chartFile, `SPRT [${elo0}, ${elo1}]: ${cli.engineLabel(newCommand, args['new-option'])} against ${cli.engineLabel(baseCommand, args['base-option'])}`, bounds);
const startMs = Date.now();
const cpuStart = process.cpuUsage();
const progress = cli.throttle(settings.progress, (state) => {
  const hours = (Date.now() - startMs) / 3600000;
  console.log(`  ... ${cli.resultText(state)} ${llrText(llrOf(state))} (${Math.round((state.games - earlierGames) / hours)} games/hour)`);
});
let verdict = null;
let state;
try {
  state = await match.runMatch({
    engines: [newSpec, baseSpec],
    limits: settings.limits, games: maxGames, concurrency: settings.concurrency, openings: settings.openings,
    adjudication: settings.adjudication, maxPlies: settings.maxPlies, pgn: settings.pgn, event: 'Velmor SPRT',
    verbose: settings.verbose, done,
    onGame: (rec, st) => {
      if (rec?.fault) console.log(`  game ${rec.game}: ${rec.reason}`);
      progress(st);
      const llr = llrOf(st);
      progressChart.add(st, llr);
      if (llr >= bounds.upper) verdict = 'H1';
      else if (llr <= bounds.lower) verdict = 'H0';
      return verdict !== null;
    },
  });
} catch (e) {
  cli.fail(e.message);
} finally {
  settings.adjudication?.tablebase?.close();
}

progressChart.write();
if (chartFile) console.log(`chart: ${chartFile}`);
// Games of unfinished pairs (a stop in the middle of a pair) count in the
// W/L/D totals but not in the pentanomial counts, the Elo or the ratio.
console.log(`${cli.resultText(state)} ${llrText(llrOf(state))}`);
if (verdict === 'H1') console.log(`SPRT: H1 accepted: new is stronger (elo1 ${elo1} is the likelier bound)`);
else if (verdict === 'H0') console.log(`SPRT: H0 accepted: new is not ${elo1} Elo stronger (elo0 ${elo0} is the likelier bound)`);
else console.log(`SPRT: no decision after ${state.games} games`);
const f = state.faults;
console.log(`faults: ${match.faultCounts(f)}${earlierGames ? ' (in the games of this run; the earlier ones in its own record)' : ''}`);
for (const line of cli.faultLines(f)) console.log(line);
console.log(cli.throughputLine(state.games - earlierGames, startMs, cpuStart, state.engineSeconds));
// Status 1 when an engine crashed, hung or played an illegal move.
process.exit(f.some((x) => x.kind !== 'time') ? 1 : 0);
