// The pieces, the sides and the squares: the types and conversions that every part of the
// engine shares.
//
// A square has three names. Moves and the board tables use (row, column): row 0 is rank 8,
// row 7 is rank 1, column 0 is file a. The board stores squares by index, row * 8 + column,
// so a8 is 0 and h1 is 63. Sets of squares are 64-bit masks with bit n for index n.
#pragma once

#include <array>
#include <cstdint>

namespace kestrow {

// A piece on a square. A White piece is the Black piece of the same kind plus 6,
// so the kind of a piece is its code modulo 6.
using PieceCode = std::int32_t;
inline constexpr PieceCode BlackPawn = 0;
inline constexpr PieceCode BlackKnight = 1;
inline constexpr PieceCode BlackBishop = 2;
inline constexpr PieceCode BlackRook = 3;
inline constexpr PieceCode BlackQueen = 4;
inline constexpr PieceCode BlackKing = 5;
inline constexpr PieceCode WhitePawn = 6;
inline constexpr PieceCode WhiteKnight = 7;
inline constexpr PieceCode WhiteBishop = 8;
inline constexpr PieceCode WhiteRook = 9;
inline constexpr PieceCode WhiteQueen = 10;
inline constexpr PieceCode WhiteKing = 11;
inline constexpr PieceCode Empty = 12;

using Side = std::int32_t;
inline constexpr Side White = 0;
inline constexpr Side Black = 1;
inline constexpr Side NoSide = 2;

// The code of the piece of `side` whose Black code is `blackCode`.
constexpr PieceCode pieceOf(Side side, PieceCode blackCode) {
    return side == White ? blackCode + 6 : blackCode;
}

constexpr bool onBoard(std::int32_t row, std::int32_t column) {
    return row >= 0 && row <= 7 && column >= 0 && column <= 7;
}

constexpr Side pieceSide(std::int32_t code) {
    if (code >= BlackPawn && code <= BlackKing) {
        return Black;
    }
    if (code >= WhitePawn && code <= WhiteKing) {
        return White;
    }
    return NoSide;
}

constexpr Side opponentOf(Side side) {
    return side == Black ? White : Black;
}

inline constexpr int BOARD_SQUARES = 64;

// The board and the control tables keep one byte a square: a piece code runs from 0 to 12,
// and no square is attacked by more than 16 pieces of one side. Values are read and computed
// as PieceCode and int; only their storage is narrow, so that a position takes few cache lines.
using Board = std::array<std::int8_t, BOARD_SQUARES>;
// How many pieces of one side attack each square.
using ControlCounts = std::array<std::int8_t, BOARD_SQUARES>;

// A piece code as the board stores it.
constexpr std::int8_t boardCode(PieceCode piece) {
    return static_cast<std::int8_t>(piece);
}
// A set of squares, bit n for square index n.
using SquareSet = std::uint64_t;

constexpr int squareIndex(int row, int column) {
    return row * 8 + column;
}
constexpr int rowOf(int square) {
    return square / 8;
}
constexpr int columnOf(int square) {
    return square % 8;
}
constexpr SquareSet squareBit(int square) {
    return SquareSet{1} << square;
}

}  // namespace kestrow
