#!/usr/bin/env bash
# Runs a longer fuzzing campaign on one target, on demand, and reports its figures.
#
#   tests/fuzz/campaign.sh BUILD_DIR TARGET (runs N | seconds S) [JOBS]
#   tests/fuzz/campaign.sh build/fuzz fen runs 10000000 8
#   tests/fuzz/campaign.sh build/fuzz command_loop seconds 3600 4
#
# TARGET is command_loop, command_loop_fast (the same with one-ply searches), fen, move_text,
# edit or uci (built by the kestrow_fuzzers target). JOBS
# processes (default 1) share one corpus, each running N/JOBS inputs or for S seconds. The
# corpus grows from the seeds in the repository and is kept between campaigns in
# $KESTROW_FUZZ_DIR/TARGET (default ~/.cache/kestrow-fuzz), outside the repository; so are the
# logs and the findings (crash-*, leak-*, timeout-*, oom-*). Prints the executions, seconds,
# executions a second, the coverage of the grown corpus (edges and features, as libFuzzer
# counts them) and its size, and the findings. Exit status 1 when there is a finding.
#
# To bring a few seeds back into the repository, merge the grown corpus into a fresh
# directory: BINARY -merge=1 -max_len=... NEW_DIR CORPUS_DIR keeps the smallest inputs that
# reach every feature; pick a few dozen from there.
set -u

usage() {
    echo "usage: $0 BUILD_DIR command_loop|command_loop_fast|fen|move_text|edit|uci runs|seconds COUNT [JOBS]" >&2
    exit 2
}
if [ $# -lt 4 ] || [ $# -gt 5 ]; then
    usage
fi
build=$1
target=$2
limit_kind=$3
limit=$4
jobs=${5:-1}
here=$(cd "$(dirname "$0")" && pwd)

# Per target: binary, seeds, dictionary, longest input (as the smoke runs use them).
case $target in
    command_loop) binary=kestrow_fuzz seeds=corpus dict=kestrow.dict max_len=2048 ;;
    command_loop_fast) binary=kestrow_fuzz_fast seeds=corpus_fast dict=kestrow.dict max_len=2048 ;;
    fen) binary=kestrow_fuzz_fen seeds=corpus_fen dict=fen.dict max_len=256 ;;
    move_text) binary=kestrow_fuzz_move_text seeds=corpus_move_text dict='' max_len=16 ;;
    edit) binary=kestrow_fuzz_edit seeds=corpus_edit dict=edit.dict max_len=256 ;;
    uci) binary=kestrow_fuzz_uci seeds=corpus_uci dict=uci.dict max_len=4096 ;;
    *) usage ;;
esac
case $limit_kind in
    runs) limit_option=-runs=$(((limit + jobs - 1) / jobs)) ;;
    seconds) limit_option=-max_total_time=$limit ;;
    *) usage ;;
esac
binary=$(cd "$build" && pwd)/tests/fuzz/$binary
if [ ! -x "$binary" ]; then
    echo "$binary not built (cmake --build $build --target kestrow_fuzzers)" >&2
    exit 2
fi

home=${KESTROW_FUZZ_DIR:-$HOME/.cache/kestrow-fuzz}/$target
run=$home/run-$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$home/corpus" "$home/findings" "$run"
cp -n "$here/$seeds"/* "$home/corpus/"
dict_option=()
[ -n "$dict" ] && dict_option=(-dict="$here/$dict")
before=$(find "$home/findings" -type f | wc -l)
touch "$run/started"

# Each job writes its log as fuzz-N.log in the working directory, so the campaign runs in
# its own.
started=$(date +%s)
(cd "$run" && "$binary" -jobs="$jobs" -workers="$jobs" "$limit_option" -max_len="$max_len" \
    -timeout=20 -rss_limit_mb=2048 "${dict_option[@]}" -artifact_prefix="$home/findings/" \
    -print_final_stats=1 "$home/corpus" >"$run/driver.log" 2>&1)
elapsed=$(($(date +%s) - started))

# Executions: the sum of every job's last "Done N runs"; a job that stopped on a finding
# reports its count in stat::number_of_executed_units instead.
executions=0
for log in "$run"/fuzz-*.log; do
    [ -e "$log" ] || continue
    count=$(sed -n -e 's/^Done \([0-9]*\) runs in.*/\1/p' \
        -e 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' "$log" | tail -n 1)
    executions=$((executions + ${count:-0}))
done
# The coverage of the whole grown corpus, read by running it once.
inited=$("$binary" -runs=0 -max_len="$max_len" "$home/corpus" 2>&1 | grep -m 1 'INITED' || true)
cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$inited")
ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$inited")
files=$(find "$home/corpus" -type f | wc -l)
bytes=$(find "$home/corpus" -type f -exec cat {} + | wc -c)
findings=$(find "$home/findings" -type f -newer "$run/started" | sort)
reports=$(cat "$run"/fuzz-*.log 2>/dev/null |
    grep -E -e 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' \
        -e 'position check failed' |
    sort | uniq -c)

echo "campaign $target: $executions executions in $elapsed s," \
    "$((executions / (elapsed > 0 ? elapsed : 1))) exec/s with $jobs jobs"
echo "grown corpus: $files inputs, $bytes bytes, cov $cov ft $ft ($home/corpus)"
echo "logs: $run"
if [ -n "$findings" ] || [ -n "$reports" ]; then
    echo "FINDINGS:"
    [ -n "$reports" ] && printf '%s\n' "$reports"
    [ -n "$findings" ] && printf '%s\n' "$findings"
    exit 1
fi
echo "findings: none ($before from earlier campaigns in $home/findings)"
