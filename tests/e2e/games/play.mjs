#!/usr/bin/env node
// Plays whole games between two engines through their real protocols (UCI
// or xboard) at a fixed time control, one game at a time with new engine
// processes for each, from a few fixed openings with colours swapped; checks
// every move with an independent rules library, keeps the clocks, and
// reports results, illegal moves, time losses, crashes and hangs. No
// adjudication: games are played out. Exit status 1 when an engine of this
// project (a program whose path contains "velmor") made any fault, 77 when
// the rules library is not installed (npm install in this folder).
//
//   node play.mjs --e1 PATH [--p1 uci|xboard] [--o1 "Name=value;Name=value"] [--ponder1]
//                 --e2 PATH [--p2 uci|xboard] [--o2 ...] [--ponder2]
//                 [--games N] [--tc BASE+INC] [--maxplies N] [--margin2 MS] [--verbose]
//
// --margin1/--margin2 tolerate that many milliseconds of clock overrun for a
// peer engine that cuts its time too fine (0 by default, as for this engine).

import { importOrSkip } from '../../../tools/match/load.mjs';

const [engine, match, stats] = await importOrSkip('./engine.mjs', './match.mjs', './stats.mjs');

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
  return a;
}

const OPENINGS = [
  'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6', 'e2e4 c7c5 g1f3 d7d6 d2d4 c5d4', 'd2d4 d7d5 c2c4 e7e6 b1c3 g8f6',
  'd2d4 g8f6 c2c4 g7g6 b1c3 f8g7', 'e2e4 e7e6 d2d4 d7d5 b1c3 f8b4', 'e2e4 c7c6 d2d4 d7d5 e4e5 c8f5',
  'c2c4 e7e5 b1c3 g8f6 g1f3 b8c6', 'g1f3 d7d5 g2g3 g8f6 f1g2 e7e6', 'd2d4 g8f6 c2c4 e7e6 g1f3 b7b6',
  'e2e4 d7d5 e4d5 d8d5 b1c3 d5a5', 'e2e4 e7e5 f2f4 e5f4 g1f3 g7g5', 'd2d4 f7f5 g2g3 g8f6 f1g2 e7e6',
  'e2e4 g7g6 d2d4 f8g7 b1c3 d7d6', 'c2c4 c7c5 g1f3 g8f6 b1c3 b8c6', 'e2e4 e7e5 g1f3 g8f6 f3e5 d7d6',
  'd2d4 d7d5 c1f4 g8f6 e2e3 c7c5',
].map((s) => ({ moves: s.split(' ') }));

const a = parseArgs(process.argv.slice(2));
const specs = [1, 2].map((i) => ({
  name: `${a[`e${i}`].split('/').pop()}#${i}`,
  command: a[`e${i}`],
  proto: a[`p${i}`] || 'uci',
  options: engine.parseOptions(a[`o${i}`]),
  ponder: !!a[`ponder${i}`],
  margin: Number(a[`margin${i}`] || 0),
}));
const ours = new Set(specs.filter((s) => s.command.includes('velmor')).map((s) => s.name));
const state = await match.runMatch({
  engines: specs, limits: match.parseTimeControl(a.tc), games: Number(a.games), concurrency: 1,
  openings: OPENINGS, adjudication: null, maxPlies: Number(a.maxplies), restartEachGame: true, verbose: a.verbose,
  onGame: (rec) => {
    const [w, b] = rec.firstIsWhite ? specs : [specs[1], specs[0]];
    console.log(`game ${rec.game}: ${w.name} - ${b.name} ${rec.result} (${rec.reason})`);
  },
}).catch((e) => {
  console.error(e.message);
  process.exit(2);
});

console.log(`\n${specs[0].name} vs ${specs[1].name}: +${state.win} =${state.draw} -${state.loss} ` +
            match.faultCounts(state.faults));
if (state.games > 0) {
  const { elo, margin } = stats.eloEstimate(state.penta);
  const score = (100 * (state.win + state.draw / 2)) / state.games;
  console.log(`  score ${score.toFixed(1)} %, Elo ${stats.formatElo(elo)} ± ${stats.formatMargin(margin)} ` +
              `(95 %, game pairs [${state.penta.join(', ')}])`);
}
for (const f of state.faults) console.log(`  fault: ${f.kind} by ${f.by}: ${f.reason}`);
process.exit(state.faults.some((f) => ours.has(f.by)) ? 1 : 0);
