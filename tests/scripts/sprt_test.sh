#!/usr/bin/env bash
# The match scripts with real engines: a short SPRT between two copies of
# the engine at a node count (result line, pentanomial counts, PGN), a
# gauntlet against a copy given as a peer, and bad input answered with a
# clear error and status 2.
#   sprt_test.sh ENGINE
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
engine=$1
[ -d "$root/tools/match/node_modules/chess.js" ] || { echo "SKIP: chess.js is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

timeout 300 "$root/scripts/sprt.sh" --nodes 3000 --games 6 --seed 11 --concurrency 2 --pgn "$tmp/games.pgn" \
  --new-option Hash=8 --base-option Hash=4 "$engine" "$engine" >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
[ $status -eq 0 ] || fail "sprt.sh exited with $status"
line=$(grep '^games ' "$tmp/out") || fail "no result line"
[[ $line =~ ^games\ 6\ \(W\ ([0-9]+)\ L\ ([0-9]+)\ D\ ([0-9]+)\)\ pentanomial\ \[([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+)\]\ Elo\ ([-+][0-9.]+\ ±\ [0-9.]+|[-+][0-9.]+\ \[[-+][0-9.inf]+,\ [-+][0-9.inf]+\]|([-+][0-9.]+,\ )?no\ interval\ yet\ \([^\)]*\))\ LLR\ -?[0-9.]+\ \[-2.94,\ 2.94\]$ ]] ||
  fail "result line not as expected: $line"
r=("${BASH_REMATCH[@]}")
[ $((r[1] + r[2] + r[3])) -eq 6 ] || fail "W + L + D is not 6"
[ $((r[4] + r[5] + r[6] + r[7] + r[8])) -eq 3 ] || fail "the pentanomial counts are not 3 pairs"
# A game pair counts twice its points in halves: the totals must agree.
[ $((2 * r[1] + r[3])) -eq $((r[5] + 2 * r[6] + 3 * r[7] + 4 * r[8])) ] || fail "W/D totals disagree with the pairs"
grep -qx 'SPRT: no decision after 6 games' "$tmp/out" || fail "no decision line"
grep -qx 'faults: illegal moves 0, time losses 0, crashes 0, hangs 0' "$tmp/out" || fail "faults in a self match"
[ "$(grep -c '^\[Result "\(1-0\|0-1\|1/2-1/2\)"\]' "$tmp/games.pgn")" -eq 6 ] || fail "the PGN does not hold 6 finished games"
grep -q '^\[White "new"\]' "$tmp/games.pgn" && grep -q '^\[White "base"\]' "$tmp/games.pgn" || fail "colours not swapped"

# Odds: the candidate at a node count against the base's clock; every
# clocked move carries its time, and the time-use table reads them.
timeout 300 "$root/scripts/sprt.sh" --tc 2+0.05 --new-nodes 3000 --games 2 --seed 3 --pgn "$tmp/odds.pgn" \
  "$engine" "$engine" >"$tmp/out" 2>&1 || { cat "$tmp/out"; fail "the odds match failed"; }
grep -qx '  new plays at 3000 nodes' "$tmp/out" || fail "the candidate's own limits are not announced"
grep -q '^\[TimeControl "?"\]' "$tmp/odds.pgn" || fail "mixed limits are not marked in the PGN"
grep -q '{\[%emt [0-9.]*\]}' "$tmp/odds.pgn" || fail "no move times in the PGN"
node "$root/tools/match/time-use.mjs" "$tmp/odds.pgn" >"$tmp/use" || fail "time-use.mjs failed"
grep -qE '^base +[0-9]+ ms' "$tmp/use" || { cat "$tmp/use"; fail "no time-use row for the base"; }

timeout 300 "$root/scripts/gauntlet.sh" --nodes 3000 --games 2 --seed 5 --pgn "$tmp/gauntlet.pgn" \
  --peer "copy:uci:$engine" "$engine" >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
[ $status -eq 0 ] || fail "gauntlet.sh exited with $status"
# One pair gives no interval: the row says so (it read +inf [+inf, +inf]
# after a won pair).
grep -qE '^copy +2 +[0-9]+ +[0-9]+ +[0-9]+ +[0-9.]+ % +([-+][0-9.]+, )?no interval yet \((one game pair|a score of (0|100) % after 2 games)\) +-$' "$tmp/out" ||
  fail "no table row for the peer"
# The chart's title names the engines, not the path of the program.
grep -q ">Gauntlet: $(basename "$engine") against copy<" "$tmp/gauntlet-copy.svg" || fail "the chart's title names no engines"
! grep -q "$(dirname "$engine")" "$tmp/gauntlet-copy.svg" || fail "the chart's title holds the program's path"

# Bad input: a clear message, status 2.
expect_error() {
  local pattern=$1
  shift
  timeout 60 "$@" >"$tmp/out" 2>&1
  status=$?
  [ $status -eq 2 ] && grep -q "$pattern" "$tmp/out" || { cat "$tmp/out"; fail "$* gave status $status, not the error '$pattern'"; }
}
expect_error 'error: time control "abc" is not BASE+INC' "$root/scripts/sprt.sh" --tc abc "$engine" "$engine"
expect_error 'error: cannot read the openings file' "$root/scripts/sprt.sh" --openings "$tmp/none" "$engine" "$engine"
expect_error 'error: new (/nonexistent/engine) did not start' "$root/scripts/sprt.sh" --nodes 100 "$engine" /nonexistent/engine
expect_error 'error: new (.*) the engine has no option "NullMovePrunin"' "$root/scripts/sprt.sh" --nodes 100 \
  --new-option NullMovePrunin=false "$engine" "$engine"
expect_error 'error: --margin must be a number, not "abc"' "$root/scripts/sprt.sh" --margin abc "$engine" "$engine"
expect_error 'error: --elo1 must be greater than --elo0' "$root/scripts/sprt.sh" --elo0 5 --elo1 0 "$engine" "$engine"
expect_error 'error: unknown option --fast' "$root/scripts/sprt.sh" --fast "$engine" "$engine"
expect_error 'error: games at a node count (--nodes) need UCI engines' "$root/scripts/gauntlet.sh" --nodes 100 --peer "x:xboard:$engine" "$engine"
expect_error 'error: no-such-ref is not a revision of this repository' "$root/scripts/sprt.sh" --build no-such-ref . --games 2
expect_error 'error: --new-tc and --new-nodes exclude each other' "$root/scripts/sprt.sh" --new-tc 1+0 --new-nodes 10 \
  "$engine" "$engine"
echo "PASS"
