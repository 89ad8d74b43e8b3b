#!/usr/bin/env bash
# Builds the three programs and the tests, then runs every test.
#   scripts/test.sh             release build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   scripts/test.sh --tsan      ThreadSanitizer build in build-tsan/, the tests that use threads
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests

# The rules library of the game tests (skipped when it cannot be installed).
scripts/install-deps.sh --games || echo "the game tests will be skipped" >&2

jobs=$(nproc)
filter=()
case "${1:-}" in
  "")
    dir=build
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=ON >/dev/null
    ;;
  --sanitize)
    dir=build-asan
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVELMOR_SANITIZE=ON -DVELMOR_ALL_VARIANTS=OFF -DVELMOR_TESTS=ON >/dev/null
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The matches against every peer engine and the GUI match run in the
    # plain build; here one game test over each protocol stands for them.
    filter=(-E '^gui[.]|^games[.]uci[.](glaurung|toga2|stockfish)$|^games[.]xboard[.]phalanx$')
    ;;
  --tsan)
    dir=build-tsan
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVELMOR_TSAN=ON -DVELMOR_ALL_VARIANTS=OFF -DVELMOR_TESTS=ON >/dev/null
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    filter=(-R 'Parallel|LazyVote|Search|Thread|Logger|Module|Uci|Cecp|EngineBook|Fuzz' -E 'games')
    ;;
  *)
    echo "usage: $0 [--sanitize|--tsan]" >&2
    exit 2
    ;;
esac
cmake --build "$dir" -j"$jobs"
ctest --test-dir "$dir" --output-on-failure -j"$jobs" "${filter[@]}"
