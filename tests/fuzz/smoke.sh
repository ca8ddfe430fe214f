#!/usr/bin/env bash
# Runs a fuzz target for about SECONDS seconds on a copy of a seed corpus and fails on any
# finding: crash, failed assertion or check, leak, timeout, out-of-memory or a report of
# undefined behaviour. Prints the number of inputs run.
#
#   tests/fuzz/smoke.sh FUZZ_BINARY SECONDS [CORPUS MAX_LEN [DICTIONARY]]
#   tests/fuzz/smoke.sh BUILD/tests/fuzz/kestrow_fuzz 60
#   tests/fuzz/smoke.sh BUILD/tests/fuzz/kestrow_fuzz_fen 5 tests/fuzz/corpus_fen 256 \
#       tests/fuzz/fen.dict
#
# Without CORPUS, the command loop's: the seeds in corpus/, inputs of up to 2048 bytes (room
# for a force-mode game to the halfmove limit and for lines longer than the engine's
# 1023-byte reads) and kestrow.dict. The seed corpus itself is left alone; on failure the
# work directory with the log and the input that failed (crash-*, leak-*, timeout-*, oom-*)
# is kept and named.
set -u

if [ $# -lt 2 ] || [ $# -gt 5 ] || [ $# -eq 3 ]; then
    echo "usage: $0 FUZZ_BINARY SECONDS [CORPUS MAX_LEN [DICTIONARY]]" >&2
    exit 2
fi
binary=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
corpus=${3:-$here/corpus}
max_len=${4:-2048}
if [ $# -eq 2 ]; then
    dictionary=$here/kestrow.dict
else
    dictionary=${5:-}
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-fuzz.XXXXXX")
mkdir "$work/corpus"
cp "$corpus"/* "$work/corpus/"
log=$work/fuzz.log

# -timeout 20: the command-loop harness allows four engine moves per input and the slowest
# inputs take a second or two in this build; a run past 20 s is a hang.
dictionary_option=()
[ -n "$dictionary" ] && dictionary_option=(-dict="$dictionary")
"$binary" \
    -max_total_time="$seconds" \
    -max_len="$max_len" \
    -timeout=20 \
    -rss_limit_mb=2048 \
    "${dictionary_option[@]}" \
    -artifact_prefix="$work/" \
    -print_final_stats=1 \
    "$work/corpus" >"$log" 2>&1
status=$?

runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$log" | tail -n 1)
findings=$(find "$work" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
reports=$(grep -E -e 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' \
    -e 'position check failed' "$log")

if [ "$status" -ne 0 ] || [ -z "$runs" ] || [ -n "$findings" ] || [ -n "$reports" ]; then
    echo "fuzz smoke run FAILED (exit status $status)"
    [ -n "$reports" ] && printf '%s\n' "$reports" | head -n 20
    echo "--- end of the log:"
    tail -n 40 "$log"
    if [ -n "$findings" ]; then
        echo "--- inputs that failed (add them to the regressions directory of the target):"
        printf '%s\n' "$findings"
    fi
    echo "work directory kept: $work"
    exit 1
fi

read -r count elapsed <<<"$runs"
echo "fuzz smoke run passed: $count runs in $elapsed s, no crash, leak, timeout or sanitizer report"
rm -rf "$work"
