#!/usr/bin/env bash
# Runs on a virtual X server for xboard_setup.sh: starts XBoard's window with the command
# given, and presses XBoard's keys for a takeback, each once the debug log shows that the
# step before it is done.
#
# usage: xboard_keys.sh WINDOW_NAME DEBUG_LOG XBOARD_COMMAND...
#
# Exits 0 when every step was seen in the debug log, 1 when one was not in time.
set -u
window_name=$1 debug=$2
shift 2
"$@" </dev/null &
xboard=$!

# wait_for PATTERN COUNT SECONDS: until the debug log holds COUNT lines matching PATTERN.
wait_for() {
  local deadline=$((SECONDS + $3))
  while [ "$(grep -c -E "$1" "$debug" 2>/dev/null)" -lt "$2" ]; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$xboard" 2>/dev/null; then
      echo "step not reached in $3 s: $2 lines matching '$1' in $debug"
      return 1
    fi
    sleep 0.2
  done
}

# press KEY PATTERN COUNT SECONDS: the key, then the wait for what it makes XBoard do.
press() {
  echo "key $1"
  xdotool windowfocus "$window" key "$1" && wait_for "$2" "$3" "$4"
}

status=1
# The ten loaded moves; then Edit Game's Back (undo), Machine Black (Kestrow replies),
# Retract Move (remove), Two Machines (the game is played to its end: a GameEnds line with
# a reason, not the ones of the reset and of loading the game).
if wait_for '^[0-9]+ >first : usermove' 10 60 &&
  window=$(xdotool search --sync --onlyvisible --name "$window_name" | head -1) &&
  [ -n "$window" ] &&
  press alt+Left '^[0-9]+ >first : undo' 1 30 &&
  press ctrl+b '^[0-9]+ <first : move ' 1 60 &&
  press ctrl+x '^[0-9]+ >first : remove' 1 30 &&
  press ctrl+t '^GameEnds\([0-9]+, [A-Za-z]' 1 600; then
  status=0
fi
sleep 1
kill "$xboard" 2>/dev/null
wait "$xboard" 2>/dev/null
exit "$status"
