#!/usr/bin/env bash
# Parallel search speed: time to reach a fixed depth over the 24 benchmark
# positions with 1 and 2 threads, in YBWC and in Lazy SMP mode, and the
# nodes per second of each run.
#   scripts/bench-smp.sh [DEPTH] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-13}
exe=$(realpath "${2:-build/velmor-bmi2}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf "%-6s %-8s %10s %14s %14s %9s\n" mode threads seconds nodes nodes/s speedup
for mode in ybwc lazy; do
  printf "SMPMode=%s\nLogLevel=0\n" "$mode" > "$dir/velmor.ini"
  base=""
  for threads in 1 2; do
    out=$(cd "$dir" && "$exe" -benchmark 64 "$threads" depth "$depth")
    secs=$(echo "$out" | awk '/^Time :/{print $3}')
    nodes=$(echo "$out" | awk -F' : ' '/^Nodes :/{gsub(/ /,"",$2); print $2}')
    speed=$(echo "$out" | awk -F' : ' '/^Average speed :/{sub(/ nodes\/s/,"",$2); gsub(/ /,"",$2); print $2}')
    [ -z "$base" ] && base=$secs
    printf "%-6s %-8s %10s %14s %14s %9s\n" "$mode" "$threads" "$secs" "$nodes" "$speed" \
      "$(echo "$base $secs" | awk '{printf "%.2fx", $1 / $2}')"
  done
done
