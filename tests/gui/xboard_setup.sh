#!/usr/bin/env bash
# Takebacks and set-up positions through the real XBoard GUI, against Fairy-Max:
#  - takeback: XBoard's window (on a virtual X server, driven with xdotool keys) loads a
#    ten-ply game into Edit Game, steps one move back (XBoard sends "undo"), lets Kestrow
#    play Black (Machine Black), retracts Kestrow's reply and the move before it (Retract
#    Move, "remove"), and hands the position to Two Machines, which plays it to its end;
#  - set-up positions: a -noGUI match from a -loadPositionFile of three FENs, one with White
#    and two with Black to move, each played with both colours; XBoard sends them with
#    "edit", since Kestrow announces no setboard, and gives Black the move first with a
#    dummy "a2a3", or with "black" when there is no White pawn on a2.
# Every move is checked by XBoard; any illegal move, false claim or complaint of Kestrow's
# fails the test.
#
# usage: xboard_setup.sh KESTROW_BINARY OUTPUT_DIR
#
# Exits 0 when both parts finished cleanly, 1 on any failure, 2 on bad usage, and 77
# (ctest's skip code) when xboard, xvfb-run, fairymax or xdotool is not installed. The keys
# are pressed by xboard_keys.sh.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 KESTROW_BINARY OUTPUT_DIR" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=xboard_common.sh
. "$(dirname "$0")/xboard_common.sh" || exit 2

require_xboard_tools
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v xdotool >/dev/null; then
  echo "SKIPPED: xdotool not installed"
  exit 77
fi

kestrow=$(readlink -f "$1")
out=$2
if [ ! -x "$kestrow" ] || [ -d "$kestrow" ]; then
  echo "FAIL: engine binary '$1' is not an executable file" >&2
  exit 2
fi
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
rm -f "$out"/takeback.* "$out"/setup.* "$out"/positions.fen
# Fairy-Max behind the filter that keeps "computer" from it (see fairymax_filtered.sh).
fairymax=$(fairymax_command)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-setup.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP
scratch_home "$scratch"
isolate_xboard || note_user_settings

common_options=(-popupExitMessage false -popupMoveErrors false -soundProgram ""
  -saveSettingsOnExit false -scp "$fairymax" -sn Fairy-Max -secondInitString $'new\nsd 3\n'
  -timeDelay 0 -tc 5 -mps 40 -testLegality true -testClaims true -checkMates true
  -materialDraws true -trivialDraws false -repeatsToDraw 3 -adjudicateDrawMoves 150
  -engineDebugOutput 1)

# ---------------------------------------------------------------------------------------
# Takeback in the middle of a game.

echo "== takeback: undo in Edit Game, Kestrow as Black, Retract Move, then Two Machines"
game=$scratch/takeback.pgn
printf '[Event "Kestrow takeback"]\n[White "?"]\n[Black "?"]\n[Result "*"]\n\n%s *\n' \
  "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. c3 Nf6 5. d4 exd4" >"$game"
debug=$out/takeback.debug
(
  cd "$scratch" &&
    exec "${isolate[@]}" timeout -k 10 900 xvfb-run -a -n 160 -s "-screen 0 1024x768x24" \
      bash "$here/xboard_keys.sh" "$(basename "$game")" "$debug" \
      xboard "${common_options[@]}" -fcp "$kestrow" -fn Kestrow -loadGameFile "$game" \
      -debug -nameOfDebugFile "$debug" -saveGameFile "$out/takeback.pgn"
) >"$out/takeback.console" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  fail "takeback: the session did not get through its steps (status $status):"$'\n'"$(grep -E '^(key|step)' "$out/takeback.console")"
fi
if [ -f "$debug" ]; then
  check_logs takeback "$debug" "$out/takeback.console" first
  # What Kestrow was sent, in order: the ten moves, undo, its own move as Black, remove.
  steps=$(grep -o -E '^[0-9]+ (>first : (undo|remove|go|playother|force)|<first : move .*)' "$debug" |
    cut -d' ' -f2- | sed '/: remove$/q' | tr '\n' ' ')
  echo "   Kestrow's steps up to the retraction: $steps"
  printf '%s' "$steps" | grep -q -E '>first : undo .*<first : move [a-h][1-8][a-h][1-8] .*>first : remove ' ||
    fail "takeback: XBoard did not send undo, then Kestrow's move, then remove"
fi
check_pgn takeback "$out/takeback.pgn" 1
# The game went on from the position after the retraction: its first eight plies are the
# loaded game's, the ninth is no longer 5. d4.
if ! grep -v '^\[' "$out/takeback.pgn" 2>/dev/null | tr '\n' ' ' |
  grep -q -E '^ *1\. e4 e5 2\. Nf3 Nc6 3\. Bc4 Bc5 4\. c3 Nf6 5\. '; then
  fail "takeback: the saved game does not start with the eight plies kept"
fi

# ---------------------------------------------------------------------------------------
# Games from set-up positions.

echo "== setup: three FENs from -loadPositionFile, each with both colours, against Fairy-Max"
positions=$out/positions.fen
cat >"$positions" <<'EOF'
r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4
rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2
rnbqkbnr/pppp1ppp/8/4p3/P3P3/8/1PPP1PPP/RNBQKBNR b KQkq - 0 2
EOF
debug=$out/setup.debug
(
  cd "$scratch" &&
    exec "${isolate[@]}" timeout -k 10 600 xvfb-run -a -n 161 -s "-screen 0 800x600x24" \
      xboard -noGUI "${common_options[@]}" -fcp "$kestrow" -fn Kestrow -xreuse -xreuse2 \
      -delayAfterQuit 5 -matchGames 6 -matchPause 300 -loadPositionFile "$positions" \
      -loadPositionIndex -2 -debug -nameOfDebugFile "$debug" -saveGameFile "$out/setup.pgn" \
      </dev/null >"$out/setup.console" 2>&1
)
status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  fail "setup: xboard still running after 600 s (a hung engine?)"
elif [ "$status" -ne 0 ]; then
  fail "setup: xboard exited with status $status"
fi
grep -q 'final score' "$out/setup.console" || fail "setup: xboard did not report a final score"
if [ -f "$debug" ]; then
  check_logs setup "$debug" "$out/setup.console" first
  edits=$(grep -c -E '^[0-9]+ >first : edit$' "$debug")
  dummies=$(grep -c -E '^[0-9]+ >first : a2a3$' "$debug")
  blacks=$(grep -c -E '^[0-9]+ >first : black$' "$debug")
  echo "   Kestrow was sent $edits set-ups with edit, $dummies with a2a3 first, $blacks with black"
  [ "$edits" -ge 6 ] || fail "setup: Kestrow got $edits positions with edit, 6 expected"
  [ "$dummies" -ge 2 ] || fail "setup: Kestrow got $dummies set-ups after a2a3, 2 expected"
  [ "$blacks" -ge 2 ] || fail "setup: Kestrow got $blacks set-ups after black, 2 expected"
fi
check_pgn setup "$out/setup.pgn" 6
fens=$(grep -c -F -f <(sed 's/ [0-9]* [0-9]*$//' "$positions") "$out/setup.pgn" 2>/dev/null)
[ "${fens:-0}" -eq 6 ] || fail "setup: $fens of 6 saved games start from the positions given"

echo "artefacts: $out"
if [ "$failures" -ne 0 ]; then
  echo "xboard_setup: $failures problem(s) found, see above and the logs in $out"
  exit 1
fi
echo "xboard_setup: takeback and set-up games clean"
