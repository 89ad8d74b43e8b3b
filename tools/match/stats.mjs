// Match statistics: Elo from a score, the pentanomial counts of game pairs,
// an Elo estimate with its 95 % interval, and the log-likelihood ratio of a
// sequential probability ratio test (SPRT).
//
// Elo here is logistic Elo: a score fraction s corresponds to
// -400 log10(1/s - 1). Games are played in pairs from the same opening with
// colours swapped; the pair, not the game, is the independent trial, which
// removes the part of the spread that comes from the openings. A pair scores
// 0, 1/2, 1, 3/2 or 2 points: the pentanomial counts are the number of pairs
// with each total, [LL, LD, DD+WL, WD, WW].

export const PAIR_SCORES = [0, 0.25, 0.5, 0.75, 1]; // score fraction of each pentanomial class

export function eloFromScore(s) {
  if (s <= 0) return -Infinity;
  if (s >= 1) return Infinity;
  return -400 * Math.log10(1 / s - 1);
}

export function scoreFromElo(elo) {
  return 1 / (1 + 10 ** (-elo / 400));
}

// The pentanomial class (0..4) of a pair of game results, each 1, 0.5 or 0
// for the same engine.
export function pairClass(first, second) {
  return Math.round(2 * (first + second));
}

export function pentanomial(pairs) {
  const counts = [0, 0, 0, 0, 0];
  for (const [a, b] of pairs) counts[pairClass(a, b)]++;
  return counts;
}

// Mean score fraction and its variance per pair.
export function pairMoments(counts) {
  const n = counts.reduce((x, y) => x + y, 0);
  if (n === 0) return { n, mean: 0.5, variance: 0 };
  let mean = 0;
  for (let i = 0; i < 5; i++) mean += (counts[i] / n) * PAIR_SCORES[i];
  let variance = 0;
  for (let i = 0; i < 5; i++) variance += (counts[i] / n) * (PAIR_SCORES[i] - mean) ** 2;
  return { n, mean, variance };
}

// Elo with the half width of its 95 % interval (the interval of the mean
// pair score, mapped to Elo; half of the mapped width).
export function eloEstimate(counts) {
  const { n, mean, variance } = pairMoments(counts);
  const elo = eloFromScore(mean);
  if (n < 2) return { elo, margin: Infinity, low: -Infinity, high: Infinity };
  const half = 1.959964 * Math.sqrt(variance / n);
  const low = eloFromScore(mean - half);
  const high = eloFromScore(mean + half);
  return { elo, margin: (high - low) / 2, low, high };
}

// The SPRT bounds on the log-likelihood ratio for error rates alpha (false
// pass) and beta (false rejection).
export function sprtBounds(alpha = 0.05, beta = 0.05) {
  return { lower: Math.log(beta / (1 - alpha)), upper: Math.log((1 - beta) / alpha) };
}

// Among the distributions over the five pair scores whose mean is s, the
// one most likely to have produced the observed frequencies p has the form
// p_i / (1 + x (a_i - s)); x is the root of sum p_i (a_i - s) / (1 + x (a_i - s)),
// a decreasing function of x between the poles, found by bisection.
function mostLikelyWithMean(p, s) {
  const present = PAIR_SCORES.filter((_, i) => p[i] > 0);
  const lo = -1 / (Math.max(...present) - s);
  const hi = 1 / (s - Math.min(...present));
  const f = (x) => p.reduce((sum, pi, i) => sum + (pi * (PAIR_SCORES[i] - s)) / (1 + x * (PAIR_SCORES[i] - s)), 0);
  let a = lo, b = hi;
  for (let k = 0; k < 200; k++) {
    const m = (a + b) / 2;
    if (f(m) > 0) a = m;
    else b = m;
  }
  const x = (a + b) / 2;
  return p.map((pi, i) => pi / (1 + x * (PAIR_SCORES[i] - s)));
}

// Log-likelihood ratio of "the Elo difference is elo1" against "it is
// elo0" for the pentanomial counts (a generalised SPRT: each hypothesis is
// represented by the most likely distribution with its mean score). Every
// class gets a small prior count so that empty classes and tiny samples stay
// finite.
export function logLikelihoodRatio(counts, elo0, elo1) {
  const n = counts.reduce((x, y) => x + y, 0);
  if (n === 0) return 0;
  const prior = 1e-3;
  const total = n + 5 * prior;
  const p = counts.map((c) => (c + prior) / total);
  const q0 = mostLikelyWithMean(p, scoreFromElo(elo0));
  const q1 = mostLikelyWithMean(p, scoreFromElo(elo1));
  let llr = 0;
  for (let i = 0; i < 5; i++) llr += p[i] * Math.log(q1[i] / q0[i]);
  return n * llr;
}

// The usual closed-form approximation of the same ratio, for comparison.
export function logLikelihoodRatioApprox(counts, elo0, elo1) {
  const { n, mean, variance } = pairMoments(counts);
  if (n === 0 || variance === 0) return 0;
  const s0 = scoreFromElo(elo0);
  const s1 = scoreFromElo(elo1);
  return (n * (s1 - s0) * (2 * mean - s0 - s1)) / (2 * variance);
}

// Why the pairs give no Elo interval yet ('' when they give one): none
// played, a score of 0 or 100 % (the estimate itself infinite), or a
// single pair (no spread to measure).
export function noIntervalReason(counts) {
  const { n, mean } = pairMoments(counts);
  if (n === 0) return 'no game pair played';
  if (mean >= 1 || mean <= 0) return `a score of ${mean >= 1 ? 100 : 0} % after ${2 * n} games`;
  if (n < 2) return 'one game pair';
  return '';
}

// The Elo estimate of the pairs as the reports write it: "+12.3 ± 20.1"
// (style 'margin') or "+12.3 [-5.0, +30.1]" (style 'interval', and where
// one end is infinite); "+190.8, no interval yet (one game pair)" or "no
// interval yet (a score of 100 % after 6 games)" where there is none.
export function eloText(counts, style = 'margin') {
  const { elo, margin, low, high } = eloEstimate(counts);
  const reason = noIntervalReason(counts);
  const played = counts.some((c) => c > 0);
  if (reason) return played && Number.isFinite(elo) ? `${formatElo(elo)}, no interval yet (${reason})` : `no interval yet (${reason})`;
  if (style === 'margin' && Number.isFinite(margin)) return `${formatElo(elo)} ± ${formatMargin(margin)}`;
  return `${formatElo(elo)} [${formatElo(low)}, ${formatElo(high)}]`;
}

// Signed number with one decimal ("+5.6", "-0.3", "inf").
export function formatElo(e) {
  if (!Number.isFinite(e)) return e > 0 ? '+inf' : '-inf';
  return `${e >= 0 ? '+' : ''}${e.toFixed(1)}`;
}

export function formatMargin(m) {
  return Number.isFinite(m) ? m.toFixed(1) : 'inf';
}
