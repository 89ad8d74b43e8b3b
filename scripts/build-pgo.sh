#!/usr/bin/env bash
# Profile-guided build: an instrumented build of the programs is trained on
# the default benchmark and a perft, then the programs are built again in
# OUT_DIR from what the training recorded. A program this processor cannot
# run gets no profile and is built plainly. The training is done again only
# when a source file is newer than the last one.
#   scripts/build-pgo.sh [OUT_DIR] [VARIANT...]     (default: build-pgo, all three)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-pgo}
shift || true
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(bmi2 popcnt x64)
train=$out-train
profile=$(realpath -m "$train/profile")
stamp=$profile/trained

targets=(velmor)
for v in "${variants[@]}"; do targets+=("velmor-$v"); done

if [ ! -f "$stamp" ] || [ -n "$(find src CMakeLists.txt -newer "$stamp" -print -quit)" ]; then
  rm -rf "$profile"
  mkdir -p "$profile"
  cmake -S . -B "$train" -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF -DVELMOR_PGO=GENERATE \
    -DVELMOR_PGO_DIR="$profile" >&2
  cmake --build "$train" -j"$(nproc)" --target "${targets[@]}" >&2
  work=$(mktemp -d)
  for v in "${variants[@]}"; do
    program=$(realpath "$train/velmor-$v")
    # A processor without the variant's instructions stops it at once: no
    # profile, a plain build.
    if (cd "$work" && "$program" bench >/dev/null 2>&1 &&
      "$program" -perft 5 -fen "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" >/dev/null 2>&1); then
      echo "velmor-$v trained" >&2
    else
      echo "velmor-$v cannot run here: built without a profile" >&2
    fi
  done
  rm -rf "$work"
  touch "$stamp"
  # The build does not know the profile changed: its objects are made again.
  if [ -f "$out/CMakeCache.txt" ]; then cmake --build "$out" --target clean >&2; fi
fi

cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF -DVELMOR_PGO=USE -DVELMOR_PGO_DIR="$profile" >&2
cmake --build "$out" -j"$(nproc)" --target "${targets[@]}" >&2
