// The move record: two squares and the kind of move.
#pragma once

#include <cstdint>

#include "model/board.h"

namespace kestrow {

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

// The kind (as a Black piece code) a promotion turns the pawn into.
constexpr PieceCode promotedKind(MoveType type) {
    switch (type) {
        case PromoteRook:
            return BlackRook;
        case PromoteKnight:
            return BlackKnight;
        case PromoteBishop:
            return BlackBishop;
        default:
            return BlackQueen;
    }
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
};

constexpr int fromSquare(const Move& move) {
    return squareIndex(move.fromRow, move.fromCol);
}
constexpr int toSquare(const Move& move) {
    return squareIndex(move.toRow, move.toCol);
}

}  // namespace kestrow
