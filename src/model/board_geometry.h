// The directions the pieces move in, and the targets of every square for the step pieces
// and the rays of the sliders precomputed from them, kept in the order of the direction
// tables so that moves built from them keep their order.
#pragma once

#include <array>
#include <cstdint>

#include "model/board.h"

namespace kestrow {

struct Direction {
    int row;
    int column;
};

inline constexpr auto KNIGHT_JUMPS = std::to_array<Direction>({
    {+2, +1},
    {+2, -1},
    {-2, +1},
    {-2, -1},
    {+1, +2},
    {-1, +2},
    {+1, -2},
    {-1, -2},
});

// Clockwise from the step towards file a.
inline constexpr auto KING_STEPS = std::to_array<Direction>({
    {0, -1},
    {-1, -1},
    {-1, 0},
    {-1, +1},
    {0, +1},
    {+1, +1},
    {+1, 0},
    {+1, -1},
});

inline constexpr auto ROOK_DIRECTIONS = std::to_array<Direction>({
    {-1, 0},
    {+1, 0},
    {0, -1},
    {0, +1},
});

inline constexpr auto BISHOP_DIRECTIONS = std::to_array<Direction>({
    {-1, -1},
    {-1, +1},
    {+1, -1},
    {+1, +1},
});

struct SquareList {
    std::array<std::int8_t, 8> squares;
    std::int8_t count;
};

// Rays 0..3 follow ROOK_DIRECTIONS, rays 4..7 follow BISHOP_DIRECTIONS.
inline constexpr int FIRST_ROOK_RAY = 0;
inline constexpr int FIRST_BISHOP_RAY = 4;
inline constexpr int RAY_COUNT = 8;

namespace geometry {

template <std::size_t N>
constexpr std::array<SquareList, BOARD_SQUARES> stepTargets(const std::array<Direction, N>& steps) {
    std::array<SquareList, BOARD_SQUARES> table{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        SquareList& list = table[square];
        for (const Direction& step : steps) {
            const int row = rowOf(square) + step.row;
            const int column = columnOf(square) + step.column;
            if (onBoard(row, column)) {
                list.squares[list.count++] = static_cast<std::int8_t>(squareIndex(row, column));
            }
        }
    }
    return table;
}

constexpr std::array<std::array<SquareList, RAY_COUNT>, BOARD_SQUARES> rays() {
    std::array<std::array<SquareList, RAY_COUNT>, BOARD_SQUARES> table{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (int ray = 0; ray < RAY_COUNT; ++ray) {
            const Direction step = ray < FIRST_BISHOP_RAY
                                       ? ROOK_DIRECTIONS[ray]
                                       : BISHOP_DIRECTIONS[ray - FIRST_BISHOP_RAY];
            SquareList& list = table[square][ray];
            int row = rowOf(square) + step.row;
            int column = columnOf(square) + step.column;
            while (onBoard(row, column)) {
                list.squares[list.count++] = static_cast<std::int8_t>(squareIndex(row, column));
                row += step.row;
                column += step.column;
            }
        }
    }
    return table;
}

constexpr std::array<std::array<std::uint64_t, BOARD_SQUARES>, RAY_COUNT> rayMasks(
    const std::array<std::array<SquareList, RAY_COUNT>, BOARD_SQUARES>& rays) {
    std::array<std::array<std::uint64_t, BOARD_SQUARES>, RAY_COUNT> masks{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (int ray = 0; ray < RAY_COUNT; ++ray) {
            const SquareList& line = rays[square][ray];
            for (int index = 0; index < line.count; ++index) {
                masks[ray][square] |= squareBit(line.squares[index]);
            }
        }
    }
    return masks;
}

template <std::size_t N>
constexpr std::array<std::uint64_t, BOARD_SQUARES> stepMasks(
    const std::array<SquareList, N>& targets) {
    std::array<std::uint64_t, BOARD_SQUARES> masks{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (int index = 0; index < targets[square].count; ++index) {
            masks[square] |= squareBit(targets[square].squares[index]);
        }
    }
    return masks;
}

}  // namespace geometry

inline constexpr std::array<SquareList, BOARD_SQUARES> KNIGHT_TARGETS =
    geometry::stepTargets(KNIGHT_JUMPS);
inline constexpr std::array<SquareList, BOARD_SQUARES> KING_TARGETS =
    geometry::stepTargets(KING_STEPS);
inline constexpr std::array<std::array<SquareList, RAY_COUNT>, BOARD_SQUARES> RAYS =
    geometry::rays();

// The same as sets of squares, bit n for square index n.
inline constexpr std::array<std::array<std::uint64_t, BOARD_SQUARES>, RAY_COUNT> RAY_MASKS =
    geometry::rayMasks(RAYS);
inline constexpr std::array<std::uint64_t, BOARD_SQUARES> KNIGHT_MASKS =
    geometry::stepMasks(KNIGHT_TARGETS);
inline constexpr std::array<std::uint64_t, BOARD_SQUARES> KING_MASKS =
    geometry::stepMasks(KING_TARGETS);

namespace geometry {

// For each square, the ray from it on which each other square lies; -1 where none does.
constexpr std::array<std::array<std::int8_t, BOARD_SQUARES>, BOARD_SQUARES> rayTowards(
    const std::array<std::array<SquareList, RAY_COUNT>, BOARD_SQUARES>& rays) {
    std::array<std::array<std::int8_t, BOARD_SQUARES>, BOARD_SQUARES> towards{};
    for (auto& row : towards) {
        row.fill(-1);
    }
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (int ray = 0; ray < RAY_COUNT; ++ray) {
            const SquareList& line = rays[square][ray];
            for (int index = 0; index < line.count; ++index) {
                towards[square][line.squares[index]] = static_cast<std::int8_t>(ray);
            }
        }
    }
    return towards;
}

// The squares of the four rays of `first` up to `first` + 4, on an empty board.
constexpr std::array<std::uint64_t, BOARD_SQUARES> fourRays(
    const std::array<std::array<std::uint64_t, BOARD_SQUARES>, RAY_COUNT>& masks, int first) {
    std::array<std::uint64_t, BOARD_SQUARES> reach{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (int ray = first; ray < first + 4; ++ray) {
            reach[square] |= masks[ray][square];
        }
    }
    return reach;
}

}  // namespace geometry

inline constexpr std::array<std::array<std::int8_t, BOARD_SQUARES>, BOARD_SQUARES> RAY_TOWARDS =
    geometry::rayTowards(RAYS);
// A rook's and a bishop's reach on an empty board.
inline constexpr std::array<std::uint64_t, BOARD_SQUARES> LINE_MASKS =
    geometry::fourRays(RAY_MASKS, FIRST_ROOK_RAY);
inline constexpr std::array<std::uint64_t, BOARD_SQUARES> DIAGONAL_MASKS =
    geometry::fourRays(RAY_MASKS, FIRST_BISHOP_RAY);

// For two squares on one rank, file or diagonal, the squares strictly between them; for any
// other two, none.
constexpr std::uint64_t squaresBetween(int from, int to) {
    const int ray = RAY_TOWARDS[from][to];
    return ray < 0 ? 0 : RAY_MASKS[ray][from] & ~RAY_MASKS[ray][to] & ~squareBit(to);
}

// Whether a ray runs towards higher square indices (towards rank 1 or file h), so that its
// nearest blocker is its lowest set bit.
constexpr bool rayAscends(int ray) {
    const Direction step =
        ray < FIRST_BISHOP_RAY ? ROOK_DIRECTIONS[ray] : BISHOP_DIRECTIONS[ray - FIRST_BISHOP_RAY];
    return step.row * 8 + step.column > 0;
}

}  // namespace kestrow
