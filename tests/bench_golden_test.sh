#!/usr/bin/env bash
# kestrow-bench's fixed fields compared with their recorded copy: every perft count, every
# search position's move and score in full, and the checksum. The plain bench must print the
# same checksum, since that is the figure quoted for it.
# usage: bench_golden_test.sh KESTROW_BENCH GOLDEN_FILE [--regenerate]
# --regenerate writes GOLDEN_FILE from this run instead, for a deliberate change of play.
set -u
bench=${1:?usage: bench_golden_test.sh KESTROW_BENCH GOLDEN_FILE [--regenerate]}
golden=${2:?usage: bench_golden_test.sh KESTROW_BENCH GOLDEN_FILE [--regenerate]}

fixed=$("$bench" bench --fixed); status=$?
if [ "${3-}" = --regenerate ]; then
  [ "$status" = 0 ] || { echo "FAIL: bench --fixed exit status $status, nothing written"; exit 1; }
  printf '%s\n' "$fixed" >"$golden"
  echo "$golden written"
  exit 0
fi

failures=0
[ "$status" = 0 ] || { echo "FAIL: bench --fixed exit status $status"; failures=$((failures + 1)); }
if ! diff -u --label recorded --label "this run" "$golden" - <<<"$fixed"; then
  echo "FAIL: bench --fixed differs from $golden"
  failures=$((failures + 1))
fi
plain=$("$bench" bench | tail -n 1)
want=$(tail -n 1 "$golden" | grep -oE 'counts=[a-zA-Z]+ checksum=[0-9a-f]{16}$')
case $plain in
  *" $want") ;;
  *) echo "FAIL: plain bench ends '$plain', not in '$want'"; failures=$((failures + 1)) ;;
esac

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "kestrow-bench counts, moves, scores and checksum as recorded"
