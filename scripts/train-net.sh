#!/usr/bin/env bash
# One generation of the network: self-play data from the current engine,
# training, the check of the quantised network in the engine's code, and an
# SPRT of the new network against the engine as it is.
#
#   scripts/train-net.sh --out FOLDER [--engine PROGRAM] [--trainer PROGRAM] [--base-net FILE |
#       --hand-written] [--positions N] [--nodes N | --soft-nodes N] [--threads N] [--seed S]
#       [--data FILE,...] [--epochs N] [--batch N] [--lr X] [--final-lr X] [--lambda X]
#       [--final-lambda X] [--king-mirror 0|1] [--output-buckets 1|8] [--hidden N]
#       [--sprt-games N] [--sprt-tc TC | --sprt-nodes N] [--sprt-concurrency N] [--no-sprt]
#
# The current best evaluation is the engine's built-in network, the network
# file --base-net, or with --hand-written the hand-written evaluation: it
# generates the data and is the SPRT's base. FOLDER receives data.bin,
# train/ (checkpoint.bin, epoch-N.vnn, final.vnn, train.log), verify.log,
# wdl_model.inc and wdl.log (the win/draw/loss model of the new network's
# evaluation of the data's positions, for src/eval/ when it is admitted)
# and sprt.pgn. --data adds files made earlier to the training data;
# --positions 0 generates nothing new. The engine is built from the working
# tree unless --engine names one (the trainer unless --trainer does); the
# new network plays in it through EvalFile. With --hidden N other than the
# built-in network's size, the trainer is built for N hidden neurons and the
# new network is built into a program of its own (FOLDER/velmor-new), which
# plays the SPRT against the engine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

out="" engine="" trainer="" positions=4000000 nodes=2500 threads=$(nproc) seed=1 data="" epochs=20 lr=0.002
lambda=0.1 batch=8192 king_mirror=0 node_limit=--nodes sprt_games=20000 sprt_limit=(--tc 1+0.01) sprt=1 base_options=() datagen_options=()
final_lr=0.00002 final_lambda="" buckets=1 hidden="" sprt_concurrency=2
usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --engine) engine=$2; shift 2 ;;
    --positions) positions=$2; shift 2 ;;
    --nodes|--soft-nodes) node_limit=$1; nodes=$2; shift 2 ;;
    --king-mirror) king_mirror=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --epochs) epochs=$2; shift 2 ;;
    --lr) lr=$2; shift 2 ;;
    --lambda) lambda=$2; shift 2 ;;
    --final-lambda) final_lambda=$2; shift 2 ;;
    --final-lr) final_lr=$2; shift 2 ;;
    --output-buckets) buckets=$2; shift 2 ;;
    --hidden) hidden=$2; shift 2 ;;
    --sprt-concurrency) sprt_concurrency=$2; shift 2 ;;
    --sprt-games) sprt_games=$2; shift 2 ;;
    --sprt-tc) sprt_limit=(--tc "$2"); shift 2 ;;
    --sprt-nodes) sprt_limit=(--nodes "$2"); shift 2 ;;
    --trainer) trainer=$2; shift 2 ;;
    --base-net) base_options+=(--base-option "EvalFile=$2"); datagen_options+=(--eval-file "$2"); shift 2 ;;
    --hand-written) base_options+=(--base-option "UseNNUE=false"); datagen_options+=(--use-nnue 0); shift ;;
    --batch) batch=$2; shift 2 ;;
    --no-sprt) sprt=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "error: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || { echo "error: --out FOLDER is required" >&2; usage >&2; exit 2; }
mkdir -p "$out/train"
out=$(cd "$out" && pwd)

if [ -z "$trainer" ]; then
  echo "== building the trainer${hidden:+ for $hidden hidden neurons}" >&2
  dir="$root/build-train${hidden:+-h$hidden}"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF -DVELMOR_HIDDEN="$hidden" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target velmor-train >"$out/build.log" 2>&1 ||
    { echo "error: the build failed (see $out/build.log)" >&2; exit 1; }
  trainer="$dir/velmor-train"
fi
if [ -z "$engine" ]; then
  echo "== building the engine" >&2
  engine="$out/velmor"
  make -C "$root" -j"$(nproc)" EXE="$engine" >>"$out/build.log" 2>&1 ||
    { echo "error: the build failed (see $out/build.log)" >&2; exit 1; }
fi

files=()
if [ "$positions" -gt 0 ]; then
  echo "== generating $positions positions at $nodes nodes a move ($node_limit) on $threads threads (seed $seed)" >&2
  "$engine" datagen --out "$out/data.bin" --positions "$positions" "$node_limit" "$nodes" --threads "$threads" \
    --seed "$seed" "${datagen_options[@]}"
  files+=("$out/data.bin")
fi
IFS=',' read -r -a extra <<<"$data"
files+=("${extra[@]}")
[ "${#files[@]}" -gt 0 ] || { echo "error: no data (--positions 0 and no --data)" >&2; exit 2; }
list=$(IFS=','; echo "${files[*]}")

echo "== training on $list" >&2
"$trainer" --data "$list" --out "$out/train" --epochs "$epochs" --threads "$threads" --lr "$lr" --final-lr "$final_lr" \
  --batch "$batch" --lambda "$lambda" ${final_lambda:+--final-lambda "$final_lambda"} --seed "$seed" \
  --king-mirror "$king_mirror" --output-buckets "$buckets" | tee "$out/train/train.log"

echo "== checking the quantised network against the float one" >&2
"$trainer" verify --checkpoint "$out/train/checkpoint.bin" --net "$out/train/final.vnn" --data "${files[0]}" \
  --positions 5000 | tee "$out/verify.log"

echo "== fitting the win/draw/loss model of the new network's scores" >&2
"$trainer" wdl --data "$list" --net "$out/train/final.vnn" --limit 4000000 --out "$out/wdl_model.inc" \
  --note "The scores: the network $out/train/final.vnn on the positions of $list." 2>&1 | tee "$out/wdl.log"

new=("$engine") new_options=(--new-option "EvalFile=$out/train/final.vnn")
if [ -n "$hidden" ]; then
  echo "== building a program around the network of $hidden hidden neurons" >&2
  make -C "$root" -j"$(nproc)" HIDDEN="$hidden" NETWORK="$out/train/final.vnn" EXE="$out/velmor-new" \
    >>"$out/build.log" 2>&1 || { echo "error: the build failed (see $out/build.log)" >&2; exit 1; }
  new=("$out/velmor-new") new_options=()
fi
if [ "$sprt" = 1 ]; then
  echo "== SPRT of the new network against the current best evaluation" >&2
  "$root/scripts/sprt.sh" "${sprt_limit[@]}" --elo0 0 --elo1 10 --games "$sprt_games" --pgn "$out/sprt.pgn" \
    --concurrency "$sprt_concurrency" "${base_options[@]}" "${new_options[@]}" "$engine" "${new[@]}"
fi
echo "network: $out/train/final.vnn" >&2
