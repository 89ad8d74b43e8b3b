#!/usr/bin/env bash
# Benchmark speed of two programs side by side: the benchmark (one thread)
# runs on each in turn, ROUNDS times, and the median and best nodes/s of
# each are printed with the gain of the second over the first. A shared
# machine's speed drifts from minute to minute, so only figures taken in
# one such run compare. Run it with nothing else busy.
#   scripts/compare-nps.sh [-r ROUNDS] [-H HASH_MB] [-d DEPTH] OLD [NEW]
# OLD and NEW are programs or git revisions (built with the root makefile
# into a scratch folder); NEW defaults to a build of the working tree.
# Without -H and -d the default benchmark ("bench") runs; with either, the
# benchmark at that hash size and depth (defaults 256 Mb, depth 12).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=9
hash=""
depth=""
while getopts "r:H:d:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    H) hash=$OPTARG ;;
    d) depth=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] [-H HASH_MB] [-d DEPTH] OLD [NEW]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [-r ROUNDS] [-H HASH_MB] [-d DEPTH] OLD [NEW]" >&2
  exit 2
fi

work=$(mktemp -d)
cleanup() {
  for tree in "$work"/tree-*; do
    [ -d "$tree" ] && git worktree remove --force "$tree" >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A program for each argument: an executable as it is, a revision built.
program() {
  local what=$1 name=$2
  if [ -x "$what" ] && [ -f "$what" ]; then
    realpath "$what"
  elif git rev-parse --verify --quiet "$what^{commit}" >/dev/null; then
    git worktree add --detach "$work/tree-$name" "$what" >/dev/null 2>&1
    make -C "$work/tree-$name" -j"$(nproc)" EXE="$work/$name" >/dev/null
    echo "$work/$name"
  else
    echo "$0: $what is neither a program nor a revision" >&2
    return 1
  fi
}
old=$(program "$1" old)
if [ $# -eq 2 ]; then
  new=$(program "$2" new)
else
  make -j"$(nproc)" EXE="$work/new" >/dev/null
  new="$work/new"
fi

# One benchmark: "signature nodes/s".
run() {
  if [ -z "$hash$depth" ]; then
    (cd "$work" && "$1" bench | tail -1 | awk '{print $1, $3}')
  else
    (cd "$work" && "$1" -benchmark "${hash:-256}" 1 depth "${depth:-12}" |
      awk -F': ' '/^Nodes/{gsub(/[^0-9]/,"",$2); n=$2} /^Average speed/{gsub(/[^0-9]/,"",$2); print n, $2}')
  fi
}

declare -a speeds_old speeds_new
for ((r = 0; r < rounds; r++)); do
  read -r sig_old s <<<"$(run "$old")"
  speeds_old+=("$s")
  read -r sig_new s <<<"$(run "$new")"
  speeds_new+=("$s")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
best() { printf '%s\n' "$@" | sort -n | tail -1; }
mo=$(median "${speeds_old[@]}"); mn=$(median "${speeds_new[@]}")
bo=$(best "${speeds_old[@]}"); bn=$(best "${speeds_new[@]}")
label="bench"
[ -n "$hash$depth" ] && label="-benchmark ${hash:-256} Mb, depth ${depth:-12}"
printf "%s, one thread, %d rounds each, nodes/s\n" "$label" "$rounds"
printf "%-8s %12s %12s %12s\n" "" old new gain
printf "%-8s %12s %12s %12s\n" median "$mo" "$mn" "$(awk -v a="$mo" -v b="$mn" 'BEGIN{printf "%+.1f%%", (b / a - 1) * 100}')"
printf "%-8s %12s %12s %12s\n" best "$bo" "$bn" "$(awk -v a="$bo" -v b="$bn" 'BEGIN{printf "%+.1f%%", (b / a - 1) * 100}')"
printf "%-8s %12s %12s\n" signature "$sig_old" "$sig_new"
[ "$sig_old" = "$sig_new" ] || echo "the signatures differ: the programs search different trees"
