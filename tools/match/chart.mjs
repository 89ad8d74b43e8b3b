// Charts of a match as plain SVG, written by the match programs themselves:
// the Elo estimate with its 95 % interval by games played, and for an SPRT
// the log-likelihood ratio with its bounds below it.

import { writeFileSync } from 'node:fs';

import { eloEstimate, noIntervalReason } from './stats.mjs';

const WIDTH = 760;
const LEFT = 70, RIGHT = 20, TOP = 40, PANEL = 220, GAP = 50, BOTTOM = 40;

export function escapeXml(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Round ticks covering [low, high], about `count` of them; whole numbers
// only when `whole` (counts such as games played: no tick at half a game).
export function ticks(low, high, count, whole = false) {
  if (!(high > low)) {
    const unit = low === 0 ? 1 : Math.max(whole ? 1 : 0, 10 ** Math.floor(Math.log10(Math.abs(low))));
    return [low - unit, low, low + unit];
  }
  const raw = (high - low) / Math.max(1, count);
  const magnitude = 10 ** Math.floor(Math.log10(raw));
  const steps = (whole ? [1, 2, 5, 10] : [1, 2, 2.5, 5, 10]).map((m) => m * magnitude);
  const step = whole ? Math.max(1, steps.find((s) => s >= raw)) : steps.find((s) => s >= raw);
  const out = [];
  for (let t = Math.floor(low / step) * step; t <= high + step / 2; t += step) out.push(Math.abs(t) < step * 1e-9 ? 0 : t);
  if (out[out.length - 1] < high) out.push(out[out.length - 1] + step);
  return out;
}

// The title's lines: words that fit the chart's width at the title's
// size (about 8.5 pixels a character), a word too long for a line broken.
export const TITLE_CHARS = Math.floor((WIDTH - 20) / 8.5);
export function titleLines(title, width = TITLE_CHARS) {
  const lines = [];
  let line = '';
  for (let word of String(title).split(/\s+/).filter(Boolean)) {
    while (word.length > width) {
      if (line) lines.push(line);
      lines.push(word.slice(0, width));
      word = word.slice(width);
      line = '';
    }
    if (line && line.length + 1 + word.length > width) {
      lines.push(line);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  if (line || !lines.length) lines.push(line);
  return lines;
}
const TITLE_LINE = 18;

const fmt = (v) => (Math.round(v * 10) / 10).toString();
const label = (v) => Number(v.toPrecision(6)).toString();

// The runs of consecutive indices [first, last] at which ok(i) holds.
function runs(length, ok) {
  const out = [];
  for (let i = 0; i < length; i++) {
    if (!ok(i)) continue;
    if (out.length && out[out.length - 1][1] === i - 1) out[out.length - 1][1] = i;
    else out.push([i, i]);
  }
  return out;
}

// One panel: lines (and an optional band) over x, with its own y axis.
// `from`: the first point that sets the vertical range (the earliest ones,
// of very wide intervals, are drawn cut to it). A value that is not finite
// is a gap: a line or band is drawn only over runs of finite values.
// `note`: a line of text in the panel.
function panel({ top, title, xs, series, band, lines, xTicks, from = 0, note = '' }) {
  const all = [...series.flatMap((s) => s.ys.slice(from)), ...(band ? [...band.low.slice(from), ...band.high.slice(from)] : []),
    ...(lines || []).map((l) => l.y)].filter(Number.isFinite);
  const yTicks = ticks(all.length ? Math.min(...all) : 0, all.length ? Math.max(...all) : 1, 6);
  const [yLow, yHigh] = [yTicks[0], yTicks[yTicks.length - 1]];
  const inside = (v) => Math.max(yLow, Math.min(yHigh, v));
  const [x0, x1] = [xTicks[0], xTicks[xTicks.length - 1]];
  const [y0, y1] = [yTicks[0], yTicks[yTicks.length - 1]];
  const w = WIDTH - LEFT - RIGHT;
  const px = (x) => LEFT + ((x - x0) / (x1 - x0)) * w;
  const py = (y) => top + PANEL - ((inside(y) - y0) / (y1 - y0)) * PANEL;
  const out = [`<text x="${fmt(LEFT)}" y="${fmt(top - 8)}" font-size="13">${escapeXml(title)}</text>`];
  for (const t of xTicks)
    out.push(`<line x1="${fmt(px(t))}" y1="${fmt(top)}" x2="${fmt(px(t))}" y2="${fmt(top + PANEL)}" stroke="#e0e0e0"/>`,
             `<text x="${fmt(px(t))}" y="${fmt(top + PANEL + 15)}" text-anchor="middle">${label(t)}</text>`);
  for (const t of yTicks)
    out.push(`<line x1="${fmt(LEFT)}" y1="${fmt(py(t))}" x2="${fmt(LEFT + w)}" y2="${fmt(py(t))}" stroke="#e0e0e0"/>`,
             `<text x="${fmt(LEFT - 6)}" y="${fmt(py(t) + 4)}" text-anchor="end">${label(t)}</text>`);
  if (band) {
    const drawn = (i) => Number.isFinite(band.low[i]) && Number.isFinite(band.high[i]);
    for (const [first, last] of runs(xs.length, drawn)) {
      const at = xs.slice(first, last + 1).map((x, k) => [x, first + k]);
      const upper = at.map(([x, i]) => `${fmt(px(x))},${fmt(py(band.high[i]))}`);
      const lower = at.map(([x, i]) => `${fmt(px(x))},${fmt(py(band.low[i]))}`).reverse();
      out.push(`<polygon points="${[...upper, ...lower].join(' ')}" fill="${band.colour}" fill-opacity="0.25" stroke="none"/>`);
    }
  }
  for (const l of lines || [])
    out.push(`<line x1="${fmt(LEFT)}" y1="${fmt(py(l.y))}" x2="${fmt(LEFT + w)}" y2="${fmt(py(l.y))}" stroke="${l.colour}" stroke-dasharray="6 4"/>`,
             `<text x="${fmt(LEFT + w - 4)}" y="${fmt(py(l.y) - 4)}" text-anchor="end" fill="${l.colour}">${escapeXml(l.name)}</text>`);
  for (const s of series) {
    // A series without a finite point keeps its (empty) line.
    const parts = runs(xs.length, (i) => Number.isFinite(s.ys[i]));
    for (const [first, last] of parts.length ? parts : [[0, -1]]) {
      const points = [];
      for (let i = first; i <= last; i++) points.push(`${fmt(px(xs[i]))},${fmt(py(s.ys[i]))}`);
      out.push(`<polyline fill="none" stroke="${s.colour}" stroke-width="2" points="${points.join(' ')}"/>`);
    }
  }
  if (note)
    out.push(`<text x="${fmt(LEFT + w / 2)}" y="${fmt(top + PANEL / 2)}" text-anchor="middle" font-size="13" fill="#555">${escapeXml(note)}</text>`);
  out.push(`<rect x="${fmt(LEFT)}" y="${fmt(top)}" width="${fmt(w)}" height="${PANEL}" fill="none" stroke="black"/>`);
  return out;
}

// points: [{games, penta}] in the order played (the pentanomial counts after
// each finished pair). sprt: {llr: [..] for each point, lower, upper} or
// null. Returns the SVG document.
export function matchChart({ title, points, sprt }) {
  const xs = points.map((p) => p.games);
  const estimates = points.map((p) => eloEstimate(p.penta));
  // Where the pairs give no interval yet (a score of 0 or 100 %, a single
  // pair) neither the estimate nor a band is drawn: a gap, not a wedge
  // from nothing. An interval too wide to draw (the first pairs) is cut
  // to +-1000, and so is an end that is infinite (near 0 or 100 %, one end
  // is finite when the other is not).
  const cut = (v) => Math.max(-1000, Math.min(1000, v));
  const has = points.map((p) => !noIntervalReason(p.penta));
  const elo = estimates.map((e, i) => (has[i] ? cut(e.elo) : NaN));
  const end = (v) => (Number.isFinite(v) ? v : Math.sign(v) * 1000);
  const band = {
    low: estimates.map((e, i) => (has[i] ? cut(end(e.low)) : NaN)),
    high: estimates.map((e, i) => (has[i] ? cut(end(e.high)) : NaN)),
    colour: '#1f77b4',
  };
  const reason = noIntervalReason(points.length ? points[points.length - 1].penta : [0, 0, 0, 0, 0]);
  const note = reason ? `no interval yet: ${reason}` : '';
  const xTicks = ticks(0, Math.max(2, ...xs), 8, true);
  // The range of the Elo panel from the tenth of the games on (at least 40).
  const last = xs.length ? xs[xs.length - 1] : 0;
  const from = Math.max(0, Math.min(xs.length - 1, xs.findIndex((g) => g >= Math.max(40, last / 10))));
  const heading = titleLines(title);
  const head = TOP + 20 + TITLE_LINE * (heading.length - 1);
  const panels = [...panel({ top: head, title: 'Elo with its 95 % interval, by games played', xs, series: [{ ys: elo, colour: '#1f77b4' }], band, lines: [{ y: 0, name: '0', colour: '#555' }], xTicks, from, note })];
  let height = head + PANEL + BOTTOM;
  if (sprt) {
    const top = head + PANEL + GAP;
    panels.push(...panel({
      top, title: 'log-likelihood ratio (SPRT) and its bounds', xs, series: [{ ys: sprt.llr, colour: '#d62728' }],
      lines: [{ y: sprt.upper, name: `H1 ${sprt.upper.toFixed(2)}`, colour: '#2ca02c' }, { y: sprt.lower, name: `H0 ${sprt.lower.toFixed(2)}`, colour: '#d62728' }],
      xTicks,
    }));
    height = top + PANEL + BOTTOM;
  }
  return ['<?xml version="1.0" encoding="UTF-8"?>',
    `<svg xmlns="http://www.w3.org/2000/svg" width="${WIDTH}" height="${height}" viewBox="0 0 ${WIDTH} ${height}" font-family="sans-serif" font-size="11">`,
    '<rect width="100%" height="100%" fill="white"/>',
    ...heading.map((line, i) => `<text x="${WIDTH / 2}" y="${22 + TITLE_LINE * i}" text-anchor="middle" font-size="15">${escapeXml(line)}</text>`),
    ...panels, '</svg>', ''].join('\n');
}

// The chart's file beside a PGN file: the same name ending in .svg.
export function chartFileFor(pgn) {
  return pgn.replace(/\.pgn$/i, '') + '.svg';
}

// Records the points of a match as it goes and writes its chart now and
// then (every `every` pairs) and at the end.
export class MatchChart {
  constructor(file, title, sprt = null, every = 20) {
    Object.assign(this, { file, title, sprt, every, points: [], llr: [], pairs: -1 });
  }
  // After each game: a point when a pair has finished since the last.
  add(state, llr) {
    const pairs = state.penta.reduce((a, b) => a + b, 0);
    if (pairs === this.pairs) return;
    this.pairs = pairs;
    this.points.push({ games: 2 * pairs, penta: [...state.penta] });
    if (this.sprt) this.llr.push(llr);
    if (this.points.length % this.every === 0) this.write();
  }
  write() {
    if (!this.file) return;
    const sprt = this.sprt ? { ...this.sprt, llr: this.llr } : null;
    writeFileSync(this.file, matchChart({ title: this.title, points: this.points, sprt }));
  }
}
