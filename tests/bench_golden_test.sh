#!/usr/bin/env bash
# kestrow-bench's results compared with their recorded copies in GOLDEN_DIR:
# - bench.txt: bench --fixed, that is every perft count, every search position's move and score
#   in full, and the checksum; the plain bench must end with the same checksum, since that is
#   the figure quoted for it;
# - search.txt: the move and score of a search of positions that are level but for one piece,
#   so that every piece value shows in a score (in the bench suite the material is mostly
#   level, and the values cancel).
# usage: bench_golden_test.sh KESTROW_BENCH GOLDEN_DIR [--regenerate]
# --regenerate writes the files from this run instead, for a deliberate change of play.
set -u
usage="usage: bench_golden_test.sh KESTROW_BENCH GOLDEN_DIR [--regenerate]"
bench=${1:?$usage}
golden=${2:?$usage}

# White to move in each; the extra piece is White's in the first five, Black's in the others.
ONE_PIECE_UP=(
  "4k3/8/8/8/8/8/8/3QK3 w - - 0 1"
  "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"
  "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1"
  "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1"
  "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1"
  "3qk3/8/8/8/8/8/8/4K3 w - - 0 1"
  "r3k3/8/8/8/8/8/8/4K3 w - - 0 1"
  "2b1k3/8/8/8/8/8/8/4K3 w - - 0 1"
  "1n2k3/8/8/8/8/8/8/4K3 w - - 0 1"
  "4k3/3p4/8/8/8/8/8/4K3 w - - 0 1"
)

searches() {
  local fen out
  for fen in "${ONE_PIECE_UP[@]}"; do
    out=$("$bench" search "$fen") || return 1
    printf '%-34s %s %s\n' "$fen" "$(sed -n 's/^move: //p' <<<"$out")" \
      "$(sed -n 's/^score: //p' <<<"$out")"
  done
}

fixed=$("$bench" bench --fixed); fixed_status=$?
search=$(searches); search_status=$?
if [ "${3-}" = --regenerate ]; then
  if [ "$fixed_status" != 0 ] || [ "$search_status" != 0 ]; then
    echo "FAIL: kestrow-bench failed (bench --fixed $fixed_status, search $search_status), nothing written"
    exit 1
  fi
  printf '%s\n' "$fixed" >"$golden/bench.txt"
  printf '%s\n' "$search" >"$golden/search.txt"
  echo "$golden/bench.txt and $golden/search.txt written"
  exit 0
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$fixed_status" = 0 ] || fail "bench --fixed exit status $fixed_status"
[ "$search_status" = 0 ] || fail "search exit status $search_status"
diff -u --label recorded --label "this run" "$golden/bench.txt" - <<<"$fixed" ||
  fail "bench --fixed differs from $golden/bench.txt"
diff -u --label recorded --label "this run" "$golden/search.txt" - <<<"$search" ||
  fail "searches differ from $golden/search.txt"
plain=$("$bench" bench | tail -n 1)
want=$(tail -n 1 "$golden/bench.txt" | grep -oE 'counts=[a-zA-Z]+ checksum=[0-9a-f]{16}$')
case $plain in
  *" $want") ;;
  *) fail "the plain bench's last line '$plain' does not end with '$want'" ;;
esac

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "kestrow-bench counts, moves, scores and checksum as recorded"
