// Precomputed targets of every square for the step pieces and the rays of the sliders,
// kept in the order of the direction tables so that moves built from them keep their order.
#pragma once

#include <array>
#include <cstdint>

#include "model/game_state.h"
#include "movegen/generators.h"

namespace kestrow {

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
            const int row = square / 8 + step.row;
            const int column = square % 8 + step.column;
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
            int row = square / 8 + step.row;
            int column = square % 8 + step.column;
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
                masks[ray][square] |= std::uint64_t{1} << line.squares[index];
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
            masks[square] |= std::uint64_t{1} << targets[square].squares[index];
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

// Whether a ray runs towards higher square indices (towards rank 1 or file h), so that its
// nearest blocker is its lowest set bit.
constexpr bool rayAscends(int ray) {
    const Direction step =
        ray < FIRST_BISHOP_RAY ? ROOK_DIRECTIONS[ray] : BISHOP_DIRECTIONS[ray - FIRST_BISHOP_RAY];
    return step.row * 8 + step.column > 0;
}

}  // namespace kestrow
