#!/usr/bin/env bash
# Kestrow as GNOME Chess's opponent. A private mount namespace lays an engines.conf naming
# only Kestrow over /etc/gnome-chess/engines.conf, so GNOME Chess picks it as its first
# engine: a CECP entry, or with README the entry the README gives (UCI, levels by depth).
# On a virtual X server the user's first two moves are clicked on the board. Over CECP GNOME
# Chess never sends "new": it begins with xboard, random, force, the user's move and go.
# Kestrow must answer each go with exactly one move and GNOME Chess must go on, its window
# title back at "White to Move" (not that the computer player is confused).
#
# usage: gnome_chess_session.sh KESTROW ARTEFACTS_DIR [README]
#
# Skips (exit 77) without gnome-chess, xvfb-run, xdotool, xwd (x11-apps), dbus-run-session
# or python3, or where no mount namespace can be made (not root).
set -u

if [ "${1:-}" = "--inside" ]; then
  # On the virtual X server, in the namespace: GNOME Chess started and played.
  work=$2
  log() { echo "$*"; }
  dbus-run-session -- /usr/games/gnome-chess >"$work/gnome-chess.out" 2>&1 &
  chess=$!
  status=1

  # wait_for SECONDS COMMAND...: until the command succeeds.
  wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
      if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$chess" 2>/dev/null; then
        return 1
      fi
      sleep 0.2
    done
  }
  # A CECP engine's move, or a UCI engine's bestmove.
  # shellcheck disable=SC2317  # the tests below are run through wait_for
  moves_from_engine() { grep -c -E '^(move|bestmove) ' "$work/from-engine.log" 2>/dev/null; }
  # shellcheck disable=SC2317
  has_moves() { [ "$(moves_from_engine)" -ge "$1" ]; }
  # shellcheck disable=SC2317
  title_is() { [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; }
  # shellcheck disable=SC2317
  find_window() { window=$(xdotool search --onlyvisible --name 'to Move' 2>/dev/null | head -1) && [ -n "$window" ]; }

  # shellcheck disable=SC2317
  # The board's dark frame, found in a screenshot of the window: its left and top edge and
  # the size of a square (the frame is half a square wide on each side, nine squares across).
  board_geometry() {
    xwd -id "$window" -silent >"$work/window.xwd" || return 1
    python3 - "$work/window.xwd" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header, width, height, bits, line, colours = fields[0], fields[4], fields[5], fields[11], fields[12], fields[19]
if bits != 32:
    sys.exit(1)
pixels = data[header + colours * 12:]
# The first row with a long dark run is the frame's top edge: it spans the whole board.
for y in range(height):
    row = pixels[y * line:(y + 1) * line]
    run, start = 0, 0
    for x in range(width):
        blue, green, red = row[4 * x], row[4 * x + 1], row[4 * x + 2]
        if max(red, green, blue) < 70:
            run += 1
            # A window not drawn yet is dark from its first row.
            if run >= 200 and y > 10 and x - run > 10:
                end = x
                while end + 1 < width and max(row[4 * end + 4:4 * end + 7]) < 70:
                    end += 1
                start = x - run + 1
                print(start, y, (end - start + 1) // 9)
                sys.exit(0)
        else:
            run = 0
sys.exit(1)
EOF
  }
  # click SQUARE: a click in the middle of the square, as White sees the board.
  click() {
    local file=$(($(printf '%d' "'${1:0:1}") - 97)) rank=${1:1:1}
    local x=$((left + square / 2 + file * square + square / 2))
    local y=$((top + square / 2 + (8 - rank) * square + square / 2))
    xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.5
  }
  # move FROM TO REPLIES: the user's move, then until the engine has written REPLIES moves.
  move() {
    log "user: $1$2"
    click "$1" && click "$2" &&
      wait_for 30 has_moves "$3" &&
      sleep 2 &&
      [ "$(moves_from_engine)" -eq "$3" ] &&
      wait_for 10 title_is "White to Move"
  }

  if wait_for 60 find_window &&
    wait_for 30 grep -q -E '^(random|isready)$' "$work/to-engine.log" &&
    wait_for 30 board_geometry >/dev/null &&
    read -r left top square < <(board_geometry) &&
    log "board at $left,$top, squares of $square pixels" &&
    move e2 e4 1 &&
    move d2 d4 2; then
    status=0
  else
    log "stopped: window '$(xdotool getwindowname "${window:-0}" 2>/dev/null)'," \
      "$(moves_from_engine) engine moves"
  fi
  # GNOME Chess itself goes, so that dbus-run-session ends its bus with it.
  for pid in $(pgrep -P "$chess"); do
    kill "$pid" 2>/dev/null
  done
  wait "$chess" 2>/dev/null
  exit "$status"
fi

if [ $# -ne 2 ] && [ $# -ne 3 ]; then
  echo "usage: $0 KESTROW ARTEFACTS_DIR [README]" >&2
  exit 2
fi
kestrow=$(realpath "$1")
artefacts=$2
readme=${3:+$(realpath "$3")}
for tool in /usr/games/gnome-chess xvfb-run xdotool xwd dbus-run-session python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
if ! unshare --mount --propagation private true 2>/dev/null || [ ! -f /etc/gnome-chess/engines.conf ]; then
  echo "SKIPPED: no private mount namespace here (not root) to list Kestrow for GNOME Chess"
  exit 77
fi

rm -rf "$artefacts"
mkdir -p "$artefacts/home"
work=$(cd "$artefacts" && pwd)
# The engine as GNOME Chess starts it, with what it reads and writes kept.
cat >"$work/kestrow-logged" <<EOF
#!/bin/sh
tee -a "$work/to-engine.log" | "$kestrow" | tee -a "$work/from-engine.log"
EOF
chmod +x "$work/kestrow-logged"
if [ -n "$readme" ]; then
  # The README's entry as a user copies it, with the binary this test logs.
  awk '/^ *\[Kestrow\]$/ { entry = 1 } entry && /^ *$/ { exit } entry { sub(/^ +/, ""); print }' \
    "$readme" | sed "s|^binary=.*|binary=$work/kestrow-logged|" >"$work/engines.conf"
  if ! grep -q '^protocol=' "$work/engines.conf" || ! grep -q '^binary=' "$work/engines.conf"; then
    echo "FAIL: no [Kestrow] entry with protocol= and binary= in $readme"
    exit 1
  fi
else
  printf '[Kestrow]\nprotocol=cecp\nbinary=%s\n' "$work/kestrow-logged" >"$work/engines.conf"
fi
protocol=$(sed -n 's/^protocol=//p' "$work/engines.conf")
echo "--- engines.conf:"
cat "$work/engines.conf"

# A throw-away home, and settings at their defaults: the first engine plays Black.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
export XDG_DATA_HOME=$work/home/data GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# shellcheck disable=SC2016  # expanded by the inner shell
unshare --mount --propagation private sh -c \
  'mount --bind "$1" /etc/gnome-chess/engines.conf && shift && exec "$@"' sh "$work/engines.conf" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$work"
status=$?
# What the session bus started for GNOME Chess (portals, the accessibility bus) may outlive
# it: every process still running in this test's home goes.
grep -l -s -F "HOME=$work/home" /proc/[0-9]*/environ | cut -d/ -f3 | while read -r pid; do
  kill "$pid" 2>/dev/null
done

echo "--- sent to the engine:"
cat "$work/to-engine.log" 2>/dev/null
echo "--- written by the engine:"
cat "$work/from-engine.log" 2>/dev/null
if [ "$protocol" = uci ]; then
  # The README's entry: GNOME Chess's default level, easy, is Kestrow's depth 1, and the
  # engine's first reply is in the second position.
  reply=$(sed -n 's/^bestmove \([a-h1-8qrbn]*\).*/\1/p' "$work/from-engine.log" | head -1)
  go=$'go wtime 30000 btime 30000 depth 1'
  expected=$'uci\nucinewgame\nisready\nposition startpos moves e2e4\n'"$go"
  expected+=$'\nposition startpos moves e2e4 '"$reply"$' d2d4\n'"$go"
else
  # The opening GNOME Chess sends: no "new", force before the first move.
  expected=$'xboard\nrandom\nforce\ne2e4\ngo\nforce\nd2d4\ngo'
fi
if [ "$status" -eq 0 ] && [ "$(cat "$work/to-engine.log")" != "$expected" ]; then
  echo "FAIL: GNOME Chess sent another sequence than $expected"
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "passed: Kestrow answered each go of GNOME Chess once, and the game went on"
else
  echo "FAILED (artefacts in $work)"
fi
exit "$status"
