#!/usr/bin/env bash
# The "bench" command read the way OpenBench's workers read it: run with a
# 60-second limit, every line stripped of all but letters, digits and spaces,
# then the first "<n> nodes" (or "nodes <n>") and "<n> nps" (or "nps <n>").
# The worker reads from the last line up; reading from the first line down
# must give the same figures. The node count must be the bench signature and
# the speed positive.
#   openbench_test.sh ENGINE    the program as built
#   openbench_test.sh --make    first builds it the way the worker does,
#                               make -j EXE=..., into a temporary folder
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
signature=$(cat "$root/tests/data/bench-signature")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if [ "${1:-}" = "--make" ]; then
  command -v make >/dev/null || { echo "SKIP: make is not installed"; exit 77; }
  engine=$tmp/velmor
  start=$(date +%s)
  make -C "$root" -j"$(nproc)" EXE="$engine" OBJDIR="$tmp/objects" >"$tmp/make.log" 2>&1 ||
    { tail -30 "$tmp/make.log"; fail "make EXE=$engine failed"; }
  grep -q 'warning' "$tmp/make.log" && { grep 'warning' "$tmp/make.log"; fail "the build has warnings"; }
  echo "make build: $(($(date +%s) - start)) s"
else
  engine=$1
fi

cd "$tmp"
timeout 60 "$engine" bench >"$tmp/bench.out" 2>&1 || fail "$engine bench failed or took over 60 s"
echo "output:"
cat "$tmp/bench.out"

# The first "<n> word" or "word <n>" of the lines in the order given.
first() {
  local word=$1 line found
  while IFS= read -r line; do
    line=$(tr -cd 'A-Za-z0-9 ' <<<"$line")
    found=$(grep -oiE "[0-9]+ $word|$word [0-9]+" <<<"$line" | head -1)
    if [ -n "$found" ]; then
      grep -oE '[0-9]+' <<<"$found"
      return
    fi
  done
}
nodes=$(tac "$tmp/bench.out" | first nodes)
nps=$(tac "$tmp/bench.out" | first nps)
echo "read: nodes $nodes nps $nps"
[ "$nodes" = "$(first nodes <"$tmp/bench.out")" ] || fail "another line also reads as a node count"
[ "$nps" = "$(first nps <"$tmp/bench.out")" ] || fail "another line also reads as a speed"
[ "$nodes" = "$signature" ] || fail "nodes '$nodes', the signature is $signature"
[ -n "$nps" ] && [ "$nps" -gt 0 ] || fail "speed '$nps' is not positive"
tail -1 "$tmp/bench.out" | grep -qxE '[0-9]+ nodes [0-9]+ nps' || fail "the last line is not '<nodes> nodes <speed> nps'"
echo "ok"
