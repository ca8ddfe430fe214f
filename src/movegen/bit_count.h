// Counting the squares of a set. The baseline x86-64 instruction set has no population
// count instruction, so the portable count is written out; code built for processors that
// have one counts with it (see countLegalMoves).
#pragma once

#include <cstdint>

#include "model/board.h"

namespace kestrow::bit_count {

// The classic sum of bits in ever wider fields, a multiply adding up the bytes.
struct Portable {
    static int of(SquareSet squares) {
        squares = squares - ((squares >> 1) & 0x5555555555555555ULL);
        squares = (squares & 0x3333333333333333ULL) + ((squares >> 2) & 0x3333333333333333ULL);
        squares = (squares + (squares >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<int>((squares * 0x0101010101010101ULL) >> 56);
    }
};

}  // namespace kestrow::bit_count
