#!/usr/bin/env bash
# Kestrow out of memory inside the real XBoard GUI (-noGUI match mode on a virtual X server):
# started under a 40 MB address-space limit, it plays White from a position with seven queens
# a side, whose search needs about 55 MB. XBoard must show the engine's message to the user,
# end the game on its resignation (0-1, "White resigns"), and see the engine exit with status
# 0 when told to quit.
#
# usage: xboard_out_of_memory.sh KESTROW_BINARY OUTPUT_DIR
#
# Exits 0 when all of that holds, 1 otherwise, 2 on bad usage, and 77 (ctest's skip code)
# when xboard, xvfb-run, fairymax or prlimit is not installed. OUTPUT_DIR keeps XBoard's
# debug log, its console output and the engine's exit statuses.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 KESTROW_BINARY OUTPUT_DIR" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=xboard_common.sh
. "$(dirname "$0")/xboard_common.sh" || exit 2

require_xboard_tools
if ! command -v prlimit >/dev/null; then
  echo "SKIPPED: prlimit not installed"
  exit 77
fi

kestrow=$(readlink -f "$1")
out=$2
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
debug=$out/out-of-memory.debug console=$out/out-of-memory.console exits=$out/out-of-memory.exits
rm -f "$debug" "$console" "$exits"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-xboard.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
scratch_home "$scratch"
isolate_xboard || note_user_settings

echo '1q5Q/3Q1q2/8/q5Q1/3Qq3/Q1Q4q/6q1/1QK2kq1 w - - 0 1' >"$scratch/queens.fen"
wrapper=$scratch/kestrow-limited
cat >"$wrapper" <<WRAPPER
#!/bin/sh
prlimit --as=$((40 << 20)) "$kestrow"
echo "exit \$?" >>"$exits"
WRAPPER
chmod +x "$wrapper"

(
  cd "$scratch" &&
    exec "${isolate[@]}" timeout -k 10 120 xvfb-run -a -n 141 -s "-screen 0 800x600x24" \
      xboard -noGUI \
      -saveSettingsOnExit false -soundProgram "" -popupExitMessage false -popupMoveErrors false \
      -fcp "$wrapper" -fn Kestrow -scp "$(fairymax_command)" -sn Fairy-Max \
      -xreuse -xreuse2 -delayAfterQuit 5 -matchGames 1 \
      -loadPositionFile "$scratch/queens.fen" -timeDelay 0 -tc 5 -mps 40 \
      -debug -nameOfDebugFile "$debug" -engineDebugOutput 1 </dev/null >"$console" 2>&1
)
status=$?
[ "$status" -eq 0 ] || fail "xboard exited with status $status"

grep -q '^[0-9]* <first : tellusererror Kestrow has run out of memory: ' "$debug" ||
  fail "XBoard did not get the engine's out-of-memory message"
grep -q '^[0-9]* <first : resign$' "$debug" || fail "the engine did not resign"
# The game has no move, so XBoard saves no PGN: its log and its console tell the result.
grep -q '^GameEnds(27, White resigns' "$debug" || fail "XBoard did not end the game on a resignation"
grep -q 'Kestrow has run out of memory: this position needs more' "$console" ||
  fail "XBoard did not show the message to the user"
grep -q 'final score 0-1-0' "$console" || fail "the match's score is not 0-1-0"
if [ ! -s "$exits" ] || grep -qv '^exit 0$' "$exits"; then
  fail "the engine's exits: $(cat "$exits" 2>/dev/null)"
fi

if [ "$failures" -gt 0 ]; then
  echo "FAILED ($failures); see $out"
  exit 1
fi
echo "passed: XBoard showed the message and ended the game on the engine's resignation"
