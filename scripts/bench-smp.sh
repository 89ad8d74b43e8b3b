#!/usr/bin/env bash
# Parallel search speed: time to a fixed depth with 1 and 2 threads, in YBWC
# and in Lazy SMP mode, position by position over the 24 benchmark positions
# (each searched alone with a fresh table). One thread searches the same
# tree in both modes, so it runs once per position and round; then each mode
# with 2 threads, side by side. Prints per position and mode the two times,
# their ratio and the 2-thread search overhead (nodes with 2 threads over
# nodes with 1), then the totals, the slowest position and, for YBWC, the
# split figures from the debug log (splits, helpers busy, masters waiting).
# With --load a competing busy process keeps one core occupied for the whole
# run. Each run is repeated ROUNDS times and the shortest time kept.
#   scripts/bench-smp.sh [--load] [DEPTH] [PROGRAM] [ROUNDS] [MODES]
#   (defaults: 13, build/velmor-bmi2, 1, "ybwc lazy")
# BENCH_SMP_SETTINGS adds lines to the settings file of every run, e.g.
#   BENCH_SMP_SETTINGS=$'MinSplitDepth=6\n' scripts/bench-smp.sh 17
set -euo pipefail
cd "$(dirname "$0")/.."
load=0
if [ "${1:-}" = --load ]; then
  load=1
  shift
fi
depth=${1:-13}
exe=$(realpath "${2:-build/velmor-bmi2}")
rounds=${3:-1}
modes=${4:-ybwc lazy}
dir=$(mktemp -d)
busy=""
cleanup() {
  [ -n "$busy" ] && kill "$busy" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
if [ $load -eq 1 ]; then
  (while :; do :; done) &
  busy=$!
fi

# The benchmark's own positions, read from its source.
mapfile -t positions < <(grep -oE '^    "[^"]+ b [^"]*"' src/app/benchmark.cpp | sed -E 's/^    "(.*)",?$/\1/; s/"$//')
[ ${#positions[@]} -eq 24 ] || { echo "found ${#positions[@]} benchmark positions, not 24" >&2; exit 2; }

# Runs position $1 with $2 threads in mode $3; prints "seconds nodes".
run() {
  printf '%s\n' "${positions[$1]}" >"$dir/one.epd"
  printf "SMPMode=%s\nLogLevel=15\n%s" "$3" "${BENCH_SMP_SETTINGS:-}" >"$dir/velmor.ini"
  local out
  out=$(cd "$dir" && "$exe" -benchmark 64 "$2" depth "$depth" one.epd)
  echo "$(echo "$out" | awk '/^Time :/{print $3}') $(echo "$out" | awk -F' : ' '/^Nodes :/{gsub(/ /,"",$2); print $2}')"
}

echo "depth $depth, $exe, $rounds round(s)$([ $load -eq 1 ] && echo ", one core kept busy")"
read -r -a modelist <<<"$modes"
declare -A best
header=$(printf "%-4s %9s" pos "1T s")
for mode in "${modelist[@]}"; do header+=$(printf " | %-5s %7s %8s %6s" "$mode" "2T s" speedup nodes); done
echo
echo "$header"
rm -f "$dir"/splits-*.txt
for ((p = 0; p < 24; p++)); do
  for ((r = 0; r < rounds; r++)); do
    for what in 1:ybwc $(printf "2:%s " "${modelist[@]}"); do
      read -r s n < <(run $p "${what%%:*}" "${what#*:}")
      key=$p:$what
      [ "${what%%:*}" = 2 ] && grep -o "ybwc : .*" "$dir/logfile.txt" >>"$dir/splits-${what#*:}.txt" 2>/dev/null || true
      if [ -z "${best[$key]:-}" ] || awk "BEGIN{exit !($s < ${best[$key]%% *})}"; then best[$key]="$s $n"; fi
    done
  done
  read -r t1 n1 <<<"${best[$p:1:ybwc]}"
  line=$(printf "%-4s %9s" $((p + 1)) "$t1")
  for mode in "${modelist[@]}"; do
    read -r t2 n2 <<<"${best[$p:2:$mode]}"
    line+=$(printf " | %-5s %7s %7sx %5.2fx" "" "$t2" "$(awk "BEGIN{printf \"%.2f\", ($t1 + 0.005) / ($t2 + 0.005)}")" \
      "$(awk "BEGIN{print $n2 / $n1}")")
  done
  echo "$line"
done

echo
printf "%-5s %9s %9s %8s %9s\n" mode "1T s" "2T s" speedup "nodes 2T"
for mode in "${modelist[@]}"; do
  total1=0 total2=0 nodes1=0 nodes2=0 worst=99 worstpos=0
  for ((p = 0; p < 24; p++)); do
    read -r t1 n1 <<<"${best[$p:1:ybwc]}"
    read -r t2 n2 <<<"${best[$p:2:$mode]}"
    total1=$(awk "BEGIN{print $total1 + $t1}")
    total2=$(awk "BEGIN{print $total2 + $t2}")
    nodes1=$((nodes1 + n1))
    nodes2=$((nodes2 + n2))
    ratio=$(awk "BEGIN{printf \"%.2f\", ($t1 + 0.005) / ($t2 + 0.005)}")
    if awk "BEGIN{exit !($ratio < $worst)}"; then worst=$ratio worstpos=$((p + 1)); fi
  done
  printf "%-5s %9.2f %9.2f %7sx %8.2fx   slowest: position %d at %sx\n" "$mode" "$total1" "$total2" \
    "$(awk "BEGIN{printf \"%.2f\", $total1 / $total2}")" "$(awk "BEGIN{print $nodes2 / $nodes1}")" "$worstpos" "$worst"
  if [ -s "$dir/splits-$mode.txt" ]; then
    awk '{s += $3; j += $5; b += $9; w += $13; t += $16; n++}
      END {printf "      splits %d, joined %d (%.0f per s), helpers busy %.0f %%, masters waited %.1f %% of the time\n",
           s, j, j / (t / 1000), b / n, 100 * w / t}' "$dir/splits-$mode.txt"
  fi
done
