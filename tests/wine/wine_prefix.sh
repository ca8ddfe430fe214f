#!/usr/bin/env bash
# The Wine prefix that the Windows tests run the programs in, made fresh for each test run so
# that nothing touches ~/.wine. Making a prefix takes Wine tens of seconds, so it is done once
# here, and a wineserver kept for the run lets every later start skip its own. PROGRAM, a
# launcher of a Windows program, is run once at the end, so that the background processes
# Wine starts with the first program of a prefix start here and not inside a test, where
# they would keep the test's pipes open.
#
# usage: wine_prefix.sh setup PREFIX WINEBOOT WINESERVER PROGRAM
#        wine_prefix.sh cleanup PREFIX WINEBOOT WINESERVER
set -u
usage="usage: $0 setup PREFIX WINEBOOT WINESERVER PROGRAM | cleanup PREFIX WINEBOOT WINESERVER"
if { [ "${1:-}" != setup ] || [ $# -ne 5 ]; } && { [ "${1:-}" != cleanup ] || [ $# -ne 4 ]; }; then
  echo "$usage" >&2
  exit 2
fi
action=$1
WINEPREFIX=$2
wineboot=$3
wineserver=$4
program=${5:-}
export WINEPREFIX WINEDEBUG=-all

# Wine without address-space randomisation, where it can be turned off, as the launchers run
# it (launcher.in says why).
without_randomisation() {
  if setarch -R true 2>/dev/null; then
    setarch -R "$@"
  else
    "$@"
  fi
}

# Stops the run's wineserver and with it any program left running in the prefix.
stop_server() {
  if [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
  fi
}

stop_server
rm -rf "$WINEPREFIX"
if [ "$action" = cleanup ]; then
  exit 0
fi
mkdir -p "$WINEPREFIX" || exit 1
# The servers and processes started here outlive their commands: they must not hold the
# test's output open. Wine explains what it sets up; only a failure matters here.
log=$WINEPREFIX/wineboot.log
if ! without_randomisation "$wineboot" -i </dev/null >"$log" 2>&1; then
  cat "$log"
  echo "FAIL: wineboot could not make the prefix $WINEPREFIX"
  exit 1
fi
"$wineserver" -w
"$wineserver" -p 600 </dev/null >/dev/null 2>&1 || exit 1
"$program" </dev/null >/dev/null 2>&1 || { echo "FAIL: $program does not run under Wine"; exit 1; }
echo "Wine prefix ready: $WINEPREFIX"
