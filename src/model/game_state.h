// The complete record of a chess position, with the rules information derived from it.
#pragma once

#include <array>
#include <cstdint>

#include "model/move.h"

namespace kestrow {

inline constexpr int BOARD_SQUARES = 64;

constexpr int squareIndex(int row, int column) {
    return row * 8 + column;
}

// The board and the control tables keep one byte a square: a piece code runs from 0 to 12,
// and no square is attacked by more than 16 pieces of one side. Values are read and computed
// as PieceCode and int; only their storage is narrow, so that a position takes few cache lines.
using Board = std::array<std::int8_t, BOARD_SQUARES>;
using ControlCounts = std::array<std::int8_t, BOARD_SQUARES>;

// A piece code as the board stores it.
constexpr std::int8_t boardCode(PieceCode piece) {
    return static_cast<std::int8_t>(piece);
}

// The starting board in square-index order, a8 first and h1 last.
inline constexpr Board INITIAL_BOARD = {
    BlackRook, BlackKnight, BlackBishop, BlackQueen, BlackKing, BlackBishop, BlackKnight, BlackRook,
    BlackPawn, BlackPawn,   BlackPawn,   BlackPawn,  BlackPawn, BlackPawn,   BlackPawn,   BlackPawn,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    Empty,     Empty,       Empty,       Empty,      Empty,     Empty,       Empty,       Empty,
    WhitePawn, WhitePawn,   WhitePawn,   WhitePawn,  WhitePawn, WhitePawn,   WhitePawn,   WhitePawn,
    WhiteRook, WhiteKnight, WhiteBishop, WhiteQueen, WhiteKing, WhiteBishop, WhiteKnight, WhiteRook,
};

// A plain value: no pointers, copied whole. Only the starting-position constructor and
// makeMove build one, and both recompute the derived fields (control counts and check
// flags) once the board and the side to move are final.
struct GameState {
    Board board;
    Side sideToMove;
    // How many pieces of the side to move attack each square.
    ControlCounts squareControl;
    // The same count for the side not to move.
    ControlCounts enemyControl;
    bool playerCheck;  // the side to move is in check
    bool enemyCheck;   // the side that just moved left its own king attacked
    bool losingState;  // reserved; never set
    std::int32_t halfMoveClock;
    bool castleWhiteQueenSide;
    bool castleBlackQueenSide;
    bool castleWhiteKingSide;
    bool castleBlackKingSide;
    // Set after a pawn's double push; the pawn stands on (enPassantRow, enPassantCol).
    bool enPassantValid;
    std::int16_t enPassantRow;
    std::int16_t enPassantCol;

    // The starting position, derived fields included.
    GameState();

    // Storage whose every field the caller sets: makeMove builds successors in it without
    // first copying the two control tables it is about to recompute.
    struct Unset {};
    explicit GameState(Unset) {}

    // Recomputes playerCheck and enemyCheck from the king squares and the control counts.
    void updateCheckFlags();
    // Recomputes squareControl and enemyControl from the board and the side to move.
    void updateControl();
};

}  // namespace kestrow
