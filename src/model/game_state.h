// The complete record of a chess position, with the rules information derived from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/board.h"

namespace kestrow {

// The starting board in square-index order, a8 first and h1 last.
inline constexpr Board INITIAL_BOARD = exactTable<BOARD_SQUARES, std::int8_t>({
    BlackRook, BlackKnight, BlackBishop, BlackQueen, BlackKing, BlackBishop, BlackKnight, BlackRook,
    BlackPawn, BlackPawn,   BlackPawn,   BlackPawn,  BlackPawn, BlackPawn,   BlackPawn,   BlackPawn,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    WhitePawn, WhitePawn,   WhitePawn,   WhitePawn,  WhitePawn, WhitePawn,   WhitePawn,   WhitePawn,
    WhiteRook, WhiteKnight, WhiteBishop, WhiteQueen, WhiteKing, WhiteBishop, WhiteKnight, WhiteRook,
});

// A position as the rules define it: the board, the side to move, the castling rights, the
// en-passant chance and the halfmove clock. It is what the position table stores for each
// node and what perft walks through; GameState adds the rules information derived from it.
struct Position {
    Board board;
    Side sideToMove;
    std::int32_t halfMoveClock;
    bool castleWhiteQueenSide;
    bool castleBlackQueenSide;
    bool castleWhiteKingSide;
    bool castleBlackKingSide;
    // Set after a pawn's double push; the pawn stands on (enPassantRow, enPassantCol).
    bool enPassantValid;
    std::int16_t enPassantRow;
    std::int16_t enPassantCol;
};

// The castling flags are read and written as one word of four bytes, in this order.
static_assert(
    offsetof(Position, castleBlackQueenSide) == offsetof(Position, castleWhiteQueenSide) + 1 &&
        offsetof(Position, castleWhiteKingSide) == offsetof(Position, castleWhiteQueenSide) + 2 &&
        offsetof(Position, castleBlackKingSide) == offsetof(Position, castleWhiteQueenSide) + 3,
    "the castling flags are four bytes in a row");

// The four castling flags as that word: a byte each, 0 or 1, in the order above.
inline std::uint32_t castlingWord(const Position& position) {
    std::uint32_t word;
    std::memcpy(&word, &position.castleWhiteQueenSide, sizeof word);
    return word;
}
inline void setCastlingWord(Position& position, std::uint32_t word) {
    std::memcpy(&position.castleWhiteQueenSide, &word, sizeof word);
}

// A plain value: no pointers, copied whole. Whatever builds one (the starting-position
// constructor, makeMove, the FEN reader, a Position given to it) recomputes the derived
// fields, the control counts and the check flags, with updateControlAndCheckFlags once the
// board and the side to move are final.
struct GameState : Position {
    // How many pieces of the side to move attack each square.
    ControlCounts squareControl;
    // The same count for the side not to move.
    ControlCounts enemyControl;
    bool playerCheck;  // the side to move is in check
    bool enemyCheck;   // the side that just moved left its own king attacked
    bool losingState;  // reserved; never set. Kept on purpose: docs/architecture.md, What is fixed.

    // The starting position, derived fields included.
    GameState();
    // The position with its derived fields rebuilt: a stored node becomes a complete
    // position again this way.
    GameState(const Position& position);

    // Storage whose every field the caller sets: makeMove builds successors in it without
    // first copying the two control tables it is about to recompute.
    struct Unset {};
    explicit GameState(Unset) {}
};

}  // namespace kestrow
