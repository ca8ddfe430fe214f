#!/usr/bin/env bash
# Kestrow as an installed engine in XBoard: XBoard starts it with the command from the
# installed plugin file (kestrow.eng) and plays a short game against Fairy-Max; where a
# private mount namespace can be made, XBoard also finds the plugin file by itself
# (-autoInstall) and adds Kestrow to its engine list, and a second game is played with Kestrow
# picked from that list by its nickname.
#
# usage: xboard_engine_list.sh PREFIX OUTPUT_DIR
#
# PREFIX is an installation made with `cmake --install --prefix PREFIX`. Exits 0 when the
# games finished cleanly and the engine list shows Kestrow, 1 on any failure, 2 on bad usage,
# and 77 (ctest's skip code) when xboard, xvfb-run or fairymax is not installed.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PREFIX OUTPUT_DIR" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=xboard_common.sh
. "$(dirname "$0")/xboard_common.sh" || exit 2

require_xboard_tools
# Fairy-Max behind the filter that keeps "computer" from it (see fairymax_filtered.sh).
fairymax=$(fairymax_command)

plugin_dir=$(readlink -f "$1")/share/games/plugins/xboard
plugin=$plugin_dir/kestrow.eng
out=$2
if [ ! -f "$plugin" ]; then
  echo "FAIL: no installed plugin file $plugin" >&2
  exit 1
fi
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
rm -f "$out"/*.pgn "$out"/*.debug "$out"/*.console "$out"/xboardrc

if [ "$(sed -n 1p "$plugin")" != "plugin spec 0.0" ] || ! sed -n 3p "$plugin" | grep -q -w chess; then
  echo "FAIL: $plugin is not a plugin file for chess:" >&2
  cat "$plugin" >&2
  exit 1
fi
command=$(sed -n 2p "$plugin")
echo "engine command from $plugin: $command"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-enginelist.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP
scratch_home "$scratch"
mkdir -p "$scratch/empty"

# XBoard looks for plugin files in the system's plugin directories. In the namespace, the
# installed directory takes the place of Debian's, and any local one is emptied, so that
# XBoard's list holds exactly what this installation registers.
system_plugins=/usr/share/games/plugins/xboard
mounts=("mount --bind '$plugin_dir' $system_plugins")
[ -d /usr/local/share/games/plugins/xboard ] &&
  mounts+=("mount --bind '$scratch/empty' /usr/local/share/games/plugins/xboard")
registering=1
if [ ! -d "$system_plugins" ] || ! isolate_xboard "${mounts[@]}"; then
  registering=0
  isolate_xboard || note_user_settings
fi

# play NAME KESTROW_SEAT XBOARD_OPTION...
# One game against Fairy-Max at three plies, adjudicated a draw after 25 moves to keep it
# short; Kestrow plays the seat named, started by the XBoard options given.
play() {
  local name=$1 seat=$2
  shift 2
  local pgn="$out/$name.pgn" debug="$out/$name.debug" console="$out/$name.console" other status
  [ "$seat" = first ] && other=second || other=first
  echo "== $name: Kestrow in the $seat seat"
  (
    cd "$scratch" &&
      exec "${isolate[@]}" timeout -k 10 180 xvfb-run -a -n 150 -s "-screen 0 800x600x24" \
        xboard -noGUI -popupExitMessage false -popupMoveErrors false -soundProgram "" \
        "$@" -"${other:0:1}cp" "$fairymax" -"${other:0:1}n" Fairy-Max -"${other}InitString" $'new\nsd 3\n' \
        -xreuse -xreuse2 -delayAfterQuit 5 -matchGames 1 -timeDelay 0 -tc 5 -mps 40 \
        -testLegality true -testClaims true -checkMates true -materialDraws true \
        -adjudicateDrawMoves 25 -debug -nameOfDebugFile "$debug" -engineDebugOutput 1 \
        -saveGameFile "$pgn" </dev/null >"$console" 2>&1
  )
  status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "$name: xboard still running after 180 s (a hung engine?)"
  elif [ "$status" -ne 0 ]; then
    fail "$name: xboard exited with status $status"
  fi
  grep -q 'final score' "$console" || fail "$name: xboard did not report a final score"
  [ -f "$debug" ] && check_logs "$name" "$debug" "$console" "$seat"
  check_pgn "$name" "$pgn" 1
  # The engine XBoard started for Kestrow's seat must be the installed one, and the game must
  # have been Kestrow's: an engine name XBoard does not know starts the default engine instead,
  # without a word. Kestrow, started with --thinking, names itself "Kestrow 0.1".
  grep -q -F "StartChildProcess (dir=\".\") $command" "$debug" 2>/dev/null ||
    fail "$name: the debug log does not show XBoard starting $command"
  local colour player
  [ "$seat" = first ] && colour=White || colour=Black
  player=$(sed -n "s/^\[$colour \"\(.*\)\"\]\r*\$/\1/p" "$pgn" 2>/dev/null | head -1)
  [ "$player" = "Kestrow 0.1" ] || fail "$name: $colour, Kestrow's seat, was played by '$player'"
}

if [ "$registering" -eq 1 ]; then
  play from-plugin-command first -fcp "$command" \
    -autoInstall ALL -saveSettingsFile "$out/xboardrc" -saveSettingsOnExit true
  # The entry -autoInstall added: the command, quoted when it holds a blank.
  entries=$(awk '/^-firstChessProgramNames \{/ { on = 1; sub(/^[^{]*\{/, "") }
                 on && /^\}/ { on = 0 } on { print }' "$out/xboardrc" 2>/dev/null)
  printf 'engine list saved by XBoard:\n%s\n' "$entries" | sed 's/^/   /'
  if printf '%s\n' "$entries" | grep -q -x -F -e "$command" -e "\"$command\""; then
    # XBoard names a listed engine after what follows the last "/" of its entry: the program's
    # file name and its arguments, "kestrow --thinking", which is what -fe and -se are given.
    nickname=$(basename -- "$command")
    play from-engine-list-fe first -settingsFile "$out/xboardrc" -saveSettingsOnExit false \
      -fe "$nickname"
    play from-engine-list second -settingsFile "$out/xboardrc" -saveSettingsOnExit false \
      -se "$nickname"
  else
    fail "XBoard's engine list does not show Kestrow ($command)"
  fi
else
  echo "note: no private mount namespace here, so XBoard's own discovery of $plugin is not tested"
  play from-plugin-command first -fcp "$command" -saveSettingsOnExit false
fi

echo "artefacts: $out"
if [ "$failures" -ne 0 ]; then
  echo "xboard_engine_list: $failures problem(s) found, see above and the logs in $out"
  exit 1
fi
echo "xboard_engine_list: Kestrow installed, listed and played"
