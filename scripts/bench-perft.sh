#!/usr/bin/env bash
# Move-generator speed: perft 6 of the start position and perft 5 of the
# "kiwipete" position with each of the three programs, every leaf made and
# taken back. For scale, Debian's stockfish (when installed) runs the same
# perft 6; it counts the last ply in bulk without making those moves.
set -euo pipefail
cd "$(dirname "$0")/.."
kiwipete="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
printf "%-14s %-22s %12s %10s %14s\n" program position nodes seconds nodes/s
for v in bmi2 popcnt x64; do
  exe=build/velmor-$v
  [ -x "$exe" ] || { echo "missing $exe: run scripts/test.sh first" >&2; exit 2; }
  for run in "start 6" "kiwipete 5"; do
    set -- $run
    if [ "$1" = start ]; then out=$("$exe" -perft "$2"); else out=$("$exe" -perft "$2" -fen "$kiwipete"); fi
    nodes=$(echo "$out" | awk -F'= ' '/^Nodes/{gsub(/ /,"",$2); print $2}')
    time=$(echo "$out" | awk -F'= ' '/^Time/{print $2}')
    secs=$(echo "$time" | awk -F: '{printf "%.3f", $1*3600 + $2*60 + $3}')
    speed=$(echo "$out" | awk -F'= ' '/^Speed/{gsub(/ /,"",$2); print $2}')
    printf "%-14s %-22s %12s %10s %14s\n" "velmor-$v" "$1 perft $2" "$nodes" "$secs" "$speed"
  done
done
sf=$(command -v stockfish || ls /usr/games/stockfish 2>/dev/null || true)
if [ -n "$sf" ]; then
  start=$(date +%s.%N)
  nodes=$(printf 'go perft 6\nquit\n' | "$sf" | awk '/^Nodes searched/{print $3}')
  end=$(date +%s.%N)
  secs=$(echo "$end $start" | awk '{printf "%.3f", $1 - $2}')
  printf "%-14s %-22s %12s %10s %14s\n" stockfish "start perft 6" "$nodes" "$secs" \
    "$(echo "$nodes $secs" | awk '{printf "%d", $1 / $2}')"
else
  echo "stockfish not installed (apt-get install stockfish) - no comparison"
fi
