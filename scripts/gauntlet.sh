#!/usr/bin/env bash
# A gauntlet: the engine against each installed peer engine (glaurung, toga2,
# ethereal-chess, fairymax, phalanx), the same number of games each, every
# move checked by chess.js; ends with a table of scores and Elo differences.
#   scripts/gauntlet.sh [--tc 10+0.1] [--games 20] [--concurrency 2] [--peers glaurung,toga2] ENGINE
# "scripts/gauntlet.sh --help" lists every option.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --games || exit 2
exec node "$root/tools/match/gauntlet.mjs" "$@"
