#!/usr/bin/env bash
# The include-direction check: it passes the real sources, and it fails,
# naming the file and the include, on a tree with an upward include and on
# one where two folders of a layer use each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-layers.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$check" >/dev/null || fail "the real sources do not pass"

mkdir -p "$tmp/up/src/board" "$tmp/up/src/search"
printf '#include "search/search.h"\n' > "$tmp/up/src/board/board.h"
printf '#include "board/board.h"\n' > "$tmp/up/src/search/search.h"
if out=$("$check" "$tmp/up/src"); then fail "an upward include passed"; fi
grep -q 'src/board/board.h includes "search/search.h": board may not use search' <<< "$out" ||
  fail "the upward include is not named: $out"
grep -q 'folders board and search include each other' <<< "$out" || fail "the cycle is not named: $out"

mkdir -p "$tmp/side/src/eval" "$tmp/side/src/book"
printf '#include "book/opening_book.h"\n' > "$tmp/side/src/eval/eval.h"
printf '#include <vector>\n' > "$tmp/side/src/book/opening_book.h"
if out=$("$check" "$tmp/side/src"); then fail "eval using book passed"; fi
grep -q 'eval may not use book (same layer or above)' <<< "$out" || fail "side-by-side use not named: $out"

mkdir -p "$tmp/odd/src/extra"
printf '#include <vector>\n' > "$tmp/odd/src/extra/x.h"
if out=$("$check" "$tmp/odd/src"); then fail "a folder without a layer passed"; fi
grep -q "folder 'extra' has no layer" <<< "$out" || fail "unknown folder not named: $out"
echo "check-layers: ok"
