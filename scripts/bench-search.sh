#!/usr/bin/env bash
# Search speed with one thread: the default benchmark (24 positions, depth
# 12, 256 MB table) run by each of the three programs.
#   scripts/bench-search.sh [DEPTH]
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-12}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf "LogLevel=0\n" > "$dir/velmor.ini"
printf "%-14s %10s %14s %14s\n" program seconds nodes nodes/s
for v in bmi2 popcnt x64; do
  exe=$(realpath "build/velmor-$v")
  out=$(cd "$dir" && "$exe" -benchmark 256 1 depth "$depth")
  secs=$(echo "$out" | awk '/^Time :/{print $3}')
  nodes=$(echo "$out" | awk -F' : ' '/^Nodes :/{gsub(/ /,"",$2); print $2}')
  speed=$(echo "$out" | awk -F' : ' '/^Average speed :/{sub(/ nodes\/s/,"",$2); gsub(/ /,"",$2); print $2}')
  printf "%-14s %10s %14s %14s\n" "velmor-$v" "$secs" "$nodes" "$speed"
done
