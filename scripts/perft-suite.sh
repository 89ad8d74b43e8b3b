#!/usr/bin/env bash
# Checks the perft counts of an EPD suite ("FEN ;D1 n ;D2 n ...") through the
# real executable, at every depth up to MAX_DEPTH (default: all).
#   scripts/perft-suite.sh [EPD_FILE] [MAX_DEPTH] [PROGRAM]
# Chess960 files are recognised by their castling letters (no KQkq needed).
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-../shared/data/perft-standard.epd}
max=${2:-9}
exe=${3:-build/velmor-bmi2}
[ -x "$exe" ] || { echo "build the programs first (scripts/test.sh)" >&2; exit 2; }

fails=0; runs=0; start=$(date +%s)
while IFS= read -r line || [ -n "$line" ]; do
  [ ${#line} -lt 3 ] && continue
  fen=$(echo "${line%%;*}" | sed 's/ *$//')
  rest=${line#*;}
  IFS=';' read -ra items <<< "$rest"
  for item in "${items[@]}"; do
    read -r label count <<< "$item"
    depth=${label#D}
    [ "$depth" -gt "$max" ] && continue
    got=$("$exe" -perft "$depth" -fen "$fen" | awk '/^Nodes = /{sub(/^Nodes = /,""); gsub(/ /,""); print}')
    runs=$((runs + 1))
    if [ "$got" != "$count" ]; then
      echo "FAIL $fen depth $depth: expected $count, got $got"
      fails=$((fails + 1))
    fi
  done
done < "$file"
echo "$runs counts checked, $fails wrong, $(( $(date +%s) - start )) s"
[ "$fails" -eq 0 ]
