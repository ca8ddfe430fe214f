#!/usr/bin/env bash
# Plays scripted sessions with the engine binary under valgrind's memcheck: a whole game
# against the engine with a new game in the middle, force mode, "go", and malformed and
# illegal moves, ending in "quit"; and a shorter one that ends at the end of input, in the
# middle of a line.
#
#   tests/fuzz/memcheck.sh BUILD/kestrow
#
# Exit status 0 when clean, 1 on any finding, 77 (skipped) when valgrind is missing.
#
# What counts: every memory error (invalid read or write, use of uninitialised values,
# bad free) and every block definitely, indirectly or possibly lost. Blocks still
# reachable at exit are listed but do not count: at "quit" the process may end without
# releasing its position table, which it holds to the end, and that is not a leak.
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 KESTROW_BINARY" >&2
    exit 2
fi
binary=$1
if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind not found: memcheck skipped"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-memcheck.XXXXXX")
failed=0

# Valgrind 3.19 cannot read the DWARF 5 debug information that clang 14 writes by default
# and gives up before the program starts. Such a binary is checked as a copy without its
# debug sections: the reports then name functions but no source lines.
valgrind --tool=none --log-file="$work/probe.valgrind" "$binary" </dev/null >/dev/null 2>&1
if grep -q "debuginfo reader" "$work/probe.valgrind"; then
    echo "valgrind cannot read the debug information of $binary: checking a stripped copy"
    objcopy --strip-debug "$binary" "$work/kestrow" && binary=$work/kestrow
fi

# Runs one session. The engine's answers are deterministic: the White moves below are
# legal against its replies, so a session that goes differently (more error lines, fewer
# engine moves, no final pong) means the engine now plays other moves and the script
# needs new White moves, or the engine broke.
#   session NAME ENGINE_MOVES ERROR_LINES LAST_LINE < INPUT
session() {
    local name=$1 expected_moves=$2 expected_errors=$3 last_line=$4
    local input=$work/$name.in output=$work/$name.out log=$work/$name.valgrind
    cat >"$input"
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
        --error-exitcode=1 --log-file="$log" "$binary" <"$input" >"$output"
    local status=$?
    local moves errors
    moves=$(grep -c '^move ' "$output")
    errors=$(grep -c -E '^(Illegal move|Error)' "$output")
    echo "== $name: exit status $status, $moves engine moves, $errors error lines"
    sed -n -e '/HEAP SUMMARY/,$p' "$log" | sed -e 's/^==[0-9]*== //' -e '/^$/d'
    if [ "$status" -ne 0 ]; then
        echo "FAILED: valgrind reported errors or leaks; full report: $log"
        failed=1
    fi
    if [ "$moves" -ne "$expected_moves" ] || [ "$errors" -ne "$expected_errors" ] ||
        [ "$(tail -n 1 "$output")" != "$last_line" ]; then
        echo "FAILED: the session did not go as scripted (expected $expected_moves engine" \
            "moves, $expected_errors error lines, last line '$last_line'); output: $output"
        failed=1
    fi
}

# White plays against the engine, which answers as Black; "new" starts a second game, in
# which force mode sets up a position, "go" lets the engine move, and the game goes on.
session game_to_quit 9 3 "pong 2" <<'SESSION'
xboard
protover 2
accepted usermove
accepted ping
ping 1
new
usermove e2e4
usermove b1c3
usermove e4e5x
usermove e1e3
usermove
usermove g1f3
usermove d2d4
new
usermove d2d4
usermove c2c4
force
usermove b1c3
usermove e7e6
usermove g1f3
go
usermove c1d2
usermove a2a3
ping 2
quit
SESSION

# No "quit": the input ends in the middle of the last line. "playother" hands Black to the
# engine in the middle of a game; h7h6 is a Black move with White to move.
session end_of_input 3 2 "pong 3" < <(
    printf 'xboard\nnew\nusermove e2e4\nforce\nusermove d2d4\nusermove e7e6\nplayother\n'
    printf 'usermove c2c4\nusermove z9z9\nusermove h7h6\ngo\nping 3'
)

if [ "$failed" -ne 0 ]; then
    echo "memcheck FAILED; work directory kept: $work"
    exit 1
fi
echo "memcheck passed: no memory errors, nothing lost"
rm -rf "$work"
