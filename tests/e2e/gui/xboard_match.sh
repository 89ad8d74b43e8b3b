#!/usr/bin/env bash
# XBoard, the real GUI, under a virtual display: a two-game match of the
# engine over the xboard protocol against Fairy-Max, then one over UCI through
# the polyglot adapter. Checks the saved games (every game finished with a
# result, no illegal move, no loss on time), XBoard's record of the engine's
# answers (no "Illegal move" or "Error"), and the engine's log: the table
# size, the threads and the tablebases the GUI set up. XBoard saves its
# settings in a file of the test's, and the user's own ~/.xboardrc is
# checked to be left as it was.
#   tests/e2e/gui/xboard_match.sh ENGINE SYZYGY_DIR
# Exits 77 (skipped) when XBoard, Xvfb, Fairy-Max or polyglot is missing.
set -uo pipefail
engine=$(readlink -f "$1")
syzygy=$(readlink -f "$2")
xboard=/usr/games/xboard
peer=/usr/games/fairymax
polyglot=/usr/games/polyglot
for tool in "$xboard" "$peer" "$polyglot" /usr/bin/xvfb-run /usr/bin/xauth; do
  if [ ! -x "$tool" ]; then
    echo "SKIP: $tool is missing (Debian packages xboard, xvfb, xauth, fairymax, polyglot)"
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# XBoard reads and saves its settings in ~/.xboardrc of the home folder the
# password database names, whatever HOME says (/etc/xboard/xboard.conf
# names the file): the matches give it a settings file of their own to
# save in, and the user's file must come out as it went in (absent stays
# absent, present stays byte for byte the same).
user_home=$(getent passwd "$(id -u)" | cut -d: -f6)
user_rc=${user_home:-$HOME}/.xboardrc
if [ -e "$user_rc" ]; then
  cp -p "$user_rc" "$tmp/user-xboardrc"
  user_rc_was=present
else
  user_rc_was=absent
fi

# The match in folder $1 with the engine's protocol $2 (xboard or uci).
match() {
  local dir=$tmp/$1 protocol=$2
  mkdir -p "$dir/home"
  # The engine's log with the lines the GUI sends (16) and its reports.
  printf 'LogLevel=23\nHash=32\n' > "$dir/velmor.ini"
  local uci=()
  [ "$protocol" = uci ] && uci=(-fUCI -adapterCommand "$polyglot -noini -ec \"%fcp\" -ed \"%fd\"")
  # XBoard saves its settings in the match's folder; HOME keeps what else
  # it or its toolkit writes there out of the user's. Fairy-Max 5.0b
  # (Debian) now and then dies early in a game whatever its opponent (a
  # segfault in the kernel log, "Error writing to second chess program" in
  # XBoard): such a match is played again, up to three times.
  local attempt rc
  for attempt in 1 2 3; do
    rm -rf "$dir/home" "$dir/games.pgn" "$dir/xboard.debug" "$dir/logfile.txt" "$dir/xboardrc"
    mkdir -p "$dir/home"
    HOME=$dir/home timeout 600 xvfb-run -a "$xboard" \
      -fcp "$engine" -fd "$dir" "${uci[@]}" -scp "$peer" -sd "$dir" \
      -matchGames 2 -tc 0:10 -inc 0.1 -autoCallFlag true \
      -defaultHashSize 16 -defaultCacheSizeEGTB 0 -smpCores 2 -egtFormats "syzygy:$syzygy" \
      -saveGameFile "$dir/games.pgn" -pgnExtendedInfo true \
      -debugMode true -nameOfDebugFile "$dir/xboard.debug" \
      -saveSettingsFile "$dir/xboardrc" -saveSettingsOnExit true \
      -xexit -popupExitMessage false >"$dir/xboard.out" 2>&1
    rc=$?
    grep -q 'Error writing to second chess program' "$dir/games.pgn" 2>/dev/null || break
    echo "$protocol: Fairy-Max died (attempt $attempt), the match is played again"
  done
  if grep -q 'Error writing to second chess program' "$dir/games.pgn" 2>/dev/null; then
    echo "$protocol: Fairy-Max died in every attempt: no verdict on this match"
    peer_died=1
    return
  fi
  [ $rc -eq 0 ] || fail "$protocol: XBoard exited with status $rc"
  local pgn=$dir/games.pgn log=$dir/logfile.txt
  if [ ! -s "$pgn" ]; then
    fail "$protocol: no games saved"
    return
  fi
  echo "---- $protocol match: $pgn"
  cat "$pgn"

  local games results
  games=$(grep -c '^\[Event ' "$pgn")
  results=$(grep -cE '^\[Result "(1-0|0-1|1/2-1/2)"\]' "$pgn")
  [ "$games" -eq 2 ] || fail "$protocol: $games games saved, 2 expected"
  [ "$results" -eq "$games" ] || fail "$protocol: $((games - results)) of $games games without a result"
  [ "$(grep -cE '^\[(White|Black) "Velmor' "$pgn")" -eq 2 ] || fail "$protocol: the engine did not play both games"
  if grep -iE 'illegal|on time|forfeit|crash|disconnect' "$pgn"; then
    fail "$protocol: a game ended by a fault"
  fi
  if grep -E '<first *: *(Illegal move|Error)' "$dir/xboard.debug"; then
    fail "$protocol: the engine refused a command of the GUI"
  fi
  # The settings went to the match's own file.
  grep -q 'smpCores' "$dir/xboardrc" 2>/dev/null || fail "$protocol: XBoard saved no settings in $dir/xboardrc"

  # The set-up the GUI asked for, read back in the engine's log.
  if [ "$protocol" = xboard ]; then
    grep -q 'GUI << memory 16$' "$log" || fail "xboard: no memory command"
    grep -q 'GUI << cores 2$' "$log" || fail "xboard: no cores command"
    grep -q "GUI << egtpath syzygy $syzygy\$" "$log" || fail "xboard: no egtpath command"
  else
    grep -q 'GUI << setoption name Hash value 16$' "$log" || fail "uci: the adapter did not set Hash"
    grep -q 'GUI << setoption name Threads value 2$' "$log" || fail "uci: the adapter did not set Threads"
  fi
  grep -q 'INFO main hash table size : 16 Mb' "$log" || fail "$protocol: the table was not resized to 16 MB"
  grep -q 'INFO Using 2 threads' "$log" || fail "$protocol: the engine did not use 2 threads"
  grep -q 'INFO Found [1-9][0-9]* tablebases' "$log" || fail "$protocol: no tablebases loaded"
}

peer_died=0
match xboard-match xboard
match uci-match uci

# The user's settings file as it was; one the matches changed is put back.
if [ "$user_rc_was" = absent ]; then
  if [ -e "$user_rc" ]; then
    fail "XBoard wrote $user_rc, the user's own settings file (removed again)"
    rm -f "$user_rc"
  fi
elif ! cmp -s "$tmp/user-xboardrc" "$user_rc"; then
  fail "XBoard changed $user_rc, the user's own settings file (put back as it was)"
  cp -p "$tmp/user-xboardrc" "$user_rc"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
if [ $peer_died -ne 0 ]; then
  echo "SKIP: Fairy-Max died in every attempt of a match"
  exit 77
fi
echo "both matches played cleanly"
