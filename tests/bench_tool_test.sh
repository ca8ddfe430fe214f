#!/usr/bin/env bash
# kestrow-bench's output is read by scripts: its shape and its errors are checked here.
# usage: bench_tool_test.sh KESTROW_BENCH
set -u
bench=${1:?usage: bench_tool_test.sh KESTROW_BENCH}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_output() {  # name, expected text, command...
  local name=$1 want=$2; shift 2
  local got; got=$("$@" 2>&1); local status=$?
  [ "$status" = 0 ] || fail "$name: exit status $status"
  [ "$got" = "$want" ] || fail "$name: got '$got', want '$want'"
}

expect_error() {  # name, command...: one line on standard error, nothing on standard output, status 2
  local name=$1; shift
  local out err status
  out=$("$@" 2>/tmp/bench_tool_err.$$); status=$?
  err=$(cat /tmp/bench_tool_err.$$); rm -f /tmp/bench_tool_err.$$
  [ "$status" = 2 ] || fail "$name: exit status $status, want 2"
  [ -z "$out" ] || fail "$name: wrote '$out' to standard output"
  if [ -z "$err" ] || [ "$(printf '%s\n' "$err" | wc -l)" != 1 ]; then
    fail "$name: standard error '$err' is not one line"
  fi
}

expect_output "moves in generation order" "$(printf '%s\n' 'a2a4 7' 'a2a3 0' 'b2b4 7' 'b2b3 0' \
  'c2c4 7' 'c2c3 0' 'd2d4 7' 'd2d3 0' 'e2e4 7' 'e2e3 0' 'f2f4 7' 'f2f3 0' 'g2g4 7' 'g2g3 0' \
  'h2h4 7' 'h2h3 0' 'b1c3 0' 'b1a3 0' 'g1h3 0' 'g1f3 0')" "$bench" moves startpos
# The king steps clockwise from file a, the rook's rays towards rank 8 and then file a; the
# promotions (rook, knight, bishop, queen) and castling come after every piece's moves.
expect_output "promotions and castling with their types" "$(printf '%s\n' 'e1d1 0' 'e1d2 0' \
  'e1e2 0' 'e1f2 0' 'e1f1 0' 'h1h2 0' 'h1h3 0' 'h1h4 0' 'h1h5 0' 'h1h6 0' 'h1h7 0' 'h1h8 0' \
  'h1g1 0' 'h1f1 0' 'a7a8R 3' 'a7a8N 4' 'a7a8B 5' 'a7a8Q 6' 'e1g1 2')" \
  "$bench" moves "4k3/P7/8/8/8/8/8/4K2R w K - 0 1"
expect_output "divide lines and total" "$(printf '%s\n' 'e1d1: 1' 'e1d2: 1' 'e1e2: 1' 'e1f2: 1' \
  'e1f1: 1' 'total: 5')" "$bench" divide "4k3/8/8/8/8/8/8/4K3 w - - 0 1" 1
perft=$("$bench" perft startpos 3)
[ "$(printf '%s\n' "$perft" | sed -n 1p)" = "nodes: 8902" ] || fail "perft: first line '$perft'"
printf '%s\n' "$perft" | grep -qE '^seconds: [0-9]+\.[0-9]+$' || fail "perft: no seconds line"
printf '%s\n' "$perft" | grep -qE '^nps: [0-9]+$' || fail "perft: no nps line"
search=$("$bench" search "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1" 3)
printf '%s\n' "$search" | grep -qx 'move: d1d8' || fail "search: the mate in one is not chosen: $search"
printf '%s\n' "$search" | grep -qx 'score: -1000000000' || fail "search: mate score: $search"

# A short game: both modes choose the same moves (their checksums agree), one line a ply.
game=$(mktemp); trap 'rm -f "$game"' EXIT
printf '%s\n' '# a comment' 'name: test' 'moves:' 'e2e4 e7e5' 'g1f3' > "$game"
kept=$("$bench" game "$game")
fresh=$("$bench" game "$game" fresh)
[ "$(printf '%s\n' "$kept" | grep -cE '^ +[0-9]+ ')" = 3 ] || fail "game: not one line a ply: $kept"
kept_sum=$(printf '%s\n' "$kept" | tail -n 1 | grep -oE 'checksum=[0-9a-f]{16}$')
fresh_sum=$(printf '%s\n' "$fresh" | tail -n 1 | grep -oE 'checksum=[0-9a-f]{16}$')
if [ -z "$kept_sum" ] || [ "$kept_sum" != "$fresh_sum" ]; then
  fail "game: '$kept_sum' kept, '$fresh_sum' fresh"
fi
printf '%s\n' "$kept" | tail -n 1 | grep -q '^game: mode=kept plies=3 ' || fail "game: summary: $kept"
printf '%s\n' 'moves:' 'e2e5' > "$game"
expect_error "illegal game move" "$bench" game "$game"
expect_error "missing game file" "$bench" game /nonexistent/game.txt
expect_error "bad game mode" "$bench" game "$game" warm

expect_error "malformed FEN" "$bench" perft "8/8/8 w - - 0 1" 2
expect_error "no king" "$bench" moves "8/8/8/8/8/8/8/8 w - - 0 1"
expect_error "bad depth" "$bench" perft startpos x
expect_error "negative depth" "$bench" perft startpos -1
expect_error "missing depth" "$bench" divide startpos
expect_error "unknown command" "$bench" walk startpos
expect_error "no arguments" "$bench"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "kestrow-bench output and errors as expected"
