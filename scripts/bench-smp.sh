#!/usr/bin/env bash
# Parallel search speed: time to a fixed depth for any thread counts, in YBWC
# and in Lazy SMP mode, over the 24 benchmark positions (each searched alone
# with a fresh table). One thread searches the same tree in both modes, so it
# runs once per position and round. Prints, per position, the time of every
# thread count and mode; then per mode and thread count the total time, the
# speed-up over one thread, the search overhead (nodes over one thread's
# nodes), the slowest position, and for YBWC the split figures from the debug
# log (splits, late joins, helpers busy, masters waiting). Each run is
# repeated ROUNDS times and the shortest time kept; the rounds go round the
# positions, so a disturbance hits one run of a position, not all of one
# setting.
# With --load a competing busy process keeps one core occupied for the whole
# run.
#   scripts/bench-smp.sh [--load] [--threads "1 2 4 8"] [DEPTH] [PROGRAM] [ROUNDS] [MODES]
#   (defaults: threads "1 2", depth 13, build/velmor-bmi2, 1 round, "ybwc lazy")
# The mode "stockfish" runs Stockfish's own benchmark on the same positions
# and thread counts (BENCH_SMP_STOCKFISH names the program; default
# stockfish), for its speed-ups beside Velmor's.
# BENCH_SMP_SETTINGS adds lines to the settings file of every run, e.g.
#   BENCH_SMP_SETTINGS=$'MinSplitDepth=6\n' scripts/bench-smp.sh 17
# BENCH_SMP_PROGRAM_<mode> runs a mode with another program (the same
# position list), e.g. a reference build beside the candidate.
set -euo pipefail
cd "$(dirname "$0")/.."
load=0
counts="1 2"
while [ $# -gt 0 ]; do
  case "$1" in
    --load) load=1; shift ;;
    --threads) counts=$2; shift 2 ;;
    *) break ;;
  esac
done
depth=${1:-13}
exe=$(realpath "${2:-build/velmor-bmi2}")
rounds=${3:-1}
modes=${4:-ybwc lazy}
read -r -a threadlist <<<"$counts"
read -r -a modelist <<<"$modes"
for t in "${threadlist[@]}"; do
  [[ "$t" =~ ^[0-9]+$ ]] && [ "$t" -ge 1 ] || { echo "bad thread count: $t" >&2; exit 2; }
done
[[ "$depth" =~ ^[0-9]+$ ]] || { echo "bad depth: $depth" >&2; exit 2; }
[ -x "$exe" ] || { echo "no program: $exe" >&2; exit 2; }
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
  if [ "$3" = stockfish ]; then
    # Stockfish's own benchmark of the position at the same depth (its depth
    # is its own: compare speed-ups, not times).
    local fields
    read -r -a fields <<<"${positions[$1]}"
    printf '%s\n' "${fields[*]:0:4} 0 1" >"$dir/sf.epd"
    "${BENCH_SMP_STOCKFISH:-stockfish}" bench 64 "$2" "$depth" "$dir/sf.epd" depth 2>&1 |
      awk -F: '/^Total time/{t = $2 / 1000} /^Nodes searched/{n = $2} END {gsub(/ /, "", n); printf "%.3f %s\n", t, n}'
    return
  fi
  printf '%s\n' "${positions[$1]}" >"$dir/one.epd"
  printf "SMPMode=%s\nLogLevel=15\n%s" "$3" "${BENCH_SMP_SETTINGS:-}" >"$dir/velmor.ini"
  local program=$exe var="BENCH_SMP_PROGRAM_$3"
  [ -n "${!var:-}" ] && program=$(realpath "${!var}")
  rm -f "$dir/logfile.txt"
  local out
  out=$(cd "$dir" && "$program" -benchmark 64 "$2" depth "$depth" one.epd)
  echo "$(echo "$out" | awk '/^Time :/{print $3}') $(echo "$out" | awk -F' : ' '/^Nodes :/{gsub(/ /,"",$2); print $2}')"
}

# The runs of one position and round: one thread once (the two modes of
# Velmor search the same tree with one thread; Stockfish, mode "stockfish",
# runs its own), then every other count in every mode.
runs=("1:ybwc")
for mode in "${modelist[@]}"; do [ "$mode" = stockfish ] && runs+=("1:stockfish"); done
for t in "${threadlist[@]}"; do
  [ "$t" -eq 1 ] && continue
  for mode in "${modelist[@]}"; do runs+=("$t:$mode"); done
done

echo "depth $depth, $exe, $rounds round(s), threads ${threadlist[*]}$([ $load -eq 1 ] && echo ", one core kept busy")"
declare -A best splits
header=$(printf "%-4s %7s" pos "1T")
for what in "${runs[@]:1}"; do header+=$(printf " %12s" "${what%%:*}T ${what#*:}"); done
echo
echo "$header"
for ((p = 0; p < 24; p++)); do
  for ((r = 0; r < rounds; r++)); do
    for what in "${runs[@]}"; do
      read -r s n < <(run $p "${what%%:*}" "${what#*:}")
      key=$p:$what
      if [ -z "${best[$key]:-}" ] || awk "BEGIN{exit !($s < ${best[$key]%% *})}"; then
        best[$key]="$s $n"
        splits[$key]=$(grep -o "ybwc : .*" "$dir/logfile.txt" 2>/dev/null | tail -1 || true)
      fi
    done
  done
  line=$(printf "%-4s %7s" $((p + 1)) "${best[$p:1:ybwc]%% *}")
  for what in "${runs[@]:1}"; do line+=$(printf " %12s" "${best[$p:$what]%% *}"); done
  echo "$line"
done

echo
printf "%-9s %7s %9s %8s %9s\n" mode threads "time s" speedup "nodes"
for mode in "${modelist[@]}"; do
  one=ybwc
  [ "$mode" = stockfish ] && one=stockfish
  total1=0 nodes1=0
  for ((p = 0; p < 24; p++)); do
    read -r t1 n1 <<<"${best[$p:1:$one]}"
    total1=$(awk "BEGIN{print $total1 + $t1}")
    nodes1=$((nodes1 + n1))
  done
  printf "%-9s %7d %9.2f %7sx %8sx\n" "$mode" 1 "$total1" "1.00" "1.00"
  for t in "${threadlist[@]}"; do
    [ "$t" -eq 1 ] && continue
    total=0 nodes=0 worst=99 worstpos=0
    : >"$dir/splits.txt"
    for ((p = 0; p < 24; p++)); do
      read -r t1 n1 <<<"${best[$p:1:$one]}"
      read -r tt nn <<<"${best[$p:$t:$mode]}"
      total=$(awk "BEGIN{print $total + $tt}")
      nodes=$((nodes + nn))
      ratio=$(awk "BEGIN{printf \"%.2f\", ($t1 + 0.005) / ($tt + 0.005)}")
      if awk "BEGIN{exit !($ratio < $worst)}"; then worst=$ratio worstpos=$((p + 1)); fi
      [ -n "${splits[$p:$t:$mode]:-}" ] && echo "${splits[$p:$t:$mode]}" >>"$dir/splits.txt"
    done
    printf "%-9s %7d %9.2f %7sx %8sx   slowest: position %d at %sx\n" "$mode" "$t" "$total" \
      "$(awk "BEGIN{printf \"%.2f\", $total1 / $total}")" "$(awk "BEGIN{printf \"%.2f\", $nodes / $nodes1}")" \
      "$worstpos" "$worst"
    if [ -s "$dir/splits.txt" ]; then
      # "ybwc : S splits, J joined (L late), helpers busy B %, masters waited W ms of T ms"
      awk '{gsub(/[(),%]/, " ")
            for (i = 2; i <= NF; i++) {
              if ($i == "splits") s += $(i - 1); else if ($i == "joined") j += $(i - 1)
              else if ($i == "late") l += $(i - 1); else if ($i == "busy") b += $(i + 1)
              else if ($i == "waited") w += $(i + 1); else if ($i == "of") t += $(i + 1)
            }
            n++}
        END {printf "              splits %d, joined %d (%d late), helpers busy %.0f %%, masters waited %.1f %% of the time\n",
             s, j, l, b / n, 100 * w / (t * '"$t"')}' "$dir/splits.txt"
    fi
  done
done
