#!/usr/bin/env bash
# The whole speed picture of the plain and the profile-guided build of this
# processor's program, measured side by side: perft 6 nodes/s, benchmark
# nodes/s (and its signature), evaluations/s, tablebase probes/s, and the
# time to a fixed depth over the benchmark positions with 1 and 2 threads in
# both parallel modes. Each measure runs on both builds one after the other,
# ROUNDS times, and the best time of each is kept (a shared machine only ever
# makes a run slower). Run it with nothing else busy.
#   scripts/bench-speed.sh [DEPTH] [ROUNDS]      (default: depth 13, 1 round)
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-13}
rounds=${2:-1}

variant=x64
if grep -qw bmi2 /proc/cpuinfo; then
  variant=bmi2
elif grep -qw popcnt /proc/cpuinfo; then
  variant=popcnt
fi
cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF >/dev/null
cmake --build build-plain -j"$(nproc)" --target "velmor-$variant" eval_bench tb_bench >/dev/null
scripts/build-pgo.sh build-pgo "$variant" 2>/dev/null
cmake --build build-pgo -j"$(nproc)" --target eval_bench tb_bench >/dev/null
builds=(build-plain build-pgo)
names=(plain profiled)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The smallest of several numbers, the largest of several speeds.
smallest() { tr ' ' '\n' | grep -v '^$' | sort -g | head -1; }
largest() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }

declare -A perft bench signature evals probes
for ((r = 0; r < rounds; r++)); do
  for i in 0 1; do
    exe=$(realpath "${builds[$i]}/velmor-$variant")
    out=$("$exe" -perft 6)
    perft[$i]+=" $(echo "$out" | awk -F'= ' '/^Speed/{gsub(/ /,"",$2); print $2}')"
    out=$(cd "$work" && "$exe" bench | tail -1)
    bench[$i]+=" $(echo "$out" | awk '{print $3}')"
    signature[$i]=$(echo "$out" | awk '{print $1}')
    out=$("${builds[$i]}/bench/eval_bench" 2>&1)
    evals[$i]+=" $(echo "$out" | awk '/^with pawn-table hits:/{print $4}')"
    out=$("${builds[$i]}/bench/tb_bench" 2>&1 || true)
    probes[$i]+=" $(echo "$out" | awk -F': *' '/WDL probes per s/{print $2}')"
  done
done

printf "\n%-28s %16s %16s %8s\n" "$variant program" plain profiled gain
row() {
  local label=$1 a=$2 b=$3
  if [ -n "$a" ] && [ -n "$b" ]; then
    printf "%-28s %16s %16s %8s\n" "$label" "$a" "$b" "$(echo "$a $b" | awk '{printf "%+.1f%%", ($2 / $1 - 1) * 100}')"
  else
    printf "%-28s %16s %16s\n" "$label" "${a:--}" "${b:--}"
  fi
}
row "perft 6 nodes/s" "$(echo "${perft[0]}" | largest)" "$(echo "${perft[1]}" | largest)"
row "benchmark nodes/s" "$(echo "${bench[0]}" | largest)" "$(echo "${bench[1]}" | largest)"
printf "%-28s %16s %16s\n" "bench signature" "${signature[0]}" "${signature[1]}"
row "evaluations/s" "$(echo "${evals[0]}" | largest)" "$(echo "${evals[1]}" | largest)"
row "tablebase probes/s" "$(echo "${probes[0]}" | largest)" "$(echo "${probes[1]}" | largest)"

# Time to depth, 1 and 2 threads, both modes, both builds.
printf "\n%-10s %-6s %12s %12s %9s\n" build mode "1 thread s" "2 threads s" speedup
for i in 0 1; do
  exe=$(realpath "${builds[$i]}/velmor-$variant")
  for mode in ybwc lazy; do
    printf "SMPMode=%s\nLogLevel=0\n" "$mode" >"$work/velmor.ini"
    declare -a secs=("" "")
    for ((r = 0; r < rounds; r++)); do
      for threads in 1 2; do
        out=$(cd "$work" && "$exe" -benchmark 64 "$threads" depth "$depth")
        secs[$((threads - 1))]+=" $(echo "$out" | awk '/^Time :/{print $3}')"
      done
    done
    one=$(echo "${secs[0]}" | smallest)
    two=$(echo "${secs[1]}" | smallest)
    printf "%-10s %-6s %12s %12s %9s\n" "${names[$i]}" "$mode" "$one" "$two" \
      "$(echo "$one $two" | awk '{printf "%.2fx", $1 / $2}')"
  done
done
