#!/usr/bin/env bash
# XBoard's Analysis Mode with Kestrow over CECP, started with --thinking as XBoard's engine
# list starts it: XBoard takes the analysis feature and the engine's name, sends "analyze" for
# a position loaded from a FEN, and reads Kestrow's thinking line for it; started without
# --thinking, Kestrow offers no analysis and XBoard says so.
#
# usage: xboard_analysis.sh KESTROW OUTPUT_DIR
#
# Analysis never ends by itself: XBoard runs for a few seconds and is then ended, and the
# debug logs in OUTPUT_DIR show what went between it and the engine. Exits 0 when every check
# holds, 1 on any problem, 2 on bad usage and 77 (ctest's skip code) when xboard, xvfb-run or
# fairymax is not installed.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 KESTROW OUTPUT_DIR" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=xboard_common.sh
. "$(dirname "$0")/xboard_common.sh" || exit 2

require_xboard_tools

kestrow=$(readlink -f "$1")
out=$2
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
rm -f "$out"/*.debug "$out"/*.console "$out"/*.fen

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-analysis.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP
scratch_home "$scratch"
isolate_xboard || note_user_settings

# White mates at once on the back rank: the line to show is a1a8, a mate in one.
echo "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1" >"$out/mate.fen"

analyse() {
  local name=$1 command=$2 debug="$out/$1.debug" console="$out/$1.console"
  echo "== $name: $command"
  (
    cd "$scratch" &&
      exec "${isolate[@]}" timeout -k 5 12 xvfb-run -a -n 151 -s "-screen 0 800x600x24" \
        xboard -fcp "$command" -initialMode Analysis -loadPositionFile "$out/mate.fen" \
        -popupExitMessage false -soundProgram "" -saveSettingsOnExit false \
        -debug -nameOfDebugFile "$debug" -engineDebugOutput 1 </dev/null >"$console" 2>&1
  )
  [ -f "$debug" ] || fail "$name: XBoard wrote no debug log"
}

analyse thinking "$kestrow --thinking"
log=$out/thinking.debug
grep -q '>first : accepted analyze' "$log" || fail "XBoard did not take the analysis feature"
grep -q '>first : accepted myname' "$log" || fail "XBoard did not take the engine's name"
grep -q '>first : analyze' "$log" || fail "XBoard did not send analyze"
grep -q '<first : 3 100001 [0-9]* [0-9]* a1a8$' "$log" ||
  fail "XBoard did not read the thinking line of the mate in one"
if grep -q -i 'does not support analysis' "$out/thinking.console" "$log"; then
  fail "XBoard says the engine started with --thinking does not support analysis"
fi

analyse plain "$kestrow"
grep -q '<first : feature analyze=0' "$out/plain.debug" ||
  fail "without --thinking the feature block offers analysis"
if grep -q '>first : analyze' "$out/plain.debug"; then
  fail "XBoard sent analyze to the engine that offers none"
fi

if [ "$failures" -ne 0 ]; then
  echo "xboard_analysis: $failures problem(s); logs in $out"
  exit 1
fi
echo "xboard_analysis: Analysis Mode shows Kestrow's line with --thinking, and none without"
