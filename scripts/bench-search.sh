#!/usr/bin/env bash
# Search speed with one thread: the default benchmark (24 positions, 256 MB
# table) run by each of the three programs. With several folders (each
# holding velmor-bmi2, velmor-popcnt and velmor-x64, for example a build
# before and after a change) the runs alternate between them, ROUNDS times,
# so that both are measured under the same load.
#   scripts/bench-search.sh [DEPTH [ROUNDS [FOLDER ...]]]   (defaults: 12, 1, build)
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-12}
rounds=${2:-1}
shift $(($# < 2 ? $# : 2))
[ $# -eq 0 ] && set -- build
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf "LogLevel=0\n" > "$dir/velmor.ini"
printf "%-28s %6s %10s %14s %14s\n" program round seconds nodes nodes/s
for round in $(seq "$rounds"); do
  for v in bmi2 popcnt x64; do
    for folder in "$@"; do
      exe=$(realpath "$folder/velmor-$v")
      out=$(cd "$dir" && "$exe" -benchmark 256 1 depth "$depth")
      secs=$(echo "$out" | awk '/^Time :/{print $3}')
      nodes=$(echo "$out" | awk -F' : ' '/^Nodes :/{gsub(/ /,"",$2); print $2}')
      speed=$(echo "$out" | awk -F' : ' '/^Average speed :/{sub(/ nodes\/s/,"",$2); gsub(/ /,"",$2); print $2}')
      printf "%-28s %6s %10s %14s %14s\n" "$folder/velmor-$v" "$round" "$secs" "$nodes" "$speed"
    done
  done
done
