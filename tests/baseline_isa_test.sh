#!/bin/sh
# usage: baseline_isa_test.sh OBJDUMP PROGRAM...
#
# Kestrow's programs are built for the baseline x86-64 instruction set, so that the Debian
# package and the Windows build run on any x86-64 processor. The population count
# instruction may appear only in the copies of the bulk counting functions that are built
# for processors that have it and chosen at run time (their names end in
# "PopcountInstruction"). The test fails when the instruction appears in any other
# function, and when it appears in none of those copies (they would then not be what they
# claim), and it reports the functions concerned.
set -eu

if [ "$#" -lt 2 ]; then
    echo "usage: $0 OBJDUMP PROGRAM..." >&2
    exit 2
fi
objdump=$1
shift

status=0
for program in "$@"; do
    # The functions (demangled) that hold a popcnt instruction, one a line.
    functions=$("$objdump" -d -C --no-show-raw-insn "$program" |
        awk '/^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name) }
             /\tpopcnt/ { print name }' | sort -u)
    stray=$(printf '%s\n' "$functions" | grep -v 'PopcountInstruction' | grep . || true)
    chosen=$(printf '%s\n' "$functions" | grep 'PopcountInstruction' || true)
    if [ -n "$stray" ]; then
        echo "FAILED: $program has popcnt outside the run-time chosen copies:"
        printf '%s\n' "$stray" | sed 's/^/  /'
        status=1
    fi
    if [ -z "$chosen" ]; then
        echo "FAILED: $program has no copy built with popcnt"
        status=1
    else
        echo "$program: popcnt only in"
        printf '%s\n' "$chosen" | sed 's/^/  /'
    fi
done
exit "$status"
