#!/usr/bin/env bash
# Installation and package: "cmake --install" into a temporary prefix puts
# the programs and the launcher in games/ and the README in
# share/doc/velmor/; the launcher starts the program this processor runs
# best (read back from /proc) and falls back to another when that
# one is missing; "cpack -G DEB" makes a package with the same files under
# /usr whose launcher answers "uci".
#   install_test.sh BUILD_DIR VARIANT...
set -uo pipefail
build=$(cd "$1" && pwd)
shift
variants=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Starts the launcher $1 in a fresh folder, says "uci" and, once "uciok" is
# back, reads which program the process has become (the launcher replaces
# itself with it), then says "quit". Prints that program's name.
run_launcher() {
  local dir pid program="" i
  dir=$(mktemp -d "$tmp/run.XXXX")
  mkfifo "$dir/in"
  (cd "$dir" && exec "$1" <"$dir/in" >"$dir/out" 2>&1) &
  pid=$!
  exec 3>"$dir/in"
  echo uci >&3
  for ((i = 0; i < 200; i++)); do
    grep -q '^uciok$' "$dir/out" 2>/dev/null && break
    sleep 0.1
  done
  if grep -q '^uciok$' "$dir/out"; then
    program=$(basename "$(readlink "/proc/$pid/exe")")
  else
    fail "$1 did not answer uci: $(cat "$dir/out")"
  fi
  echo quit >&3
  exec 3>&-
  wait "$pid"
  echo "$program"
}

# The program the launcher should pick on this processor.
expected=x64
if grep -qw popcnt /proc/cpuinfo; then expected=popcnt; fi
if grep -qw bmi2 /proc/cpuinfo; then
  vendor=$(grep -m1 '^vendor_id' /proc/cpuinfo | awk '{print $3}')
  family=$(grep -m1 '^cpu family' /proc/cpuinfo | awk '{print $4}')
  if [ "$vendor" != AuthenticAMD ] || [ "$family" -ge 25 ]; then expected=bmi2; fi
fi
# The best of the built ones.
pick=""
for v in bmi2 popcnt x64; do
  case " ${variants[*]} " in *" $v "*) ;; *) continue ;; esac
  [ "$v" = bmi2 ] && [ "$expected" != bmi2 ] && continue
  [ "$v" = popcnt ] && [ "$expected" = x64 ] && continue
  pick=$v
  break
done
# Installation into a prefix.
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install failed"; }
expected_files=(games/velmor share/doc/velmor/README.md)
for v in "${variants[@]}"; do expected_files+=("games/velmor-$v"); done
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
echo "installed files:"
echo "$actual"
[ "$actual" = "$(printf '%s\n' "${expected_files[@]}" | sort)" ] || fail "the installed files differ from: ${expected_files[*]}"
started=$(run_launcher "$prefix/games/velmor")
echo "launcher started: $started"
[ "$started" = "velmor-$pick" ] || fail "the launcher did not start velmor-$pick: $started"

# Only the plain program beside the launcher: it falls back to it.
mkdir -p "$tmp/lonely"
cp "$prefix/games/velmor" "$tmp/lonely/"
fallback=x64
case " ${variants[*]} " in *" x64 "*) ;; *) fallback=${variants[0]} ;; esac
cp "$prefix/games/velmor-$fallback" "$tmp/lonely/"
started=$(run_launcher "$tmp/lonely/velmor")
[ "$started" = "velmor-$fallback" ] || fail "no fall-back to velmor-$fallback: $started"
# Nothing to start: a message and a failure status.
rm "$tmp/lonely/velmor-$fallback"
if out=$("$tmp/lonely/velmor" </dev/null 2>&1); then fail "the launcher without programs succeeded"; fi
grep -q "no Velmor program for this processor" <<<"$out" || fail "no message without programs: $out"

# The Debian package.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package") >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack failed"; }
  deb=$(ls "$tmp"/package/*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fail "no package made"
  else
    echo "package $(basename "$deb"):"
    dpkg-deb -I "$deb" | grep -E '^ (Package|Version|Architecture|Section|Depends):'
    listing=$(dpkg-deb -c "$deb")
    echo "$listing"
    files=$(awk '$1 ~ /^-/ {print $6}' <<<"$listing" | sort)
    [ "$files" = "$(printf './usr/%s\n' "${expected_files[@]}" | sort)" ] || fail "the package's files differ"
    grep -q -- '-rwxr-xr-x .* ./usr/games/velmor$' <<<"$listing" || fail "the launcher is not executable in the package"
    dpkg-deb -x "$deb" "$tmp/root"
    started=$(run_launcher "$tmp/root/usr/games/velmor")
    [ "$started" = "velmor-$pick" ] || fail "the packaged launcher did not start velmor-$pick: $started"
  fi
else
  echo "cpack or dpkg-deb missing: the package is not checked"
fi

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo ok
