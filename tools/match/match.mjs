// A match between two engines: games in pairs from the same opening with
// colours swapped, several games at once, each game slot keeping its own
// two engine processes from game to game (started again after a crash or a
// hang). Results are counted from the first engine's view.

import { appendFileSync } from 'node:fs';

import { Fault, makePlayer } from './engine.mjs';
import { pgnText, playGame } from './game.mjs';
import { pairClass } from './stats.mjs';

// The outcome of a game for the first engine: 1, 0.5 or 0.
function scoreOf(result, firstIsWhite) {
  if (result === '1/2-1/2') return 0.5;
  return (result === '1-0') === firstIsWhite ? 1 : 0;
}

export function limitsText(limits) {
  return limits.nodes ? `${limits.nodes} nodes` : `${limits.base / 1000}+${limits.inc / 1000}`;
}

// Reads "BASE+INC" in seconds into milliseconds.
export function parseTimeControl(text) {
  const m = String(text).match(/^(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/);
  if (!m) throw new Error(`time control "${text}" is not BASE+INC in seconds`);
  return { base: Math.round(Number(m[1]) * 1000), inc: Math.round(Number(m[2] || 0) * 1000) };
}

// cfg:
//   engines      [spec, spec]: {name, command, proto, options, ponder, margin,
//                limits?}: an engine's own limits (odds games) replace the
//                match's
//   limits       {base, inc} in ms, or {nodes}
//   games        most games to play
//   concurrency  games at once
//   openings     [{fen?, moves}]: pair k plays openings[k % length]
//   adjudication see game.mjs (null: none)
//   maxPlies, pgn (file to append the games to), event (its Event tag)
//   restartEachGame  new engine processes for every game (a quit that hangs
//                    is then a fault too)
//   onGame(record, state)  after each game; returning true ends the match
//                          (the games still running are abandoned)
//   done         Map of game index -> result ('1-0', ...) of games played
//                before (by a stopped run of the same match): counted in the
//                state from the start and not played again; onGame(null,
//                state) is called once after they are counted
// Returns the state: {games, win, draw, loss, penta, faults, records, stopped,
// engineSeconds}.
export async function runMatch(cfg) {
  const state = {
    games: 0, win: 0, draw: 0, loss: 0,
    penta: [0, 0, 0, 0, 0],
    faults: [], // {kind, by, reason, game}
    records: [],
    stopped: false,
    next: 0,
    engineSeconds: 0, // processor time of the engine processes
  };
  const halves = new Map(); // pair index -> score of its first finished game
  const live = new Set(); // players of the games being played

  const start = async (spec) => {
    const player = makePlayer(spec, cfg.verbose);
    live.add(player);
    try {
      await player.init();
    } catch (e) {
      await player.close(true).catch(() => {});
      live.delete(player);
      const what = e instanceof Fault ? 'did not start: ' : '';
      throw new Error(`${spec.name} (${spec.command}) ${what}${e.message}`);
    }
    return player;
  };
  // A player leaves the live set once, its processor time counted then.
  const retire = (player) => {
    if (live.delete(player)) state.engineSeconds += player.cpuSeconds();
  };
  const close = async (player, force, game) => {
    retire(player);
    try {
      await player.close(force);
    } catch (e) {
      if (e instanceof Fault) state.faults.push({ kind: e.kind, by: player.name, reason: e.message, game });
      else throw e;
    }
  };

  const count = (g, score) => {
    state.games++;
    if (score === 1) state.win++;
    else if (score === 0) state.loss++;
    else state.draw++;
    const pair = Math.floor(g / 2);
    if (halves.has(pair)) {
      state.penta[pairClass(halves.get(pair), score)]++;
      halves.delete(pair);
    } else halves.set(pair, score);
  };
  for (const [g, result] of cfg.done || []) count(g, scoreOf(result, g % 2 === 0));
  if (cfg.done?.size && cfg.onGame && cfg.onGame(null, state) === true) state.stopped = true;

  const record = (g, firstIsWhite, outcome) => {
    const score = scoreOf(outcome.result, firstIsWhite);
    count(g, score);
    if (outcome.fault) state.faults.push({ kind: outcome.fault, by: outcome.by, reason: outcome.reason, game: g + 1 });
    const rec = { game: g + 1, firstIsWhite, score, ...outcome };
    state.records.push(rec);
    if (cfg.onGame && cfg.onGame(rec, state) === true) stop();
  };

  const stop = () => {
    if (state.stopped) return;
    state.stopped = true;
    for (const p of [...live]) {
      retire(p);
      p.close(true).catch(() => {});
    }
  };

  const slot = async () => {
    let players = null; // [first engine, second engine]
    for (;;) {
      while (cfg.done?.has(state.next)) state.next++;
      if (state.stopped || state.next >= cfg.games) break;
      const g = state.next++;
      if (!players) players = [await start(cfg.engines[0]), await start(cfg.engines[1])];
      const firstIsWhite = g % 2 === 0;
      const [white, black] = firstIsWhite ? players : [players[1], players[0]];
      const [ws, bs] = firstIsWhite ? cfg.engines : [cfg.engines[1], cfg.engines[0]];
      const opening = cfg.openings[Math.floor(g / 2) % cfg.openings.length];
      const outcome = await playGame({
        players: { w: white, b: black },
        names: { w: ws.name, b: bs.name },
        margins: { w: ws.margin || 0, b: bs.margin || 0 },
        opening, limits: { w: ws.limits || cfg.limits, b: bs.limits || cfg.limits },
        adjudication: cfg.adjudication, maxPlies: cfg.maxPlies,
      });
      if (state.stopped) break; // abandoned: its engines were killed
      const broken = outcome.fault === 'crash' || outcome.fault === 'hang';
      if (broken || cfg.restartEachGame) {
        for (const p of players) await close(p, broken, g + 1);
        players = null;
      } else {
        let failed = false;
        for (const p of players) {
          try {
            await p.endGame(outcome.result, outcome.reason);
          } catch (e) {
            if (!(e instanceof Fault)) throw e;
            state.faults.push({ kind: e.kind, by: p.name, reason: e.message, game: g + 1 });
            failed = true;
          }
        }
        if (failed) {
          for (const p of players) await close(p, true, g + 1);
          players = null;
        }
      }
      if (cfg.pgn) {
        const headers = {
          Event: cfg.event || 'Velmor match', Site: 'local', Date: new Date().toISOString().slice(0, 10).replace(/-/g, '.'),
          Round: String(g + 1), White: ws.name, Black: bs.name,
          TimeControl: timeControlTag(ws.limits || cfg.limits, bs.limits || cfg.limits),
        };
        appendFileSync(cfg.pgn, pgnText(headers, outcome.fen, outcome.san, outcome.result, outcome.reason, outcome.times));
      }
      record(g, firstIsWhite, outcome);
    }
    if (players) for (const p of players) await close(p, state.stopped, null);
  };

  await Promise.all(Array.from({ length: Math.max(1, cfg.concurrency || 1) }, slot));
  for (const p of [...live]) {
    retire(p);
    await p.close(true).catch(() => {});
  }
  return state;
}

// The PGN tag: the time control both sides had, "-" for node counts, "?"
// when the sides had different ones.
function timeControlTag(white, black) {
  if (limitsText(white) !== limitsText(black)) return '?';
  return white.nodes ? '-' : limitsText(white);
}

export function faultCounts(faults) {
  const count = (kind) => faults.filter((f) => f.kind === kind).length;
  return `illegal moves ${count('illegal')}, time losses ${count('time')}, crashes ${count('crash')}, hangs ${count('hang')}`;
}
