#!/usr/bin/env bash
# Plays Kestrow through the real XBoard GUI (in -noGUI match mode on a virtual X server):
# Kestrow against Fairy-Max in both seats and Kestrow against itself, with XBoard testing
# every move for legality and every result claim for truth.
#
# usage: xboard_match.sh KESTROW_BINARY OUTPUT_DIR
#
# Exits 0 when every game finished cleanly, 1 on any illegal move, false claim, time forfeit,
# engine crash or protocol complaint, 2 on bad usage, and 77 (ctest's skip code) when xboard,
# xvfb-run or fairymax is not installed. OUTPUT_DIR keeps the PGN, XBoard's debug log and
# console output of each match.
#
# Knobs for trying the harness out (the defaults are what CI runs):
#   KESTROW_MATCH_TC       XBoard -tc, minutes[:seconds] for 40 moves (default 5). Kestrow
#                          ignores the clock, so only a hung or very slow engine loses on time.
#   KESTROW_MATCH_GAMES    games in each Kestrow-Fairy-Max match, one per seat (default 4)
#   KESTROW_MATCH_TIMEOUT  seconds before a match is called hung (default 60 + 90 per game)
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 KESTROW_BINARY OUTPUT_DIR" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=xboard_common.sh
. "$(dirname "$0")/xboard_common.sh" || exit 2

require_xboard_tools

kestrow=$(readlink -f "$1")
out=$2
if [ ! -x "$kestrow" ] || [ -d "$kestrow" ]; then
  echo "FAIL: engine binary '$1' is not an executable file" >&2
  exit 2
fi
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
rm -f "$out"/match-*.pgn "$out"/match-*.debug "$out"/match-*.console "$out"/match-*.exits \
  "$out"/openings-*.pgn

tc=${KESTROW_MATCH_TC:-5}
games_per_seat=${KESTROW_MATCH_GAMES:-4}
# Fairy-Max behind the filter that keeps "computer" from it (see fairymax_filtered.sh).
fairymax=$(fairymax_command)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-xboard.XXXXXX") || exit 2
# timeout(1) runs each match in a process group of its own; if this script is stopped, that
# group (xvfb-run, Xvfb, xboard and the engines) goes with it.
match_group=""
cleanup() {
  [ -n "$match_group" ] && kill -KILL -- "-$match_group" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
scratch_home "$scratch"

# The settings file XBoard would read is hidden where that can be done.
isolate_xboard || note_user_settings

# Opening lines the matches start from, so that two deterministic engines do not play the
# same game in every round. With -lgi -2 each line is played twice with colours swapped.
write_openings() {
  local file=$1
  shift
  : >"$file"
  local line
  for line in "$@"; do
    printf '[Event "Kestrow opening"]\n[White "?"]\n[Black "?"]\n[Result "*"]\n\n%s *\n\n' \
      "$line" >>"$file"
  done
}
write_openings "$out/openings-a.pgn" "1. e4 e5 2. Nf3 Nc6" "1. d4 d5 2. c4 e6"
write_openings "$out/openings-b.pgn" "1. e4 c5 2. Nf3 d6" "1. c4 e5 2. Nc3 Nf6"
write_openings "$out/openings-c.pgn" "1. e4 e6 2. d4 d5" "1. d4 Nf6 2. c4 g6"

# XBoard in -noGUI mode does not notice an engine that dies: the game just stops until the
# match times out. So Kestrow runs under a small wrapper that records its process's exit
# status, and the match is stopped as soon as one of them exits abnormally. The wrapper
# passes on the signals XBoard may send to what it thinks is the engine.
# write_wrapper FILE EXITS_LOG
write_wrapper() {
  cat >"$1" <<EOF
#!/bin/sh
echo "start \$\$" >>"$2"
# (a plain background job would get /dev/null as its standard input)
exec 3<&0
"$kestrow" <&3 3<&- &
child=\$!
exec 3<&-
trap 'echo "signal \$\$ 2" >>"$2"; kill -INT \$child 2>/dev/null' INT
trap 'echo "signal \$\$ 15" >>"$2"; kill -TERM \$child 2>/dev/null' TERM
while :; do
  wait \$child
  status=\$?
  [ \$status -gt 128 ] && kill -0 \$child 2>/dev/null && continue
  break
done
echo "exit \$\$ \$status" >>"$2"
EOF
  chmod +x "$1"
}

# Lines of an exits log whose Kestrow process ended with a non-zero status, other than by a
# signal that XBoard sent it (which it does only to engines that ask for signals).
bad_exits() {
  awk '
    $1 == "signal" { sent[$2 " " $3] = 1 }
    $1 == "exit" && $3 != 0 && !(($2 " " ($3 - 128)) in sent) {
      print "process " $2 " exit status " $3 ($3 > 128 ? " (signal " $3 - 128 ")" : "")
    }' "$1"
}

# run_match NAME GAMES OPENINGS INDEX FIRST SECOND
# FIRST and SECOND are "kestrow" or "fairymax". XBoard's debug log lines of Kestrow's seats
# are held to Kestrow's protocol.
run_match() {
  local name=$1 games=$2 openings=$3 index=$4 first=$5 second=$6
  local match_timeout=${KESTROW_MATCH_TIMEOUT:-$((60 + 90 * games))}
  local pgn="$out/match-$name.pgn" debug="$out/match-$name.debug" console="$out/match-$name.console"
  local exits="$out/match-$name.exits" wrapper="$scratch/kestrow-$name"
  local engine_args=() seats="" seat engine
  : >"$exits"
  write_wrapper "$wrapper" "$exits"
  for seat in first second; do
    [ "$seat" = first ] && engine=$first || engine=$second
    if [ "$engine" = kestrow ]; then
      engine_args+=("-${seat:0:1}cp" "$wrapper" "-${seat:0:1}n" Kestrow)
      seats+=" $seat"
    else
      # Fairy-Max gets a 3-ply search through its own init string, which leaves Kestrow's
      # seat alone (XBoard's -depth would send "sd" to both engines).
      engine_args+=("-${seat:0:1}cp" "$fairymax" "-${seat:0:1}n" Fairy-Max -"$seat"InitString $'new\nsd 3\n')
    fi
  done

  echo "== match $name: $first (first) vs $second (second), $games games"
  local started=$SECONDS status crashed=""
  (
    cd "$scratch" &&
      exec "${isolate[@]}" timeout -k 10 "$match_timeout" xvfb-run -a -n 140 -s "-screen 0 800x600x24" \
        xboard -noGUI \
        -saveSettingsOnExit false -soundProgram "" -popupExitMessage false -popupMoveErrors false \
        "${engine_args[@]}" -xreuse -xreuse2 -delayAfterQuit 5 \
        -matchGames "$games" -matchPause 300 \
        -loadGameFile "$openings" -loadGameIndex "$index" -timeDelay 0 \
        -tc "$tc" -mps 40 -autoCallFlag true -xponder \
        -testLegality true -testClaims true -checkMates true \
        -materialDraws true -trivialDraws false -repeatsToDraw 3 -ruleMoves 0 \
        -adjudicateDrawMoves 150 -adjudicateLossThreshold 0 \
        -debug -nameOfDebugFile "$debug" -engineDebugOutput 1 \
        -saveGameFile "$pgn" </dev/null >"$console" 2>&1
  ) &
  match_group=$!
  while kill -0 "$match_group" 2>/dev/null; do
    crashed=$(bad_exits "$exits")
    if [ -n "$crashed" ]; then
      # XBoard does not always go on SIGTERM once an engine is gone; KILL what is left.
      kill -TERM -- "-$match_group" 2>/dev/null
      sleep 3
      kill -KILL -- "-$match_group" 2>/dev/null
      break
    fi
    sleep 1
  done
  wait "$match_group"
  status=$?
  echo "   finished in $((SECONDS - started)) s, xboard exit status $status"

  # Every Kestrow process must have exited, with status 0, once XBoard told it to quit.
  local waited=0 starts ends
  while :; do
    starts=$(grep -c '^start' "$exits")
    ends=$(grep -c '^exit' "$exits")
    [ "$starts" -eq "$ends" ] || [ "$waited" -ge 10 ] && break
    sleep 1
    waited=$((waited + 1))
  done
  # Nothing of the match may outlive it.
  kill -KILL -- "-$match_group" 2>/dev/null
  match_group=""
  crashed=$(bad_exits "$exits")
  if [ -n "$crashed" ]; then
    fail "match $name: Kestrow exited abnormally:"$'\n'"$crashed"
  elif [ "$starts" -ne "$ends" ]; then
    fail "match $name: $((starts - ends)) of $starts Kestrow processes did not exit after quit"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "match $name: xboard still running after $match_timeout s (a hung engine?)"
  elif [ "$status" -ne 0 ]; then
    fail "match $name: xboard exited with status $status"
  fi
  [ -n "$crashed" ] && return
  [ -f "$debug" ] || {
    fail "match $name: no debug log written"
    return
  }
  grep -q 'final score' "$console" || fail "match $name: xboard did not report a final score"
  check_logs "$name" "$debug" "$console" "$seats"
  check_pgn "$name" "$pgn" "$games"
}


run_match kestrow-first "$games_per_seat" "$out/openings-a.pgn" -2 kestrow fairymax
run_match kestrow-second "$games_per_seat" "$out/openings-b.pgn" -2 fairymax kestrow
run_match kestrow-self 2 "$out/openings-c.pgn" -1 kestrow kestrow

# Scores from Kestrow's side against Fairy-Max, and by colour in the games against itself.
printf '%s' "$all_games" | awk -F'\t' '
  $1 != "kestrow-self" && $4 ~ /^(1-0|0-1|1\/2-1\/2)$/ {
    n++
    if ($4 == "1/2-1/2") { d++; if ($2 == "Kestrow") dw++; else db++ }
    else if (($4 == "1-0") == ($2 == "Kestrow")) { w++; if ($2 == "Kestrow") ww++; else wb++ }
    else { l++; if ($2 == "Kestrow") lw++; else lb++ }
  }
  $1 == "kestrow-self" && $4 ~ /^(1-0|0-1|1\/2-1\/2)$/ {
    s++; if ($4 == "1-0") sw++; else if ($4 == "0-1") sb++; else sd++
  }
  END {
    printf "%d games kestrow-fairymax: +%d -%d =%d (as white +%d -%d =%d, as black +%d -%d =%d)\n",
      n, w, l, d, ww, lw, dw, wb, lb, db
    printf "%d games kestrow-kestrow: white wins %d, black wins %d, draws %d\n", s, sw, sb, sd
  }'
echo "artefacts: $out"

if [ "$failures" -ne 0 ]; then
  echo "xboard_match: $failures problem(s) found, see above and the logs in $out"
  exit 1
fi
echo "xboard_match: all games clean"
