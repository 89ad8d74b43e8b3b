#!/usr/bin/env bash
# Builds the program for this processor and starts it in protocol mode
# (type "uci" or "xboard"). Build messages go to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

variant=x64
if grep -qw bmi2 /proc/cpuinfo && grep -qw avx2 /proc/cpuinfo; then
  variant=bmi2
elif grep -qw popcnt /proc/cpuinfo; then
  variant=popcnt
fi
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF >&2
cmake --build build-run -j"$(nproc)" --target "velmor-$variant" >&2
exec "build-run/velmor-$variant" "$@"
