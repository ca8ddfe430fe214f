#!/usr/bin/env bash
# Kestrow as Scid's UCI analysis engine with three lines. Scid (Debian's scid) lists it in
# a throw-away engines.dat; its options file, which Scid reads as Tcl at start-up, opens
# the analysis window as the menu does (unless Scid has opened it), sets the lines to 3 as the window's spin box does,
# and once the analysis has settled writes what the window shows to a file. Scid clears its
# lines at each new depth, so all three stay in view only when each depth is reported in
# turn. Then a move is played on Scid's board and the lines must follow it.
#
# The lines shown must be the three lines of Kestrow's own analysis of each position (the
# engine asked directly, MultiPV 3 at depth 3), best first, with their scores.
#
# usage: scid_analysis.sh KESTROW ARTEFACTS_DIR
#
# Skips (exit 77) without scid, xvfb-run or xwd (x11-apps).
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 KESTROW ARTEFACTS_DIR" >&2
  exit 2
fi
kestrow=$(realpath "$1")
artefacts=$2
for tool in /usr/games/scid xvfb-run xwd; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

# Scid keeps its files in ~/.scidMAJOR.MINOR, by its version.
version=$(dpkg-query -W -f='${Version}' scid 2>/dev/null | sed 's/^[0-9]*://; s/^\([0-9]*\.[0-9]*\).*/\1/')
rm -rf "$artefacts"
mkdir -p "$artefacts/home/.scid$version/config"
work=$(cd "$artefacts" && pwd)
config=$work/home/.scid$version/config
cat >"$work/kestrow-logged" <<EOF
#!/bin/sh
tee -a "$work/to-engine.log" | "$kestrow" | tee -a "$work/from-engine.log"
EOF
chmod +x "$work/kestrow-logged"

cat >"$config/engines.dat" <<EOF
engine {
  Name Kestrow
  Cmd  {$work/kestrow-logged}
  Args {}
  Dir  {$work}
  Elo  0
  Time 0
  URL  {}
  UCI 1
  UCIoptions {}
}
EOF

# What the analysis window shows, written to shown-N.txt, N for each position, with a
# screenshot beside it; then Scid quits. A position is read when its lines have not changed
# for two seconds.
cat >"$config/options.dat" <<EOF
# Scid reads this file twice at start-up; the window is opened once.
if {[info exists ::kestrowStarted]} { return }
set ::kestrowStarted 1
proc ::kestrowShown {n} {
  set h .analysisWin1.hist.text
  if {![winfo exists \$h]} { return "" }
  return [\$h get 1.0 end]
}
proc ::kestrowWhenSettled {file then {last ""} {waited 0}} {
  set now [kestrowShown 1]
  if {[string trim \$now] ne "" && \$now eq \$last || \$waited > 60} {
    set f [open $work/\$file w]
    puts -nonewline \$f \$now
    close \$f
    # The analysis tab in front for the screenshot.
    ::createToplevel .analysisWin1
    update
    exec xwd -root -silent -out $work/\$file.xwd
    eval \$then
    return
  }
  after 2000 [list kestrowWhenSettled \$file \$then \$now [expr {\$waited + 1}]]
}
after 3000 {
  # Scid's first layout may open engine 1's window by itself.
  if {![winfo exists .analysisWin1]} { ::makeAnalysisWin 1 0 }
  after 2000 {
    set ::analysis(multiPVCount1) 3
    changePVSize 1
    # Its start button, unless the window started the engine on opening.
    if {!\$::analysis(analyzeMode1)} { .analysisWin1.b1.bStartStop invoke }
    kestrowWhenSettled shown-1.txt {
      sc_move addSan e4
      updateBoard -pgn
      updateAnalysis 1
      kestrowWhenSettled shown-2.txt { exit 0 }
    }
  }
}
EOF

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" /usr/games/scid >"$work/scid.out" 2>&1
scid_status=$?

echo "--- sent to the engine:"
cat "$work/to-engine.log" 2>/dev/null
status=0
if [ "$scid_status" -ne 0 ]; then
  echo "FAIL: Scid ended with status $scid_status"
  cat "$work/scid.out"
  status=1
fi

# check POSITION SIDE SHOWN: the lines Scid shows against the engine's own three lines. The
# engine scores for the side to move (SIDE, w or b), Scid for White.
check() {
  local position=$1 side=$2 shown=$3
  echo "--- Scid shows for '$position':"
  cat "$shown" 2>/dev/null || { echo "FAIL: nothing written"; status=1; return; }
  # Kestrow's own lines: at depth 3, "+0.32" for cp 32, best first.
  local expected
  expected=$(printf 'uci\nsetoption name MultiPV value 3\nposition %s\ngo depth 3\nquit\n' \
    "$position" | "$kestrow" |
    sed -n 's/^info depth 3 multipv \([0-9]\) score cp \(-\{0,1\}[0-9]*\) .*/\1 \2/p' |
    awk -v sign="$([ "$side" = w ] && echo 1 || echo -1)" \
      '{ printf "%d 3 %+.2f\n", $1, sign * $2 / 100 }')
  # Scid's lines: "1  3 +0.32 1.e4 e5 2.Nf3 (0.00)", the line's number, depth and score.
  local seen
  seen=$(awk 'NF >= 3 { print $1, $2, $3 }' "$shown")
  if [ "$(echo "$expected" | wc -l)" -ne 3 ] || [ "$seen" != "$expected" ]; then
    echo "FAIL: Scid shows lines"
    echo "$seen"
    echo "where Kestrow's three lines are"
    echo "$expected"
    status=1
  fi
}
check startpos w "$work/shown-1.txt"
check "startpos moves e2e4" b "$work/shown-2.txt"

if [ "$status" -eq 0 ]; then
  echo "passed: Scid showed Kestrow's three lines at depth 3, before and after a move"
else
  echo "FAILED (artefacts in $work)"
fi
exit "$status"
