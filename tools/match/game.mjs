// One game between two players: the clocks kept here, every move checked
// by the rules library, the game ended by the rules, by a fault of an engine
// (crash, hang, illegal move, loss on time) or by adjudication, and the game
// written as PGN.

import { Chess } from 'chess.js';

import { Fault } from './engine.mjs';

export function uciToMove(text) {
  return { from: text.slice(0, 2), to: text.slice(2, 4), promotion: text.length > 4 ? text[4] : undefined };
}

export function moveToUci(m) {
  return m.from + m.to + (m.promotion || '');
}

// Coordinate text (or SAN from an xboard engine) to a legal move made on
// chess, or null. Castling written king-takes-rook is not accepted: the
// games are standard chess.
export function applyMove(chess, text) {
  try {
    if (/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text)) return chess.move(uciToMove(text));
    return chess.move(text);
  } catch {
    return null;
  }
}

// Adjudication settings; null in place of a rule turns it off.
//   resign: both engines agree on a score of at least `score` centipawns for
//           the same side in their last `moves` moves each;
//   draw:   from move number `moveNumber` on, both engines' last `moves`
//           scores each lie within `score` centipawns of 0;
//   tablebase: a TablebaseJudge, asked once the pieces are few enough.
export const DEFAULT_ADJUDICATION = {
  resign: { score: 600, moves: 4 },
  draw: { moveNumber: 40, moves: 8, score: 10 },
  tablebase: null,
};

// Whether each of the last `count` scores (white's view, one per ply)
// passes the test.
function agreement(scores, count, test) {
  if (scores.length < count) return false;
  for (let i = scores.length - count; i < scores.length; i++) {
    if (scores[i] === null || !test(scores[i])) return false;
  }
  return true;
}

function pieceCount(fen) {
  return fen.split(' ')[0].replace(/[^a-zA-Z]/g, '').length;
}

async function adjudicate(chess, scores, rules) {
  if (rules.resign) {
    const { score, moves } = rules.resign;
    if (agreement(scores, 2 * moves, (s) => s >= score)) return { result: '1-0', reason: 'adjudication: white wins by score' };
    if (agreement(scores, 2 * moves, (s) => s <= -score)) return { result: '0-1', reason: 'adjudication: black wins by score' };
  }
  if (rules.draw) {
    const { moveNumber, moves, score } = rules.draw;
    const fullMove = Number(chess.fen().split(' ')[5]);
    if (fullMove >= moveNumber && agreement(scores, 2 * moves, (s) => Math.abs(s) <= score))
      return { result: '1/2-1/2', reason: 'adjudication: draw by score' };
  }
  const tb = rules.tablebase;
  if (tb) {
    const fen = chess.fen();
    const fields = fen.split(' ');
    if (tb.covers(pieceCount(fen)) && fields[2] === '-') {
      const verdict = await tb.judge(fen, Number(fields[4]));
      const mover = chess.turn();
      if (verdict === 'draw') return { result: '1/2-1/2', reason: 'adjudication: tablebase draw' };
      if (verdict === 'win' || verdict === 'loss') {
        const whiteWins = (verdict === 'win') === (mover === 'w');
        return { result: whiteWins ? '1-0' : '0-1', reason: `adjudication: tablebase win for ${whiteWins ? 'white' : 'black'}` };
      }
    }
  }
  return null;
}

function loss(side) {
  return side === 'w' ? '0-1' : '1-0';
}

// players, names, margins: by colour ('w', 'b'). opening: {fen?, moves}.
// limits: {base, inc} in milliseconds or {nodes}, the same for both sides,
// or by colour ({w: ..., b: ...}: odds games, one side perhaps at a node
// count while the other has a clock). Returns
// {result, reason, fault?, by?, fen?, san[], times[], plies}: fault and by
// name the kind of fault and the engine that made it; times holds the
// milliseconds each move took (null for the opening's moves).
export async function playGame({ players, names, margins, opening, limits, adjudication, maxPlies = 400 }) {
  const chess = opening.fen ? new Chess(opening.fen) : new Chess();
  const game = { fen: opening.fen, moves: [] };
  const san = [];
  const times = [];
  for (const m of opening.moves) {
    const made = applyMove(chess, m);
    if (!made) throw new Error(`opening move ${m} is illegal`);
    game.moves.push(moveToUci(made));
    san.push(made.san);
    times.push(null);
  }
  const done = (outcome) => ({ ...outcome, fen: opening.fen, san, times, plies: game.moves.length });
  const own = limits.w ? limits : { w: limits, b: limits };
  const clocks = { w: own.w.nodes ? 0 : own.w.base, b: own.b.nodes ? 0 : own.b.base };
  for (const color of ['w', 'b']) {
    try {
      await players[color].newGame(game, own[color]);
    } catch (e) {
      if (e instanceof Fault) return done({ result: loss(color), fault: e.kind, by: names[color], reason: e.message });
      throw e;
    }
  }
  const scores = []; // the mover's score after each engine move, from white's view
  const isLegal = (text) => applyMove(new Chess(chess.fen()), text) !== null;
  for (;;) {
    // The legal moves are generated once a ply (the runner's own time).
    if (chess.moves().length === 0) {
      if (chess.inCheck()) return done({ result: loss(chess.turn()), reason: 'checkmate' });
      return done({ result: '1/2-1/2', reason: 'stalemate' });
    }
    if (chess.isInsufficientMaterial()) return done({ result: '1/2-1/2', reason: 'insufficient material' });
    if (chess.isThreefoldRepetition()) return done({ result: '1/2-1/2', reason: 'repetition' });
    if (Number(chess.fen().split(' ')[4]) >= 100) return done({ result: '1/2-1/2', reason: 'fifty moves' });
    if (game.moves.length >= maxPlies) return done({ result: '1/2-1/2', reason: 'move limit' });
    if (adjudication) {
      const verdict = await adjudicate(chess, scores, adjudication);
      if (verdict) return done(verdict);
    }
    const side = chess.turn();
    const player = players[side];
    const start = performance.now();
    let answer;
    try {
      answer = await player.play(game, clocks, own[side], side);
    } catch (e) {
      if (e instanceof Fault) return done({ result: loss(side), fault: e.kind, by: names[side], reason: e.message });
      throw e;
    }
    const used = Math.round(performance.now() - start);
    if (!own[side].nodes) {
      clocks[side] -= used;
      if (clocks[side] < -margins[side])
        return done({ result: loss(side), fault: 'time', by: names[side],
                      reason: `${names[side]} lost on time (${-clocks[side]} ms over) with ${answer.move}` });
      clocks[side] = Math.max(clocks[side], 0) + own[side].inc;
    }
    const made = applyMove(chess, answer.move);
    if (!made)
      return done({ result: loss(side), fault: 'illegal', by: names[side],
                    reason: `${names[side]} played illegal move ${answer.move} in ${chess.fen()}` });
    game.moves.push(moveToUci(made));
    san.push(made.san);
    times.push(used);
    scores.push(answer.score === null || answer.score === undefined ? null : side === 'w' ? answer.score : -answer.score);
    player.startPonder(game, answer, clocks, own[side], isLegal);
  }
}

// The game as PGN text: headers (an object, in order), the moves with their
// numbers (each engine move followed by the time it took, {[%emt 0.123]},
// when times are given), lines of at most 80 characters.
export function pgnText(headers, fen, san, result, comment, times) {
  const tags = { ...headers, Result: result };
  if (fen) Object.assign(tags, { SetUp: '1', FEN: fen });
  let text = '';
  for (const [k, v] of Object.entries(tags)) text += `[${k} "${String(v).replace(/["\\]/g, '')}"]\n`;
  const parts = fen ? fen.split(' ') : ['', 'w', '', '', '', '1'];
  let number = Number(parts[5]) || 1;
  let white = parts[1] !== 'b';
  const tokens = [];
  san.forEach((m, i) => {
    if (white) tokens.push(`${number}.`);
    else if (i === 0) tokens.push(`${number}...`);
    tokens.push(m);
    if (times && times[i] !== null && times[i] !== undefined) tokens.push(`{[%emt ${(times[i] / 1000).toFixed(3)}]}`);
    if (!white) number++;
    white = !white;
  });
  if (comment) tokens.push(`{${comment.replace(/[{}]/g, '')}}`);
  tokens.push(result);
  let line = '';
  const lines = [];
  for (const t of tokens) {
    if (line && line.length + 1 + t.length > 80) {
      lines.push(line);
      line = t;
    } else line = line ? `${line} ${t}` : t;
  }
  lines.push(line);
  return `${text}\n${lines.join('\n')}\n\n`;
}
