#!/usr/bin/env bash
# A sequential probability ratio test (SPRT) between two engines, every move
# checked by chess.js; stops when the test decides or after MAX games.
#
#   scripts/sprt.sh [--tc 1+0.01 | --nodes N] [--games MAX] [--elo0 0 --elo1 5]
#                   [--concurrency 2] [--openings FILE] [--pgn FILE]
#                   [--base-option NAME=VALUE ...] [--new-option NAME=VALUE ...] BASE NEW
#   scripts/sprt.sh --build BASE_REF NEW_REF [options]
#
# BASE and NEW are engine commands. With --build, the two git revisions are
# built with the makefile, each in its own worktree under build-sprt/ (a
# revision is built once and kept); the revision "." is the working tree with
# its uncommitted changes. "scripts/sprt.sh --help" lists every option.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
games="$root/tools/match"

"$root/scripts/install-deps.sh" --games || exit 2

# Builds a revision and prints the path of its program.
build_ref() {
  local ref=$1 out
  mkdir -p "$root/build-sprt"
  if [ "$ref" = "." ]; then
    out="$root/build-sprt/velmor-worktree"
    echo "building the working tree into $out" >&2
    make -C "$root" -j"$(nproc)" EXE="$out" >"$out.log" 2>&1 || {
      echo "error: the build of the working tree failed (see $out.log)" >&2
      return 1
    }
    echo "$out"
    return
  fi
  local sha
  sha=$(git -C "$root" rev-parse --verify --quiet "$ref^{commit}") || {
    echo "error: $ref is not a revision of this repository" >&2
    return 1
  }
  out="$root/build-sprt/velmor-${sha:0:12}"
  if [ ! -x "$out" ]; then
    local tree="$root/build-sprt/tree-${sha:0:12}"
    echo "building $ref (${sha:0:12}) into $out" >&2
    git -C "$root" worktree remove --force "$tree" >/dev/null 2>&1 || rm -rf "$tree"
    git -C "$root" worktree prune
    git -C "$root" worktree add --detach --force "$tree" "$sha" >/dev/null 2>&1
    if [ ! -f "$tree/makefile" ]; then
      git -C "$root" worktree remove --force "$tree"
      echo "error: $ref has no makefile; build it yourself and give its program as BASE or NEW" >&2
      return 1
    fi
    make -C "$tree" -j"$(nproc)" EXE="$out" >"$out.log" 2>&1 || {
      echo "error: the build of $ref failed (see $out.log)" >&2
      return 1
    }
    git -C "$root" worktree remove --force "$tree"
  fi
  echo "$out"
}

if [ "${1:-}" = "--build" ]; then
  if [ $# -lt 3 ]; then
    echo "usage: $0 --build BASE_REF NEW_REF [options]" >&2
    exit 2
  fi
  base=$(build_ref "$2") || exit 2
  new=$(build_ref "$3") || exit 2
  shift 3
  exec node "$games/sprt.mjs" "$@" "$base" "$new"
fi
exec node "$games/sprt.mjs" "$@"
