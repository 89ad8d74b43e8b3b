#!/usr/bin/env bash
# 2 threads against 1 thread in games, in YBWC and in Lazy SMP mode: the
# same program on both sides, no pondering (so the two never search at the
# same time), the openings of the game tests with each side playing both
# colours, every move checked by chess.js. Prints the score and the Elo
# difference of the 2-thread side with its 95 % interval.
#   scripts/play-threads.sh [GAMES] [TC] [PROGRAM]     (default: 32, 5+0.05, build/velmor-bmi2)
set -uo pipefail
cd "$(dirname "$0")/.."
games=${1:-32}
tc=${2:-5+0.05}
exe=${3:-build/velmor-bmi2}
for mode in ybwc lazy; do
  echo "== 2 threads ($mode) against 1 thread, $games games at $tc"
  node tests/e2e/games/play.mjs --e1 "$exe" --o1 "Threads=2;SMPMode=$mode" --e2 "$exe" --o2 "Threads=1" \
    --games "$games" --tc "$tc" | tail -n 3
done
