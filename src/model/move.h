// Moves, pieces, sides and the three board tests that all move code shares.
#pragma once

#include <cstdint>
#include <iosfwd>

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

enum MoveType : std::int32_t {
    Normal = 0,
    CastleQueenSide = 1,
    CastleKingSide = 2,
    PromoteRook = 3,
    PromoteKnight = 4,
    PromoteBishop = 5,
    PromoteQueen = 6,
    PawnDoublePush = 7,
    EnPassant = 8,
};

constexpr bool isPromotion(MoveType type) {
    return type >= PromoteRook && type <= PromoteQueen;
}

// Board coordinates: row 0 is rank 8, row 7 is rank 1; column 0 is file a.
// A move names squares and a kind, never the piece: makeMove reads that from the board.
struct Move {
    std::int8_t fromRow;
    std::int8_t fromCol;
    std::int8_t toRow;
    std::int8_t toCol;
    MoveType type;

    // Left uninitialised so that move lists cost nothing to create; Move{} is all zero.
    Move() = default;
    constexpr Move(int fromRow_, int fromCol_, int toRow_, int toCol_, int type_)
        : fromRow(static_cast<std::int8_t>(fromRow_)),
          fromCol(static_cast<std::int8_t>(fromCol_)),
          toRow(static_cast<std::int8_t>(toRow_)),
          toCol(static_cast<std::int8_t>(toCol_)),
          type(static_cast<MoveType>(type_)) {}

    constexpr bool operator==(const Move&) const = default;

    // Diagnostic form on standard output, the file written as its character code.
    std::ostream& printMove() const;
};

// Diagnostic form: "from: e2 to: e4 type: 7" and a newline.
std::ostream& operator<<(std::ostream& out, const Move& move);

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

}  // namespace kestrow
