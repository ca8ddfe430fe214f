#!/usr/bin/env bash
# Kestrow as a UCI engine under the real XBoard GUI, which talks to it through PolyGlot
# (-fUCI), in games against Fairy-Max in both seats; and Kestrow over CECP started with
# --thinking, as the installed engine list starts it. XBoard tests every move and claim, and
# saves its PGN with -pgnExtendedInfo true: every move of Kestrow's must carry its score and
# depth there, over either protocol.
#
# usage: xboard_uci.sh KESTROW_BINARY OUTPUT_DIR
#
# Exits 0 when every game reached a result cleanly with Kestrow's thinking in the PGN, 1 on
# any problem, 2 on bad usage, and 77 (ctest's skip code) when xboard, xvfb-run, fairymax,
# polyglot or python3 is missing. OUTPUT_DIR keeps each game's PGN, XBoard's debug log and
# console output.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 KESTROW_BINARY OUTPUT_DIR" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=xboard_common.sh
. "$(dirname "$0")/xboard_common.sh" || exit 2

require_xboard_tools
for tool in polyglot python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

kestrow=$(readlink -f "$1")
out=$2
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
rm -f "$out"/*.pgn "$out"/*.debug "$out"/*.console
# Fairy-Max behind the filter that keeps "computer" from it (see fairymax_filtered.sh).
fairymax=$(fairymax_command)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-xboard-uci.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP
scratch_home "$scratch"
isolate_xboard || note_user_settings

# Kestrow's moves in a saved game (White's when SEAT is first) without a comment of
# XBoard's extended form, {+0.31/3} or {-1.07/3 0.1}: one line each, then a count line.
unannotated_moves() {
  python3 - "$1" "$2" <<'PY'
import re
import sys

text = open(sys.argv[1], encoding="latin-1").read()
body = "\n".join(line for line in text.splitlines() if not line.startswith("["))
tokens = re.findall(r"\{[^}]*\}|\d+\.(?:\.\.)?|[^\s{}]+", body)
kestrow_white = sys.argv[2] == "first"
white_to_move, last, missing, moves = True, None, [], 0
for token in tokens:
    if token.startswith("{"):
        if last is not None:
            if not re.match(r"\{[+-]?\d+\.\d\d/\d+( |\})", token):
                missing.append(last)
            last = None
        continue
    if re.match(r"\d+\.", token) or token in ("1-0", "0-1", "1/2-1/2", "*"):
        continue
    if last is not None:
        missing.append(last)
    last = token if white_to_move == kestrow_white else None
    moves += white_to_move == kestrow_white
    white_to_move = not white_to_move
for move in missing:
    print(move)
print("%d of Kestrow's %d moves without score and depth" % (len(missing), moves))
PY
}

# play NAME SEAT KESTROW_OPTION...
# One game against Fairy-Max at three plies, adjudicated a draw after 60 moves; Kestrow
# plays the seat named, started by the XBoard options given.
play() {
  local name=$1 seat=$2
  shift 2
  local pgn="$out/$name.pgn" debug="$out/$name.debug" console="$out/$name.console" other status
  [ "$seat" = first ] && other=second || other=first
  echo "== $name: Kestrow in the $seat seat"
  (
    cd "$scratch" &&
      exec "${isolate[@]}" timeout -k 10 300 xvfb-run -a -n 170 -s "-screen 0 800x600x24" \
        xboard -noGUI -saveSettingsOnExit false -popupExitMessage false -popupMoveErrors false \
        -soundProgram "" "$@" -"${seat:0:1}n" Kestrow \
        -"${other:0:1}cp" "$fairymax" -"${other:0:1}n" Fairy-Max -"${other}InitString" $'new\nsd 3\n' \
        -xreuse -xreuse2 -delayAfterQuit 5 -matchGames 1 -timeDelay 0 -tc 5 -mps 40 \
        -testLegality true -testClaims true -checkMates true -materialDraws true \
        -adjudicateDrawMoves 60 -pgnExtendedInfo true \
        -debug -nameOfDebugFile "$debug" -engineDebugOutput 1 \
        -saveGameFile "$pgn" </dev/null >"$console" 2>&1
  )
  status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "$name: xboard still running after 300 s (a hung engine?)"
  elif [ "$status" -ne 0 ]; then
    fail "$name: xboard exited with status $status"
  fi
  grep -q 'final score' "$console" || fail "$name: xboard did not report a final score"
  [ -f "$debug" ] && check_logs "$name" "$debug" "$console" "$seat"
  check_pgn "$name" "$pgn" 1
  if [ -s "$pgn" ]; then
    local report
    report=$(unannotated_moves "$pgn" "$seat")
    echo "   ${report##*$'\n'}"
    case $report in
      "0 of Kestrow's 0 moves"*) fail "$name: no moves of Kestrow's in $pgn" ;;
      "0 of "*) ;;
      *) fail "$name: Kestrow's moves without its thinking in $pgn:"$'\n'"$report" ;;
    esac
  fi
}

# Over UCI, through the adapter XBoard starts for a UCI engine. PolyGlot answers for Kestrow
# in the debug log, so its own "info string" lines show what Kestrow told it.
play uci-white first -fcp "$kestrow" -fUCI
play uci-black second -scp "$kestrow" -sUCI
for name in uci-white uci-black; do
  lines=$(grep -n -E 'info string|Illegal|illegal' "$out/$name.debug" | head -5)
  [ -n "$lines" ] && fail "$name: Kestrow complained through PolyGlot:"$'\n'"$lines"
done
# Kestrow's first move as White is the one its search of the start pins, with its score.
grep -q -F '1. f4 {-0.31/3' "$out/uci-white.pgn" ||
  fail "uci-white: the first move is not f4 with Kestrow's score -0.31 at depth 3"

# Over CECP with --thinking, as the installed engine list starts Kestrow.
play thinking-white first -fcp "$kestrow --thinking"
grep -q -F '1. f4 {-0.31/3' "$out/thinking-white.pgn" ||
  fail "thinking-white: the first move is not f4 with Kestrow's score -0.31 at depth 3"

echo "artefacts: $out"
if [ "$failures" -ne 0 ]; then
  echo "xboard_uci: $failures problem(s) found, see above and the logs in $out"
  exit 1
fi
echo "xboard_uci: every game clean, Kestrow's thinking in every PGN"
