#!/bin/sh
# usage: baseline_isa_test.sh OBJDUMP PROGRAM...
#
# Kestrow's programs are built for the baseline x86-64 instruction set, so that the Debian
# package and the Windows build run on any x86-64 processor. Instructions beyond it may
# appear only in the copies of the bulk functions that are chosen at run time on processors
# that have them: the population count instruction in the copies whose names end in
# "PopcountInstruction" or "PextInstruction", the bit extract and deposit instructions (and
# the other BMI1 and BMI2 instructions the compiler may use there) in the latter only. The
# test fails when such an instruction appears in any other function, and when either kind of
# copy holds none of its instructions (it would then not be what it claims), and it reports
# the functions concerned. (tzcnt is left out: "rep bsf", which baseline code uses, decodes
# as it.)
set -eu

if [ "$#" -lt 2 ]; then
    echo "usage: $0 OBJDUMP PROGRAM..." >&2
    exit 2
fi
objdump=$1
shift

bmi='pext|pdep|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|rorx|sarx|shlx|shrx|lzcnt'

# The functions (demangled) of PROGRAM that hold an instruction matching the pattern, one a
# line.
functions_with() {
    "$objdump" -d -C --no-show-raw-insn "$1" |
        awk -v pattern="^($2)\$" '
            /^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name) }
            /\t/ { split($0, fields, "\t"); split(fields[2], words, " ")
                   if (words[1] ~ pattern) print name }' | sort -u
}

status=0
for program in "$@"; do
    counting=$(functions_with "$program" popcnt)
    extracting=$(functions_with "$program" "$bmi")
    stray=$( (printf '%s\n' "$counting" | grep -v -e 'PopcountInstruction' -e 'PextInstruction'
              printf '%s\n' "$extracting" | grep -v 'PextInstruction') | grep . | sort -u || true)
    if [ -n "$stray" ]; then
        echo "FAILED: $program has instructions beyond the baseline outside the run-time chosen copies:"
        printf '%s\n' "$stray" | sed 's/^/  /'
        status=1
    fi
    for copy in PopcountInstruction PextInstruction; do
        case $copy in
            PopcountInstruction) found=$counting ;;
            *) found=$extracting ;;
        esac
        chosen=$(printf '%s\n' "$found" | grep "$copy" || true)
        if [ -z "$chosen" ]; then
            echo "FAILED: $program has no copy built with the instructions of $copy"
            status=1
        else
            echo "$program: the instructions of $copy only in"
            printf '%s\n' "$chosen" | sed 's/^/  /'
        fi
    done
done
exit "$status"
