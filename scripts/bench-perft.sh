#!/usr/bin/env bash
# Move-generator speed: perft 6 of the start position and perft 5 of the
# "kiwipete" position with each of the three programs, every leaf made and
# taken back. With several folders (each holding velmor-bmi2, velmor-popcnt
# and velmor-x64, for example a build before and after a change) the same
# runs alternate between them, so that both are measured under the same load.
# For scale, Debian's stockfish (when installed) runs the same perft 6; it
# counts the last ply in bulk without making those moves.
#   scripts/bench-perft.sh [FOLDER ...]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(build)
kiwipete="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
printf "%-28s %-22s %12s %10s %14s\n" program position nodes seconds nodes/s
for v in bmi2 popcnt x64; do
  for run in "start 6" "kiwipete 5"; do
    read -r position depth <<< "$run"
    for folder in "${folders[@]}"; do
      exe=$folder/velmor-$v
      [ -x "$exe" ] || { echo "missing $exe: run scripts/test.sh first" >&2; exit 2; }
      if [ "$position" = start ]; then
        out=$("$exe" -perft "$depth")
      else
        out=$("$exe" -perft "$depth" -fen "$kiwipete")
      fi
      nodes=$(echo "$out" | awk -F'= ' '/^Nodes/{gsub(/ /,"",$2); print $2}')
      time=$(echo "$out" | awk -F'= ' '/^Time/{print $2}')
      secs=$(echo "$time" | awk -F: '{printf "%.3f", $1*3600 + $2*60 + $3}')
      speed=$(echo "$out" | awk -F'= ' '/^Speed/{gsub(/ /,"",$2); print $2}')
      printf "%-28s %-22s %12s %10s %14s\n" "$folder/velmor-$v" "$position perft $depth" "$nodes" "$secs" "$speed"
    done
  done
done
sf=$(command -v stockfish || ls /usr/games/stockfish 2>/dev/null || true)
if [ -n "$sf" ]; then
  start=$(date +%s.%N)
  nodes=$(printf 'go perft 6\nquit\n' | "$sf" | awk '/^Nodes searched/{print $3}')
  end=$(date +%s.%N)
  secs=$(echo "$end $start" | awk '{printf "%.3f", $1 - $2}')
  printf "%-28s %-22s %12s %10s %14s\n" stockfish "start perft 6" "$nodes" "$secs" \
    "$(echo "$nodes $secs" | awk '{printf "%d", $1 / $2}')"
else
  echo "stockfish not installed (apt-get install stockfish) - no comparison"
fi
