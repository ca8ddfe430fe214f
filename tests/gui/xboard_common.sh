# shellcheck shell=bash
# Shared by the scripts that play Kestrow through XBoard: keeping XBoard away from the
# user's settings, and reading what XBoard logged and saved. Sourced, not run; the caller
# sets "set -u" and reads $failures at the end.

# Debian installs xboard and fairymax into /usr/games, which root's PATH usually lacks.
export PATH="$PATH:/usr/games"

# Exits with ctest's skip code 77 unless xboard, xvfb-run and fairymax are all installed.
require_xboard_tools() {
  local tool path
  for tool in xboard xvfb-run fairymax; do
    if ! path=$(command -v "$tool") || [ ! -x "$path" ] || [ -d "$path" ]; then
      echo "SKIPPED: xboard/xvfb-run/fairymax not installed ($tool is missing)"
      exit 77
    fi
  done
}

# The engine command, for XBoard's -fcp or -scp, that starts Fairy-Max through
# fairymax_filtered.sh beside this file (which says why). XBoard splits an engine command at
# blanks outside quotes, so the script's path is quoted; bash runs it, exec bit or not.
fairymax_command() {
  local path
  path="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fairymax_filtered.sh" || return 1
  case $path in
    *'"'*) printf "bash '%s'" "$path" ;;
    *) printf 'bash "%s"' "$path" ;;
  esac
}

# scratch_home DIR: a throw-away HOME (and XDG directories) for GTK's caches and whatever else
# the programs want to write there.
scratch_home() {
  export HOME=$1
  export XDG_CONFIG_HOME=$1/config XDG_CACHE_HOME=$1/cache XDG_DATA_HOME=$1/data
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# XBoard finds "~" through the password database, not $HOME, and its system settings file
# (/etc/xboard/xboard.conf) makes it read ~/.xboardrc from there. Where a private mount
# namespace may be made (as root, in CI), that settings file is hidden from XBoard, which then
# runs on its built-in defaults and the options it is given. Elsewhere those options still
# override what a user saved, but options not named would come from ~/.xboardrc.
#
# isolate_xboard [MOUNT_COMMAND...] sets the array "isolate" to a command prefix that runs its
# arguments in such a namespace, after the settings file is hidden and each further mount
# command (a shell command line) has run; it returns 1, with "isolate" empty, where no such
# namespace can be made.
# shellcheck disable=SC2120  # the mount commands are optional
isolate_xboard() {
  local mounts='mount --bind /dev/null /etc/xboard/xboard.conf' extra
  for extra in "$@"; do
    mounts+=" && $extra"
  done
  isolate=()
  unshare --mount --propagation private sh -c "$mounts" 2>/dev/null || return 1
  # shellcheck disable=SC2034  # used by the scripts that source this one
  isolate=(unshare --mount --propagation private sh -c "$mounts"' && exec "$@"' sh)
}

# A note for runs where XBoard may read the user's own settings.
note_user_settings() {
  local user_rc
  user_rc="$(getent passwd "$(id -u)" | cut -d: -f6)/.xboardrc"
  [ -f "$user_rc" ] && echo "note: cannot hide XBoard's settings files; $user_rc is read too"
  return 0
}

# What XBoard says about moves, claims, clocks and engine processes, in its console output
# or its debug log; any of these sinks the run.
xboard_complaints='Illegal move|Forfeit due to|False illegal-move claim|False win claim|False draw claim'
xboard_complaints+='|exited unexpectedly|Error reading from|Error writing to|Failed to start'
xboard_complaints+="|wins on time|flag fell|Both flags|Bad FEN|Engine aborts game|tellusererror"
xboard_complaints+='|does not support|Engine did not send'

check_logs() {
  local name=$1 debug=$2 console=$3 seats=$4 lines seat
  # A loaded opening that XBoard cannot parse would silently shorten the test.
  lines=$(grep -n -E 'Parsed IllegalMove|Illegal move:' "$debug" "$console" | head -5)
  [ -n "$lines" ] && fail "match $name: an opening line did not load:"$'\n'"$lines"
  lines=$(grep -n -E "$xboard_complaints" "$console" | head -10)
  [ -n "$lines" ] && fail "match $name: xboard reported on its console:"$'\n'"$lines"
  # In the debug log, look at XBoard's own remarks and at what Kestrow's seats wrote; the
  # other engine's lines are its own business (Fairy-Max, for one, does not know "result").
  lines=$(grep -n -E "$xboard_complaints" "$debug" | grep -v -E '^[0-9]+:[0-9]+ [<>](first|second)' | head -10)
  [ -n "$lines" ] && fail "match $name: xboard reported in its debug log:"$'\n'"$lines"
  for seat in $seats; do
    # "<first : Error (unknown command): foo" or "<second: Illegal move: e2e4" and the like:
    # Kestrow rejecting something XBoard sent. Show what XBoard sent just before.
    lines=$(grep -n -E "^[0-9]+ <$seat *: *(Error|Illegal move|tellusererror|telluser)" "$debug" | head -10)
    if [ -n "$lines" ]; then
      fail "match $name: Kestrow ($seat engine) complained about what XBoard sent:"$'\n'"$lines"
      local where
      where=$(printf '%s\n' "$lines" | head -1 | cut -d: -f1)
      echo "   context (debug log lines $((where > 8 ? where - 8 : 1))-$where):"
      sed -n "$((where > 8 ? where - 8 : 1)),${where}p" "$debug" | sed 's/^/     /'
    fi
  done
}

# Reads the PGN XBoard saved: one line per game with its round, players, result, number of
# moves and how it ended (the comment XBoard puts before the result).
pgn_games() {
  awk '
    function flush() {
      if (!have) return
      text = movetext; ending = ""
      while (match(text, /\{[^}]*\}/)) { ending = substr(text, RSTART + 1, RLENGTH - 2); text = substr(text, RSTART + RLENGTH) }
      moves = 0; text = movetext
      while (match(text, / [0-9]+\./)) { moves = substr(text, RSTART + 1, RLENGTH - 2) + 0; text = substr(text, RSTART + RLENGTH) }
      gsub(/\t/, " ", ending)
      printf "%s\t%s\t%s\t%s\t%d\t%s\n", round, white, black, result, moves, ending
      have = 0; movetext = ""
    }
    /^\[Event / { flush(); have = 1; round = "?"; white = "?"; black = "?"; result = "?"; next }
    /^\[Round "/ { round = $0; sub(/^\[Round "/, "", round); sub(/"\].*/, "", round); next }
    /^\[White "/ { white = $0; sub(/^\[White "/, "", white); sub(/"\].*/, "", white); next }
    /^\[Black "/ { black = $0; sub(/^\[Black "/, "", black); sub(/"\].*/, "", black); next }
    /^\[Result "/ { result = $0; sub(/^\[Result "/, "", result); sub(/"\].*/, "", result); next }
    /^\[/ { next }
    { movetext = movetext " " $0 }
    END { flush() }
  ' "$1"
}

all_games=""
check_pgn() {
  local name=$1 pgn=$2 expected=$3 count round white black result moves ending
  if [ ! -s "$pgn" ]; then
    fail "match $name: no games saved in $pgn"
    return
  fi
  count=0
  while IFS=$'\t' read -r round white black result moves ending; do
    count=$((count + 1))
    echo "   round $round: $white - $black $result after $moves moves {$ending}"
    case $result in
      1-0 | 0-1 | 1/2-1/2) ;;
      *) fail "match $name round $round: game has no result ($result)" ;;
    esac
    if printf '%s' "$ending" | grep -q -i -E 'illegal|false|forfeit|time|flag|exit|abort|crash|error|disconnect'; then
      fail "match $name round $round: game ended with {$ending}"
    fi
    all_games+="$name"$'\t'"$white"$'\t'"$black"$'\t'"$result"$'\n'
  done < <(pgn_games "$pgn")
  [ "$count" -eq "$expected" ] || fail "match $name: $count games saved, $expected expected"
}
