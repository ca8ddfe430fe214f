#!/usr/bin/env bash
# kestrow-bench perft startpos 5 as a player would run it: exactly the node count, the time and
# the speed, each line ending in a single newline, nothing on standard error, status 0.
# usage: bench_perft_test.sh KESTROW_BENCH
set -u
bench=${1:?usage: bench_perft_test.sh KESTROW_BENCH}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-perft.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
"$bench" perft startpos 5 >"$scratch/out" 2>"$scratch/err"
status=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$status" = 0 ] || fail "exit status $status"
[ ! -s "$scratch/err" ] || fail "standard error: $(cat -A "$scratch/err")"
# A carriage return stays in the line read and breaks the match.
mapfile -t lines <"$scratch/out"
if [ ${#lines[@]} != 3 ] || [ "${lines[0]}" != 'nodes: 4865609' ] ||
  ! [[ ${lines[1]} =~ ^seconds:\ [0-9]+\.[0-9]{3}$ ]] || ! [[ ${lines[2]} =~ ^nps:\ [0-9]+$ ]] ||
  [ "$(tail -c 1 "$scratch/out" | od -An -tx1)" != ' 0a' ]; then
  fail "output is not the lines nodes: 4865609, seconds and nps: $(cat -A "$scratch/out")"
fi
[ "$failures" = 0 ] || exit 1
echo "perft startpos 5: 4865609 nodes"
