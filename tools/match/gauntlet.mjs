#!/usr/bin/env node
// A gauntlet: one engine plays a match against each of several peers (the
// engines Debian packages, or any given with --peer), the same number of
// games each, in pairs from the same openings; then a table of the scores
// and Elo differences with their 95 % intervals.

import { existsSync } from 'node:fs';

import { importOrSkip } from './load.mjs';

const [cli, match, stats, chart] = await importOrSkip('./cli.mjs', './match.mjs', './stats.mjs', './chart.mjs');

// The installed peers: their programs and protocols.
const PEERS = {
  glaurung: { command: '/usr/games/glaurung', proto: 'uci' },
  toga2: { command: '/usr/games/toga2', proto: 'uci' },
  'ethereal-chess': { command: '/usr/games/ethereal-chess', proto: 'uci' },
  fairymax: { command: '/usr/games/fairymax', proto: 'xboard' },
  phalanx: { command: '/usr/games/phalanx', proto: 'xboard' },
  stockfish: { command: '/usr/games/stockfish', proto: 'uci' },
};
const DEFAULT_PEERS = ['glaurung', 'toga2', 'ethereal-chess', 'fairymax', 'phalanx'];

const USAGE = `usage: gauntlet.sh [--tc BASE+INC | --nodes N] [--games N] [--concurrency N] [--peers NAME,NAME,...]
                    [--peer NAME:PROTOCOL:COMMAND ...] [--peer-option PEER:NAME=VALUE ...]
                    [--option NAME=VALUE ...] [--proto uci|xboard] [--openings FILE] [--seed N]
                    [--pgn FILE] [--margin MS] [--peer-margin MS] [--peer-tc BASE+INC | --peer-nodes N]
                    [--syzygy PATH|none] [--tb-probe PROGRAM] [--no-adjudication]
                    [--progress SECONDS] [--verbose] ENGINE
Peers known by name: ${Object.keys(PEERS).join(', ')} (default: ${DEFAULT_PEERS.join(', ')}).
--games is the number of games against each peer (default 20). --peer-tc and
--peer-nodes give the peers limits of their own (odds against stronger peers).
The tablebase adjudication probes with --tb-probe, or else with ENGINE.`;

const args = cli.parseArgs(process.argv.slice(2), {
  ...cli.COMMON_OPTIONS, peers: 'value', peer: 'list', 'peer-option': 'list', option: 'list', proto: 'value',
  'peer-margin': 'value', 'peer-tc': 'value', 'peer-nodes': 'value',
}, USAGE);
if (args._.length !== 1) cli.fail('one ENGINE command is needed', USAGE);
const engineCommand = args._[0];

const peers = [];
for (const name of (args.peers || (args.peer ? '' : DEFAULT_PEERS.join(','))).split(',').filter(Boolean)) {
  const known = PEERS[name];
  if (!known) cli.fail(`unknown peer "${name}" (known: ${Object.keys(PEERS).join(', ')}; others with --peer)`);
  if (!existsSync(known.command)) {
    console.log(`  ${name}: ${known.command} is not installed, left out`);
    continue;
  }
  peers.push({ name, ...known });
}
for (const text of args.peer || []) {
  const m = text.match(/^([^:]+):(uci|xboard):(.+)$/);
  if (!m) cli.fail(`--peer "${text}" is not NAME:PROTOCOL:COMMAND`);
  peers.push({ name: m[1], proto: m[2], command: m[3] });
}
if (!peers.length) cli.fail('no peer engine to play');
const peerOptions = {};
for (const text of args['peer-option'] || []) {
  const m = text.match(/^([^:]+):(.+)$/);
  if (!m) cli.fail(`--peer-option "${text}" is not PEER:NAME=VALUE`);
  (peerOptions[m[1]] ||= []).push(m[2]);
}

const games = args.games ? cli.positiveInt(args.games, '--games') : 20;
const settings = cli.commonSettings(args, [engineCommand]);
const peerMargin = cli.numberArg(args['peer-margin'], settings.margin, '--peer-margin');
const engine = cli.engineSpec('velmor', engineCommand, args.proto, args.option, settings.margin);
const peerLimits = cli.engineLimits(args['peer-tc'], args['peer-nodes'], '--peer');
if ((settings.limits.nodes && engine.proto !== 'uci') ||
    ((peerLimits || settings.limits).nodes && peers.some((p) => p.proto !== 'uci')))
  cli.fail('games at a node count (--nodes) need UCI engines: choose the peers with --peers');

console.log(`Gauntlet of ${engineCommand}${args.option ? ` (${args.option.join(', ')})` : ''}: ${games} games against each of ${peers.map((p) => p.name).join(', ')}`);
console.log(`  ${cli.settingsLine(settings)}`);
if (peerLimits) console.log(`  the peers play at ${match.limitsText(peerLimits)}`);

const startMs = Date.now();
const cpuStart = process.cpuUsage();
const rows = [];
let faultsOfEngine = 0;
try {
  for (const peer of peers) {
    const spec = cli.engineSpec(peer.name, peer.command, peer.proto, peerOptions[peer.name], peerMargin, peerLimits);
    const progress = cli.throttle(settings.progress, (st) => console.log(`  ... ${peer.name}: ${cli.resultText(st)}`));
    // A chart for each peer beside the PGN file: FILE-PEER.svg.
    const file = settings.pgn ? chart.chartFileFor(settings.pgn).replace(/\.svg$/, `-${peer.name}.svg`) : null;
    const peerChart = new chart.MatchChart(file, `Gauntlet: ${cli.engineLabel(engineCommand, args.option)} against ${cli.engineLabel(peer.name, peerOptions[peer.name])}`);
    const state = await match.runMatch({
      engines: [engine, spec], limits: settings.limits, games, concurrency: settings.concurrency,
      openings: settings.openings, adjudication: settings.adjudication, maxPlies: settings.maxPlies,
      pgn: settings.pgn, event: 'Velmor gauntlet', verbose: settings.verbose,
      onGame: (rec, st) => {
        if (rec.fault) console.log(`  game ${rec.game}: ${rec.reason}`);
        progress(st);
        peerChart.add(st);
      },
    });
    peerChart.write();
    console.log(`  ${peer.name}: ${cli.resultText(state)}${file ? ` (chart ${file})` : ''}`);
    faultsOfEngine += state.faults.filter((f) => f.by === engine.name && f.kind !== 'time').length;
    rows.push({ peer, state });
  }
} catch (e) {
  cli.fail(e.message);
} finally {
  settings.adjudication?.tablebase?.close();
}

const pad = (text, n) => String(text).padEnd(n);
const padLeft = (text, n) => String(text).padStart(n);
console.log('');
console.log(`${pad('peer', 16)}${padLeft('games', 6)}${padLeft('W', 6)}${padLeft('D', 6)}${padLeft('L', 6)}` +
            `${padLeft('score', 9)}  ${pad('Elo [95 % interval]', 40)}  faults`);
for (const { peer, state } of rows) {
  // The interval's ends: it is not symmetric in Elo, and near a score of 0
  // or 100 % one end is finite when the other is not; at 0 or 100 % there
  // is none yet.
  const score = (100 * (state.win + state.draw / 2)) / Math.max(state.games, 1);
  const faults = state.faults.length
    ? state.faults.map((f) => `${f.kind} (${f.by})`).join(', ')
    : '-';
  console.log(`${pad(peer.name, 16)}${padLeft(state.games, 6)}${padLeft(state.win, 6)}${padLeft(state.draw, 6)}` +
              `${padLeft(state.loss, 6)}${padLeft(score.toFixed(1) + ' %', 9)}  ` +
              `${pad(stats.eloText(state.penta, 'interval'), 40)}  ${faults}`);
}
for (const { state } of rows) for (const line of cli.faultLines(state.faults)) console.log(line);
const total = (key) => rows.reduce((n, r) => n + r.state[key], 0);
console.log(cli.throughputLine(total('games'), startMs, cpuStart, total('engineSeconds')));
process.exit(faultsOfEngine ? 1 : 0);
