// Tests of the match tools without real engines (statistics, openings, the
// PGN writer, the rules of a game with scripted players), and of the
// tablebase judge with the engine's probe tool and the shared tables when
// both are there (VELMOR_PROGRAM, VELMOR_SHARED).
//   node match_test.mjs     (status 77 without chess.js)

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { importOrSkip } from '../../../tools/match/load.mjs';

const [game, openings, stats, tablebase, match, engine] = await importOrSkip(
  './game.mjs', './openings.mjs', './stats.mjs', './tablebase.mjs', './match.mjs', './engine.mjs');

const near = (actual, expected, tolerance, what) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);

test('Elo and score fractions', () => {
  for (const [score, elo] of [[0.5, 0], [0.75, 190.85], [0.25, -190.85], [0.6, 70.44], [0.9, 381.70]]) {
    near(stats.eloFromScore(score), elo, 0.01, `Elo of ${score}`);
    near(stats.scoreFromElo(elo), score, 1e-4, `score of ${elo} Elo`);
  }
  assert.equal(stats.eloFromScore(1), Infinity);
  assert.equal(stats.eloFromScore(0), -Infinity);
});

test('pentanomial counts of game pairs', () => {
  // LL, LD, DD, WL, LW, WD, DW, WW
  const pairs = [[0, 0], [0, 0.5], [0.5, 0.5], [1, 0], [0, 1], [1, 0.5], [0.5, 1], [1, 1]];
  assert.deepEqual(stats.pentanomial(pairs), [1, 1, 3, 2, 1]);
});

test('Elo interval from pairs (worked by hand)', () => {
  // mean 0.5, variance per pair (10*0.25^2*2 + 20*0.0625*2)/100... = 0.075,
  // half width 1.96 * sqrt(0.075 / 100) = 0.05368 -> scores 0.44632..0.55368.
  const e = stats.eloEstimate([10, 20, 40, 20, 10]);
  near(e.elo, 0, 1e-9, 'Elo');
  near(e.margin, 37.44, 0.01, 'margin');
  // All pairs 1.5 points: no spread, the interval closes.
  const sure = stats.eloEstimate([0, 0, 0, 12, 0]);
  near(sure.elo, 190.85, 0.01, 'Elo of 75 %');
  near(sure.margin, 0, 1e-9, 'margin without spread');
});

test('SPRT bounds and log-likelihood ratio (worked by hand)', () => {
  const b = stats.sprtBounds(0.05, 0.05);
  near(b.lower, -2.9444, 1e-4, 'lower bound');
  near(b.upper, 2.9444, 1e-4, 'upper bound');
  // Only pairs of 1/2 and 3/2 points, 30 and 70 of 100: a two-point
  // distribution, so each hypothesis fixes it: at 0 Elo (mean 0.5) both are
  // 1/2; at 10 Elo (mean 0.514387) the 3/2 pair has (0.514387 - 0.25) / 0.5 =
  // 0.528774. LLR = 100 (0.7 ln(0.528774/0.5) + 0.3 ln(0.471226/0.5)) = 2.1386.
  near(stats.logLikelihoodRatio([0, 30, 0, 70, 0], 0, 10), 2.1386, 0.002, 'two-point LLR');
  // Symmetric results with mean 1/2: the closed-form approximation
  // N (s1 - s0)(2m - s0 - s1) / (2 var) = 100 * 0.007195 * -0.007195 / 0.15 = -0.03451.
  near(stats.logLikelihoodRatio([10, 20, 40, 20, 10], 0, 5), -0.03451, 0.0002, 'symmetric LLR');
  near(stats.logLikelihoodRatioApprox([10, 20, 40, 20, 10], 0, 5), -0.03451, 0.0002, 'approximation');
  assert.equal(stats.logLikelihoodRatio([0, 0, 0, 0, 0], 0, 5), 0);
  // A clear gain passes, a clear loss fails, equal play decides nothing.
  assert.ok(stats.logLikelihoodRatio([40, 160, 600, 240, 80], 0, 5) > b.upper); // +25 Elo, 1120 pairs
  assert.ok(stats.logLikelihoodRatio([40, 120, 300, 80, 20], 0, 5) < b.lower); // -25 Elo, 560 pairs
  const even = stats.logLikelihoodRatio([30, 100, 300, 100, 30], 0, 5);
  assert.ok(even > b.lower && even < b.upper, `even results gave LLR ${even}`);
});

test('openings: move lists and positions, bad lines named', () => {
  assert.deepEqual(openings.parseOpening('e2e4 e7e5 g1f3'), { moves: ['e2e4', 'e7e5', 'g1f3'] });
  const epd = openings.parseOpening('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id "e4";');
  assert.equal(epd.fen, 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1');
  assert.equal(openings.parseOpening('8/8/8/4k3/8/8/2KQ4/8 w - - 12 40').fen, '8/8/8/4k3/8/8/2KQ4/8 w - - 12 40');
  assert.throws(() => openings.parseOpening('e2e4 e2e4'), /illegal move e2e4/);
  assert.throws(() => openings.parseOpening('f2f3 e7e5 g2g4 d8h4'), /already over/);
  assert.throws(() => openings.parseOpening('8/8/8/8/8/8/8/8 w - - 0 1'), /not a valid position/);
  const dir = mkdtempSync(join(tmpdir(), 'openings-'));
  const file = join(dir, 'book.txt');
  writeFileSync(file, '# two openings and a bad line\ne2e4 e7e5\n\nd2d4 d7d5\ne2e5\n');
  assert.throws(() => openings.readOpenings(file), new RegExp(`${file}:5: illegal move e2e5`));
  writeFileSync(file, '# comment\ne2e4 e7e5\n\nd2d4 d7d5\n');
  assert.equal(openings.readOpenings(file).length, 2);
  assert.throws(() => openings.readOpenings(join(dir, 'none.txt')), /cannot read the openings file/);
  // The same seed gives the same order, and every opening stays.
  const items = Array.from({ length: 50 }, (_, i) => i);
  assert.deepEqual(openings.shuffled(items, 7), openings.shuffled(items, 7));
  assert.notDeepEqual(openings.shuffled(items, 7), items);
  assert.deepEqual([...openings.shuffled(items, 7)].sort((x, y) => x - y), items);
});

test('the openings file of the project is valid and large', () => {
  const list = openings.readOpenings(new URL('../../data/openings-8ply.txt', import.meta.url).pathname);
  assert.ok(list.length >= 2000, `${list.length} openings`);
  assert.equal(new Set(list.map((o) => o.moves.join(' '))).size, list.length, 'openings repeat');
});

test('PGN text: move numbers from a position, lines of at most 80 characters', () => {
  const san = Array.from({ length: 30 }, (_, i) => (i % 2 ? 'Kg8' : 'Kg1'));
  const text = game.pgnText({ Event: 'Test "quoted"', White: 'a', Black: 'b' }, '6k1/8/8/8/8/8/8/6K1 b - - 0 12',
                            san, '1/2-1/2', 'draw {by} agreement');
  assert.ok(text.startsWith('[Event "Test quoted"]\n[White "a"]\n[Black "b"]\n[Result "1/2-1/2"]\n[SetUp "1"]\n' +
                            '[FEN "6k1/8/8/8/8/8/8/6K1 b - - 0 12"]\n\n12... Kg1 13. Kg8 Kg1 14. Kg8'), text);
  const moves = text.split('\n\n')[1];
  assert.ok(moves.split('\n').every((l) => l.length <= 80));
  assert.match(moves, /{draw by agreement} 1\/2-1\/2$/);
  // The time of every engine move, none for the opening's moves.
  const timed = game.pgnText({ Event: 'x' }, null, ['e4', 'e5', 'Nf3'], '*', null, [null, 1234, 7]);
  assert.match(timed, /\n1\. e4 e5 \{\[%emt 1\.234\]\} 2\. Nf3 \{\[%emt 0\.007\]\} \*\n/);
});

// A player answering from a script: one [move, score, delayMs] per turn.
class ScriptedPlayer {
  constructor(name, script) {
    this.name = name;
    this.script = [...script];
  }
  async newGame() {}
  async play() {
    const [move, score, delay] = this.script.shift() || ['0000', null, 0];
    if (delay) await new Promise((r) => setTimeout(r, delay));
    return { move, score };
  }
  startPonder() {}
}

async function scripted(white, black, { opening = { moves: [] }, limits = { base: 10000, inc: 0 }, adjudication = null } = {}) {
  return game.playGame({
    players: { w: new ScriptedPlayer('W', white), b: new ScriptedPlayer('B', black) },
    names: { w: 'W', b: 'B' }, margins: { w: 0, b: 0 }, opening, limits, adjudication,
  });
}

test('games: rules, faults and adjudication with scripted players', async () => {
  // Fool's mate by the rules.
  let r = await scripted([['f2f3'], ['g2g4']], [['e7e5'], ['d8h4']]);
  assert.deepEqual([r.result, r.reason, r.san.join(' ')], ['0-1', 'checkmate', 'f3 e5 g4 Qh4#']);
  // An illegal move loses, and is named.
  r = await scripted([['e2e4'], ['e4e6']], [['e7e5']]);
  assert.equal(r.result, '0-1');
  assert.equal(r.fault, 'illegal');
  assert.match(r.reason, /W played illegal move e4e6/);
  // Thinking beyond the clock loses on time.
  r = await scripted([['e2e4', null, 60]], [['e7e5']], { limits: { base: 20, inc: 0 } });
  assert.equal(r.fault, 'time');
  assert.equal(r.result, '0-1');
  // No clock at a node count.
  r = await scripted([['e2e4', null, 60], ['f1c4']], [['e7e5'], ['d7d6', null, 60]], { limits: { nodes: 100 } });
  assert.equal(r.fault, 'illegal'); // the scripts run out, not the clock
  assert.equal(r.plies, 4);
  // Odds: each side has its own limits. White at a node count is never
  // late; Black's clock is his own.
  r = await scripted([['e2e4', null, 60], ['f1c4']], [['e7e5'], ['d7d6', null, 60]],
                     { limits: { w: { nodes: 100 }, b: { base: 20, inc: 0 } } });
  assert.deepEqual([r.fault, r.result, r.plies], ['time', '1-0', 3]);
  assert.equal(r.times.length, 3); // the time of every move played
  assert.ok(r.times[0] >= 50, `${r.times}`);
  r = await scripted([['e2e4', null, 60]], [['e7e5']], { limits: { w: { base: 20, inc: 0 }, b: { nodes: 100 } } });
  assert.deepEqual([r.fault, r.result], ['time', '0-1']);

  const rules = { resign: { score: 600, moves: 2 }, draw: { moveNumber: 40, moves: 2, score: 10 }, tablebase: null };
  // Both sides agree white is winning for two moves each: white wins. One
  // side disagreeing is no agreement.
  const knights = ['g1f3', 'f3g1'], blackKnights = ['g8f6', 'f6g8'];
  const w = (s) => [0, 1, 2, 3, 4, 5, 6, 7].map((i) => [knights[i % 2], s]);
  const b = (s) => [0, 1, 2, 3, 4, 5, 6, 7].map((i) => [blackKnights[i % 2], s]);
  r = await scripted(w(700), b(-650), { adjudication: rules });
  assert.deepEqual([r.result, r.reason, r.plies], ['1-0', 'adjudication: white wins by score', 4]);
  r = await scripted(w(700), b(-100), { adjudication: rules });
  assert.equal(r.reason, 'repetition');
  r = await scripted(w(-700), b(900), { adjudication: rules });
  assert.deepEqual([r.result, r.reason], ['0-1', 'adjudication: black wins by score']);
  // A quiet position before move 40 is played on; from move 40 it is a draw.
  const quiet = 'r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w - - 0 39';
  const rooks = ['a1b1', 'b1a1'], blackRooks = ['a8b8', 'b8a8'];
  const qw = [0, 1, 2, 3, 4, 5, 6, 7].map((i) => [rooks[i % 2], 5]);
  const qb = [0, 1, 2, 3, 4, 5, 6, 7].map((i) => [blackRooks[i % 2], -3]);
  r = await scripted(qw, qb, { opening: { fen: quiet, moves: [] }, adjudication: rules });
  assert.deepEqual([r.result, r.reason, r.plies], ['1/2-1/2', 'adjudication: draw by score', 4]);
  r = await scripted(qw, qb, { opening: { fen: quiet.replace(/ 39$/, ' 30'), moves: [] }, adjudication: rules });
  assert.equal(r.reason, 'repetition');
  // Tablebases are asked once the pieces are few enough, with the mover's
  // fifty-move counter.
  const asked = [];
  const judge = { covers: (n) => n <= 3, judge: async (fen, half) => (asked.push([fen, half]), 'loss') };
  r = await scripted([['d2d1']], [], {
    opening: { fen: '8/8/8/4k3/8/8/2KQ4/8 w - - 7 60', moves: [] },
    adjudication: { resign: null, draw: null, tablebase: judge },
  });
  assert.deepEqual([r.result, r.reason], ['0-1', 'adjudication: tablebase win for black']);
  assert.deepEqual(asked, [['8/8/8/4k3/8/8/2KQ4/8 w - - 7 60', 7]]);
});

const program = process.env.VELMOR_PROGRAM;
const syzygy = join(process.env.VELMOR_SHARED || new URL('../../../../shared', import.meta.url).pathname, 'syzygy');
test('tablebase judge with the engine\'s probe tool', { skip: !(program && existsSync(program) && existsSync(syzygy)) &&
  'needs VELMOR_PROGRAM and the shared Syzygy tables' }, async () => {
  const judge = new tablebase.TablebaseJudge(program, syzygy);
  try {
    assert.ok(judge.pieces >= 5, `largest table ${judge.pieces}`);
    assert.equal(await judge.judge('8/8/8/4k3/8/8/2KQ4/8 w - - 0 1', 0), 'win');
    assert.equal(await judge.judge('8/8/8/4k3/8/8/2KQ4/8 b - - 0 1', 0), 'loss');
    // Mate takes 15 more moves to the next capture or pawn move; with 90
    // half moves gone the fifty-move rule may yet draw it: no verdict.
    assert.equal(await judge.judge('8/8/8/4k3/8/8/2KQ4/8 w - - 90 1', 90), null);
    assert.equal(await judge.judge('8/8/8/4k3/8/8/2KB4/8 w - - 0 1', 0), 'draw');
    assert.equal(await judge.probe('8/8/8/3rk3/8/2P5/2KQ1P2/8 w - - 0 1'), null); // six pieces
  } finally {
    judge.close();
  }
});

test('bad engine commands, options and time controls are clear errors', async () => {
  await assert.rejects(match.runMatch({
    engines: [{ name: 'none', command: '/nonexistent/engine', proto: 'uci', options: [] },
              { name: 'none2', command: '/nonexistent/engine', proto: 'uci', options: [] }],
    limits: { nodes: 100 }, games: 2, concurrency: 1, openings: [{ moves: [] }],
  }), /none \(\/nonexistent\/engine\) did not start: .*not found/);
  assert.throws(() => engine.parseOptions('Hash'), /has no value/);
  assert.deepEqual(match.parseTimeControl('1+0.01'), { base: 1000, inc: 10 });
  assert.deepEqual(match.parseTimeControl('10'), { base: 10000, inc: 0 });
  assert.throws(() => match.parseTimeControl('1:00'), /not BASE\+INC/);
});

// Matches of the fake engine: faults named and counted as losses, engines
// started again after a crash, a stop that abandons the games in progress.
const fake = (name, flags = '') => ({
  name, command: `${process.execPath} ${new URL('fake_engine.mjs', import.meta.url).pathname} ${flags}`.trim(),
  proto: 'uci', options: [],
});
const openingsOf = (n) => Array.from({ length: n }, () => ({ moves: ['e2e4', 'e7e5'] }));

test('a match: crashes, illegal moves and time losses named, engines restarted', async () => {
  let state = await match.runMatch({
    engines: [fake('crashy', '--crash-after 3'), fake('steady')], limits: { nodes: 100 }, games: 4,
    concurrency: 2, openings: openingsOf(2), adjudication: null,
  });
  // Every game of the crashing engine ends at its third move (new processes
  // each game), a loss for it: no pair scores a point.
  assert.deepEqual([state.games, state.win, state.draw, state.loss], [4, 0, 0, 4]);
  assert.deepEqual(state.penta, [2, 0, 0, 0, 0]);
  assert.equal(state.faults.length, 4);
  assert.ok(state.faults.every((f) => f.kind === 'crash' && f.by === 'crashy'), JSON.stringify(state.faults));

  state = await match.runMatch({
    engines: [fake('steady'), fake('wrong', '--illegal-after 2')], limits: { nodes: 100 }, games: 2,
    concurrency: 1, openings: openingsOf(1), adjudication: null,
  });
  // The engines are kept after an illegal move; in the second game the
  // fake engine has passed its second search and plays on.
  assert.deepEqual([state.win, state.loss], [1, 0]);
  assert.match(state.faults[0].reason, /^wrong played illegal move a1a1 in /);

  state = await match.runMatch({
    engines: [fake('steady'), fake('slow', '--slow 200')], limits: { base: 100, inc: 0 }, games: 2,
    concurrency: 2, openings: openingsOf(1), adjudication: null,
  });
  assert.deepEqual([state.win, state.loss], [2, 0]);
  assert.ok(state.faults.every((f) => f.kind === 'time' && f.by === 'slow'), JSON.stringify(state.faults));
});

test('a match stops when told to, abandoning the games in progress', async () => {
  const seen = [];
  const started = Date.now();
  const state = await match.runMatch({
    engines: [fake('quick'), fake('slow', '--slow 300')], limits: { nodes: 100 }, games: 40,
    concurrency: 2, openings: openingsOf(20), adjudication: null, maxPlies: 20,
    onGame: (rec) => (seen.push(rec.game), true),
  });
  assert.equal(state.stopped, true);
  assert.equal(state.games, 1);
  assert.deepEqual(seen.length, 1);
  // 20 plies of 300 ms for the slow side would take 3 s a game.
  assert.ok(Date.now() - started < 20000);
});

// SPSA against engines whose scores follow one option: the value that wins
// its game pairs is the higher one, so the tuner moves it up; a run
// started again with its state goes on from where it stopped.
test('SPSA moves a parameter towards the side that scores, and resumes', () => {
  const dir = mkdtempSync(join(tmpdir(), 'spsa-'));
  const params = join(dir, 'params.txt'), state = join(dir, 'state.json');
  writeFileSync(params, 'Strength, int, 50, 0, 100, 10, 0.05\n');
  const engineCommand = `${process.execPath} ${new URL('fake_engine.mjs', import.meta.url).pathname} --scored-by Strength`;
  const spsa = (iterations) => spawnSync(process.execPath, [
    new URL('../../../tools/match/spsa.mjs', import.meta.url).pathname, '--params', params,
    '--iterations', String(iterations), '--concurrency', '4', '--nodes', '100', '--syzygy', 'none',
    '--seed', '7', '--state', state, engineCommand], { encoding: 'utf8' });
  let run = spsa(6);
  assert.equal(run.status, 0, run.stdout + run.stderr);
  const first = JSON.parse(readFileSync(state, 'utf8'));
  assert.equal(first.finished, 6);
  assert.equal(first.games, 12);
  // Every decided pair is won by the higher value, so the value rose.
  assert.ok(first.theta.Strength > 52, JSON.stringify(first));
  run = spsa(10);
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /resumed from .*: 6 iterations, 12 games/);
  assert.match(run.stdout, /iteration 10 \(20 games/);
  const last = JSON.parse(readFileSync(state, 'utf8'));
  assert.equal(last.finished, 10);
  // Far enough above 50 the lower side's score no longer concedes the
  // game (the adjudication wants both scores to agree): the value stays.
  assert.ok(last.theta.Strength >= first.theta.Strength, JSON.stringify([first, last]));
  assert.match(run.stdout, new RegExp(`Strength, int, ${Math.round(last.theta.Strength)}, 0, 100, 10, 0.05`));

  // The run's values into a parameter table: the tuned entry gets its
  // value, its closing backslash stays in its column, the others and the
  // comments are left alone; a run that has done its iterations plays no
  // game; a table without the entry is refused.
  const header = join(dir, 'params.h');
  const table = [
    '#define PARAMS(P)                                   \\',
    '    /* Strength: P(Strength is named here too). */  \\',
    '    P(Strength, 50, 0, 100, 10)                     \\',
    '    P(Other, 50, 0, 100, 10)',
    '',
  ].join('\n');
  writeFileSync(header, table);
  run = spawnSync(process.execPath, [
    new URL('../../../tools/match/spsa.mjs', import.meta.url).pathname, '--params', params,
    '--iterations', '10', '--nodes', '100', '--syzygy', 'none', '--state', state, '--write-table', header,
    engineCommand], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.doesNotMatch(run.stdout, /iteration 1[1-9]/);
  const written = readFileSync(header, 'utf8').split('\n');
  const value = Math.round(last.theta.Strength);
  assert.notEqual(value, 50);
  assert.equal(written[2], `    P(Strength, ${value}, 0, 100, 10)`.padEnd(table.split('\n')[2].length - 1) + '\\');
  assert.deepEqual([written[0], written[1], written[3]], [0, 1, 3].map((i) => table.split('\n')[i]));
  writeFileSync(header, '    P(Other, 50, 0, 100, 10)\n');
  run = spawnSync(process.execPath, [
    new URL('../../../tools/match/spsa.mjs', import.meta.url).pathname, '--params', params,
    '--iterations', '10', '--nodes', '100', '--syzygy', 'none', '--state', state, '--write-table', header,
    engineCommand], { encoding: 'utf8' });
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /has no entry P\(Strength, \.\.\.\)/);
  assert.equal(readFileSync(header, 'utf8'), '    P(Other, 50, 0, 100, 10)\n');
});

// An SPRT stopped and started again with --resume: the whole pairs of its
// PGN count, a pair left half played is dropped from the file and played
// again, and the total is what one run would have played; a record of
// another test (the colours the other way round) is refused.
test('an SPRT resumed from its PGN goes on with its whole pairs', () => {
  const dir = mkdtempSync(join(tmpdir(), 'sprt-resume-'));
  const pgn = join(dir, 'games.pgn');
  const fakeEngine = `${process.execPath} ${new URL('fake_engine.mjs', import.meta.url).pathname} --scored-by Strength`;
  const sprt = (games, ...more) => spawnSync(process.execPath, [
    new URL('../../../tools/match/sprt.mjs', import.meta.url).pathname, '--nodes', '100', '--games', String(games),
    '--concurrency', '2', '--syzygy', 'none', '--seed', '5', '--pgn', pgn, '--new-option', 'Strength=60',
    '--base-option', 'Strength=40', '--alpha', '1e-9', '--beta', '1e-9', ...more, fakeEngine, fakeEngine], { encoding: 'utf8' });
  const rounds = () => [...readFileSync(pgn, 'utf8').matchAll(/^\[Round "(\d+)"\]/gm)].map((m) => Number(m[1]));
  let run = sprt(8);
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /^games 8 \(W 8 L 0 D 0\) pentanomial \[0, 0, 0, 0, 4\]/m);
  // The record of a run cut off in the middle of its last pair.
  const games = readFileSync(pgn, 'utf8').split(/^(?=\[Event )/m);
  const cut = games.filter((t) => !t.includes('[Round "8"]')).join('');
  writeFileSync(pgn, cut);
  run = sprt(12, '--resume');
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /resumed from .*: 6 games in whole pairs; 1 of pairs left half played dropped/);
  assert.match(run.stdout, /^games 12 \(W 12 L 0 D 0\) pentanomial \[0, 0, 0, 0, 6\]/m);
  assert.deepEqual(rounds().sort((a, b) => a - b), Array.from({ length: 12 }, (_, i) => i + 1));
  // Nothing left to play: the result is the record's.
  run = sprt(12, '--resume');
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /resumed from .*: 12 games in whole pairs; 0 of pairs/);
  assert.match(run.stdout, /^games 12 \(W 12 L 0 D 0\)/m);
  assert.equal(rounds().length, 12);
  // Another test's record.
  writeFileSync(pgn, readFileSync(pgn, 'utf8').replace(/\[White "new"\]/g, '[White "x"]'));
  run = sprt(16, '--resume');
  assert.equal(run.status, 2, run.stdout + run.stderr);
  assert.match(run.stderr, /has White "x", not "new": another test's record/);
  run = spawnSync(process.execPath, [new URL('../../../tools/match/sprt.mjs', import.meta.url).pathname,
    '--resume', fakeEngine, fakeEngine], { encoding: 'utf8' });
  assert.equal(run.status, 2);
  assert.match(run.stderr, /--resume needs the --pgn FILE/);
});

// Where the pairs give no Elo interval (none played, one pair, a score of
// 0 or 100 %) the reports say so instead of "+inf ± inf", and the chart
// leaves a gap with a note instead of a band narrowing from nothing; its
// game ticks are whole numbers; titles name engines, not their paths.
test('no interval yet: texts, chart gaps, whole ticks and engine names', async () => {
  const [chart, cli] = await importOrSkip('./chart.mjs', './cli.mjs');
  const even = [10, 20, 40, 20, 10];
  const { margin } = stats.eloEstimate(even);
  for (const [penta, style, text] of [
    [[0, 0, 0, 0, 0], 'margin', 'no interval yet (no game pair played)'],
    [[0, 0, 0, 0, 3], 'margin', 'no interval yet (a score of 100 % after 6 games)'],
    [[2, 0, 0, 0, 0], 'interval', 'no interval yet (a score of 0 % after 4 games)'],
    [[0, 0, 0, 1, 0], 'margin', '+190.8, no interval yet (one game pair)'],
    [even, 'margin', `+0.0 ± ${margin.toFixed(1)}`],
  ])
    assert.equal(stats.eloText(penta, style), text, JSON.stringify(penta));
  // One end infinite: the interval as its two ends, in either style.
  assert.match(stats.eloText([0, 0, 0, 1, 9]), /^\+\d+\.\d \[\+\d+\.\d, \+inf\]$/);
  assert.equal(cli.resultText({ games: 6, win: 6, loss: 0, draw: 0, penta: [0, 0, 0, 0, 3] }),
    'games 6 (W 6 L 0 D 0) pentanomial [0, 0, 0, 0, 3] Elo no interval yet (a score of 100 % after 6 games)');

  // A match won pair after pair: no band, an empty line and the note.
  const won = [1, 2, 3, 4].map((k) => ({ games: 2 * k, penta: [0, 0, 0, 0, k] }));
  const allWon = chart.matchChart({ title: 'Gauntlet: velmor against x', points: won, sprt: null });
  assert.equal((allWon.match(/<polygon/g) || []).length, 0);
  assert.match(allWon, /no interval yet: a score of 100 % after 8 games/);
  assert.doesNotMatch(allWon, /inf/);
  // Won twice, then a pair lost: the line and band begin where the
  // interval does, at the third pair (6 games), and the note is gone.
  const mixed = [{ games: 2, penta: [0, 0, 0, 0, 1] }, { games: 4, penta: [0, 0, 0, 0, 2] },
    { games: 6, penta: [1, 0, 0, 0, 2] }, { games: 8, penta: [1, 0, 1, 0, 2] }];
  const svg = chart.matchChart({ title: 't', points: mixed, sprt: null });
  const polygons = [...svg.matchAll(/<polygon points="([^"]+)"/g)].map((m) => m[1].split(' ').map((p) => Number(p.split(',')[0])));
  const lines = [...svg.matchAll(/<polyline [^>]*points="([^"]*)"/g)].map((m) => m[1].split(' ').map((p) => Number(p.split(',')[0])));
  assert.equal(polygons.length, 1);
  assert.equal(lines.length, 1);
  assert.equal(lines[0].length, 2);
  assert.equal(Math.min(...polygons[0]), lines[0][0]);
  assert.doesNotMatch(svg, /no interval yet/);
  // The x ticks (games) are whole numbers however few the games.
  for (const [low, high] of [[0, 2], [0, 3], [0, 6], [0, 17], [0, 1000]]) {
    const t = chart.ticks(low, high, 8, true);
    assert.ok(t.every(Number.isInteger), `${low}..${high}: ${t}`);
    assert.ok(t[0] <= low && t[t.length - 1] >= high, `${low}..${high}: ${t}`);
  }
  const xLabels = [...svg.matchAll(/<text x="[\d.]+" y="295" text-anchor="middle">([^<]+)<\/text>/g)].map((m) => m[1]);
  assert.ok(xLabels.length >= 3, svg);
  assert.ok(xLabels.every((l) => /^\d+$/.test(l)), xLabels.join(' '));
  // Engine names for titles.
  assert.equal(cli.engineLabel('/work/build/velmor-bmi2', ['Threads=2']), 'velmor-bmi2 (Threads=2)');
  assert.equal(cli.engineLabel('  /usr/games/stockfish  ', []), 'stockfish');
  assert.equal(cli.engineLabel('build/velmor --x 1', undefined), 'velmor --x 1');
});

// The match charts: the Elo band and line, and the SPRT's ratio with its
// bounds, read back by Python's XML parser as an SVG document; the writer
// adds a point for each finished pair only.
test('match charts are SVG documents that an XML parser reads', { skip: spawnSync('python3', ['-c', '1']).status !== 0 && 'no python3' }, async () => {
  const [chart] = await importOrSkip('./chart.mjs');
  const dir = mkdtempSync(join(tmpdir(), 'chart-'));
  const file = join(dir, 'sprt.svg');
  const recorder = new chart.MatchChart(file, 'SPRT <new> & "base"', { lower: -2.94, upper: 2.94 }, 1000);
  const penta = [0, 0, 0, 0, 0];
  for (let pair = 0; pair < 40; pair++) {
    penta[pair % 5]++;
    recorder.add({ penta }, 0.05 * pair - 1);
    recorder.add({ penta }, 0.05 * pair - 1); // the second game of no new pair adds nothing
  }
  assert.equal(recorder.points.length, 40);
  recorder.write();
  const check = (path) => spawnSync('python3', ['-c', `
import sys, xml.etree.ElementTree as E
ns = '{http://www.w3.org/2000/svg}'
root = E.parse(sys.argv[1]).getroot()
print(root.tag == ns + 'svg', len(root.findall('.//' + ns + 'polyline')), len(root.findall('.//' + ns + 'polygon')))
`, path], { encoding: 'utf8' });
  let r = check(file);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout.trim(), 'True 2 1'); // Elo and ratio lines, the interval's band
  assert.match(readFileSync(file, 'utf8'), /SPRT &lt;new&gt; &amp; &quot;base&quot;/);
  // A title of long program names and options is wrapped to the chart's
  // width (it ran off both sides), word by word, a too-long word broken;
  // the panels move down to make room.
  const long = 'SPRT [0, 10]: velmor-ac2e27e (EvalFile=/work/data/nets/g4a/final.vnn) against velmor-ac2e27e (EvalFile=/work/data/nets/g3e/final.vnn) ' + 'x'.repeat(200);
  const lines = chart.titleLines(long);
  assert.ok(lines.length >= 4, lines.join('|'));
  for (const line of lines) assert.ok(line.length <= chart.TITLE_CHARS, line);
  assert.equal(lines.join('').replace(/ /g, ''), long.replace(/ /g, '')); // every character kept
  assert.deepEqual(chart.titleLines('a b'), ['a b']);
  const wrapped = chart.matchChart({ title: long, points: recorder.points, sprt: { lower: -2.94, upper: 2.94, llr: recorder.llr } });
  const titles = [...wrapped.matchAll(/<text x="380" y="(\d+)" text-anchor="middle" font-size="15">/g)].map((m) => Number(m[1]));
  assert.deepEqual(titles, lines.map((_, i) => 22 + 18 * i));
  const height = (svg) => Number(svg.match(/ height="(\d+(?:\.\d+)?)"/)[1]);
  assert.equal(height(wrapped), height(readFileSync(file, 'utf8')) + 18 * (lines.length - 1));
  // A gauntlet's chart has the Elo panel alone; an empty one is a document too.
  const elo = join(dir, 'elo.svg');
  writeFileSync(elo, chart.matchChart({ title: 'gauntlet', points: [], sprt: null }));
  r = check(elo);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout.trim(), 'True 1 0');
  assert.equal(chart.chartFileFor('/x/games.pgn'), '/x/games.svg');
});
