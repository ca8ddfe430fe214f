#!/usr/bin/env bash
# Fairy-Max as the GUI tests start it: Debian's fairymax with the line "computer" taken out of
# what it reads. Debian's Fairy-Max 5.0b dies of a segmentation fault in about half of its runs
# when it reads a command it does not know before the first move of a game, and XBoard sends
# "computer" to both engines at the start of an engine-against-engine game
# (`printf 'xboard\nprotover 2\nnew\ncomputer\n' | fairymax` exits 139 in about 5 runs of
# 10). XBoard in -noGUI mode then waits for the dead engine's move until the test times out.
# Fairy-Max does not know the command anyway (it answers "Error (unknown command): computer"
# when it lives through it), so taking it out changes nothing else.
#
# usage: fairymax_filtered.sh
#
# Fairy-Max is started without arguments, whatever this script is given: XBoard, splitting an
# engine command whose last word is quoted (as the tests quote this script's path), passes an
# empty argument after it, which Fairy-Max would take for the name of its piece-description
# file, and then it would announce no features.
#
# Fairy-Max takes this script's process (exec), so it is the process XBoard started: XBoard's
# signals reach it, XBoard sees its exit status, and its standard output and error are
# XBoard's pipe. Only its standard input comes through the filter, line by line (sed -u),
# from XBoard's pipe. The filter's error output is dropped so that it holds no end of XBoard's
# pipe from the engine: when Fairy-Max ends, XBoard sees the end of its output at once. The
# filter ends when XBoard closes its pipe to the engine, or at the first line it can no longer
# pass on.
#
# Looks for fairymax in PATH, then in /usr/games where Debian installs it.
PATH=$PATH:/usr/games
if ! command -v fairymax >/dev/null; then
  echo "$0: fairymax is not installed" >&2
  exit 127
fi
exec 3< <(exec sed -u '/^computer$/d' 2>/dev/null)
exec fairymax <&3 3<&-
