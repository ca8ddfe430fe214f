#!/bin/sh
# Runs a web test that needs a native program, or reports it skipped (status 77) when that
# program was not built: no C++ compiler or no GoogleTest for this machine.
# usage: if_built.sh PROGRAM COMMAND [ARGUMENT...]
program=$1
shift
if [ ! -x "$program" ]; then
  echo "SKIPPED: $program was not built (on Debian: apt-get install g++ libgtest-dev)"
  exit 77
fi
exec "$@"
