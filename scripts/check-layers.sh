#!/usr/bin/env bash
# Checks the include direction of the sources: a file under src/ includes
# only headers of its own folder and of the folders below it, and no two
# folders include each other. Prints every offending include and fails.
#   scripts/check-layers.sh [SRC_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
src=${1:-src}

# Layers, bottom to top; folders on one line stand side by side and may not
# use each other.
layers=(
  "base"
  "board"
  "movegen"
  "eval tablebases book"
  "search"
  "smp"
  "engine"
  "protocol"
  "app"
)
declare -A rank
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do rank[$folder]=$i; done
done

status=0
declare -A uses
while IFS= read -r file; do
  folder=${file#"$src"/}
  folder=${folder%%/*}
  if [ -z "${rank[$folder]+x}" ]; then
    echo "$file: folder '$folder' has no layer (add it to scripts/check-layers.sh)"
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=${included%%/*}
    [ "$target" = "$included" ] && continue  # a header without a folder: a system or local one
    [ "$target" = "$folder" ] && continue
    if [ -z "${rank[$target]+x}" ]; then
      echo "$file includes \"$included\": folder '$target' has no layer"
      status=1
    elif [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
      echo "$file includes \"$included\": $folder may not use $target (same layer or above)"
      status=1
    fi
    uses["$folder>$target"]="$file includes \"$included\""
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# Two folders that include each other (already reported above as an upward
# include, named here once more as a cycle).
for edge in "${!uses[@]}"; do
  a=${edge%%>*} b=${edge##*>}
  if [[ "$a" < "$b" ]] && [ -n "${uses["$b>$a"]+x}" ]; then
    echo "folders $a and $b include each other: ${uses[$edge]}; ${uses["$b>$a"]}"
    status=1
  fi
done

[ $status -eq 0 ] && echo "layers: every include points to its own folder or below"
exit $status
