#!/usr/bin/env bash
# The bench suite's checksum covers every perft count and every move and score that its
# searches choose: a change of behaviour anywhere in the rules or the search shows here.
# usage: bench_checksum_test.sh KESTROW_BENCH
set -u
bench=${1:?usage: bench_checksum_test.sh KESTROW_BENCH}
expected=32ef5a84ed91d4b6
summary=$("$bench" bench | tail -n 1)
status=$?
case $summary in
  "bench: "*) ;;
  *) echo "FAIL: no summary line: '$summary'"; exit 1 ;;
esac
[ "$status" = 0 ] || { echo "FAIL: exit status $status: $summary"; exit 1; }
counts=$(printf '%s\n' "$summary" | grep -o 'counts=[A-Za-z]*')
checksum=$(printf '%s\n' "$summary" | grep -o 'checksum=[0-9a-f]*')
[ "$counts" = counts=ok ] || { echo "FAIL: $counts: $summary"; exit 1; }
[ "$checksum" = "checksum=$expected" ] || { echo "FAIL: $checksum, want checksum=$expected"; exit 1; }
echo "bench checksum $expected as expected"
