// Sliders' reach read from a table by the parallel bit extract and deposit instructions
// (pext, pdep), which the baseline x86-64 instruction set lacks: only the copies of the bulk
// functions built for processors that have them (movegen/bit_count.h) use this.
//
// A slider reaches along two lines, a rank and a file or two diagonals. pext gathers the
// pieces on one line, in square order, into a byte; what the slider reaches along the line
// depends only on that byte and on its own place on the line, so one table of 8 x 256 bytes
// serves every line of every square, and pdep puts its entry back onto the line's squares.
// Two small steps a line instead of one large table a slider: 2 KiB of constants in place of
// 210 KiB (or 840 KiB for whole reaches, as fancy magic keeps them) to build when the
// program starts and to keep in the caches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/board.h"
#include "model/board_geometry.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define KESTROW_SLIDER_TABLES 1
#endif

namespace kestrow::slider_tables {

// One line through a square: its squares (the square itself included), and the square's
// place among them, lowest index first, as the offset of its row in the table.
struct Line {
    SquareSet squares;
    std::uint32_t offset;
};

namespace building {

// For a slider at `place` on a line of eight squares and each byte of pieces on it, the
// squares it reaches: up to and including the nearest piece each way. Its own square never.
constexpr std::array<std::uint8_t, 8 * 256> lineReaches() {
    std::array<std::uint8_t, 8 * 256> reaches{};
    for (std::size_t place = 0; place < 8; ++place) {
        for (std::size_t pieces = 0; pieces < 256; ++pieces) {
            unsigned reach = 0;
            for (const int step : {-1, +1}) {
                for (int other = static_cast<int>(place) + step; other >= 0 && other < 8;
                     other += step) {
                    reach |= 1u << other;
                    if ((pieces & (1u << other)) != 0) {
                        break;
                    }
                }
            }
            reaches[place * 256 + pieces] = static_cast<std::uint8_t>(reach);
        }
    }
    return reaches;
}

// The rank, the file and the two diagonals through each square, as pairs of opposite rays.
constexpr std::array<std::array<Line, 4>, BOARD_SQUARES> lines() {
    constexpr std::array<std::array<int, 2>, 4> OPPOSITE_RAYS = {{{2, 3}, {0, 1}, {4, 7}, {5, 6}}};
    std::array<std::array<Line, 4>, BOARD_SQUARES> table{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (std::size_t line = 0; line < OPPOSITE_RAYS.size(); ++line) {
            const SquareSet squares = RAY_MASKS[OPPOSITE_RAYS[line][0]][square] |
                                      RAY_MASKS[OPPOSITE_RAYS[line][1]][square] | squareBit(square);
            int place = 0;
            for (SquareSet below = squares & (squareBit(square) - 1); below != 0;
                 below &= below - 1) {
                ++place;
            }
            table[square][line] = {squares, static_cast<std::uint32_t>(place * 256)};
        }
    }
    return table;
}

}  // namespace building

inline constexpr std::array<std::uint8_t, 8 * 256> LINE_REACHES = building::lineReaches();
// By square: the rank, the file, the diagonal towards a8 and h1, the one towards h8 and a1.
inline constexpr std::array<std::array<Line, 4>, BOARD_SQUARES> LINES = building::lines();

#if defined(KESTROW_SLIDER_TABLES)
// The instructions as assembly, so that no function needs to be built for them as a whole:
// only code that runs once its processor has been found to have them may use these.
[[gnu::always_inline]] inline SquareSet extractBits(SquareSet squares, SquareSet mask) {
    SquareSet bits;
    asm("pextq %2, %1, %0" : "=r"(bits) : "r"(squares), "rm"(mask));
    return bits;
}
[[gnu::always_inline]] inline SquareSet depositBits(SquareSet bits, SquareSet mask) {
    SquareSet squares;
    asm("pdepq %2, %1, %0" : "=r"(squares) : "r"(bits), "rm"(mask));
    return squares;
}

[[gnu::always_inline]] inline SquareSet lineReach(const Line& line, SquareSet occupied) {
    return depositBits(LINE_REACHES[line.offset + extractBits(occupied, line.squares)],
                       line.squares);
}
[[gnu::always_inline]] inline SquareSet rookReach(int square, SquareSet occupied) {
    return lineReach(LINES[square][0], occupied) | lineReach(LINES[square][1], occupied);
}
[[gnu::always_inline]] inline SquareSet bishopReach(int square, SquareSet occupied) {
    return lineReach(LINES[square][2], occupied) | lineReach(LINES[square][3], occupied);
}
#endif

}  // namespace kestrow::slider_tables
