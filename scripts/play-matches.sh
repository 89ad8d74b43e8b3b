#!/usr/bin/env bash
# Plays matches of this engine against the installed peer engines (Debian
# packages glaurung, toga2, stockfish held back by its Skill Level, fairymax,
# phalanx) at a fast time control, every move checked by chess.js.
#   scripts/play-matches.sh [GAMES_PER_PEER] [TC] [PROGRAM]
set -uo pipefail
cd "$(dirname "$0")/.."
games=${1:-6}
tc=${2:-10+0.1}
exe=${3:-build/velmor-bmi2}
play=tests/e2e/games/play.mjs
status=0
run() {
  echo "== $*"
  node "$play" "$@" || status=1
}
[ -x /usr/games/glaurung ] && run --e1 "$exe" --e2 /usr/games/glaurung --games "$games" --tc "$tc" --ponder1 --margin2 500
[ -x /usr/games/toga2 ] && run --e1 "$exe" --e2 /usr/games/toga2 --games "$games" --tc "$tc" --margin2 500
[ -x /usr/games/stockfish ] && run --e1 "$exe" --e2 /usr/games/stockfish --o2 "Skill Level=8" --games "$games" --tc "$tc" --ponder1
run --e1 "$exe" --e2 "$exe" --o2 "Threads=1" --games 2 --tc "$tc" --ponder1 --ponder2
exit $status
