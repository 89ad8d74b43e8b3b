#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
#   scripts/install-deps.sh            compiler, CMake, make
#   scripts/install-deps.sh --tests    and GoogleTest
#   scripts/install-deps.sh --games    only the rules library of the game
#                                      tests and match scripts (chess.js, with npm)
set -euo pipefail

if [ "${1:-}" = "--games" ]; then
  games="$(cd "$(dirname "$0")/.." && pwd)/tools/match"
  [ -d "$games/node_modules/chess.js" ] && exit 0
  command -v npm >/dev/null 2>&1 && (cd "$games" && npm ci --no-audit --no-fund >/dev/null 2>&1) && exit 0
  echo "npm could not install chess.js in $games" >&2
  exit 1
fi

need=()
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v make >/dev/null 2>&1 || need+=(make)
if [ "${1:-}" = "--tests" ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
fi
[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${need[*]}" >&2
$sudo apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >&2
