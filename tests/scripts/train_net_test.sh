#!/usr/bin/env bash
# One network generation through scripts/train-net.sh with the programs
# built here and tiny settings: generated data (binary, soft node limits),
# a trained and checked network of mirrored inputs, the win/draw/loss
# model of its scores, a short SPRT with it;
# and bad input answered with status 2.
#   train_net_test.sh ENGINE TRAINER
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
engine=$1 trainer=$2
[ -d "$root/tools/match/node_modules/chess.js" ] || { echo "SKIP: chess.js is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

timeout 600 "$root/scripts/train-net.sh" --out "$tmp/gen" --engine "$engine" --trainer "$trainer" \
  --positions 1500 --soft-nodes 300 --king-mirror 1 --threads 2 --seed 3 --epochs 2 --batch 256 --sprt-games 2 \
  --sprt-nodes 2000 \
  >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
[ $status -eq 0 ] || fail "train-net.sh exited with $status"
[ "$(head -c 8 "$tmp/gen/data.bin")" = VLMRDATA ] || fail "data.bin is not a binary data file"
[ $((($(stat -c %s "$tmp/gen/data.bin") - 16) / 32)) -ge 1500 ] || fail "fewer than 1500 positions generated"
[ -s "$tmp/gen/train/final.vnn" ] && [ -s "$tmp/gen/train/checkpoint.bin" ] || fail "no network or checkpoint"
[ "$(od -An -tu1 -j8 -N1 "$tmp/gen/train/final.vnn" | tr -d ' ')" = 2 ] || fail "the network's inputs are not mirrored"
grep -q '^epoch 2/2 loss [0-9.]* held-out loss' "$tmp/gen/train/train.log" || fail "no epoch line in train.log"
grep -q '^verify: [0-9]* positions, float and integer outputs differ' "$tmp/gen/verify.log" || fail "no check"
grep -q '^inline constexpr double WDL_A\[78\] = {' "$tmp/gen/wdl_model.inc" || fail "no win/draw/loss model"
grep -q '^// Scores: the evaluation of the network .*final.vnn' "$tmp/gen/wdl_model.inc" ||
  fail "the model is not of the new network's scores"
grep -q '^games 2 (W' "$tmp/out" || fail "no SPRT result line"
grep -qx 'faults: illegal moves 0, time losses 0, crashes 0, hangs 0' "$tmp/out" || fail "faults in the SPRT"

timeout 60 "$root/scripts/train-net.sh" --engine "$engine" >"$tmp/out" 2>&1
[ $? -eq 2 ] && grep -q 'error: --out FOLDER is required' "$tmp/out" || { cat "$tmp/out"; fail "no --out accepted"; }
timeout 60 "$root/scripts/train-net.sh" --out "$tmp/x" --colour red >"$tmp/out" 2>&1
[ $? -eq 2 ] && grep -q 'error: unknown argument --colour' "$tmp/out" || { cat "$tmp/out"; fail "bad option accepted"; }
echo "PASS"
