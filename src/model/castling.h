// The four castlings, each side's on each wing: every fact the rules, FEN and the move
// maker need about them, in one table.
#pragma once

#include <array>

#include "model/board.h"
#include "model/game_state.h"
#include "model/move.h"

namespace kestrow {

// One castling. The king goes from its home column two squares towards the rook, and the
// rook to the square the king passed over. A set right stands for king and rook both at home
// (the FEN reader and the move maker keep it so), so the generator looks only at the squares
// between them and at the king's path.
struct CastlingRule {
    Side side;
    MoveType type;  // CastleQueenSide or CastleKingSide
    bool Position::*right;
    char fenLetter;
    int row;
    int kingFromColumn;
    int kingToColumn;
    int rookFromColumn;
    int rookToColumn;
    // Columns that must be empty; -1 where a wing needs fewer. On the queen's wing the b-file
    // square must be empty but may be attacked.
    std::array<int, 3> emptyColumns;
    // Columns the other side must not attack: the king's square, the one it passes, its goal.
    std::array<int, 3> safeColumns;
};

namespace castling {

// The squares of a wing are the same for both sides, on their own back rows.
constexpr CastlingRule rule(Side side, MoveType type, bool Position::*right, char fenLetter) {
    const int row = backRow(side);
    if (type == CastleKingSide) {
        return {side, type, right, fenLetter, row, 4, 6, 7, 5, {5, 6, -1}, {4, 5, 6}};
    }
    return {side, type, right, fenLetter, row, 4, 2, 0, 3, {1, 2, 3}, {2, 3, 4}};
}

}  // namespace castling

// In FEN's order: K, Q, k, q.
inline constexpr auto CASTLING_RULES = std::to_array<CastlingRule>({
    castling::rule(White, CastleKingSide, &GameState::castleWhiteKingSide, 'K'),
    castling::rule(White, CastleQueenSide, &GameState::castleWhiteQueenSide, 'Q'),
    castling::rule(Black, CastleKingSide, &GameState::castleBlackKingSide, 'k'),
    castling::rule(Black, CastleQueenSide, &GameState::castleBlackQueenSide, 'q'),
});

// The rule of `side`'s castling of `type` (CastleQueenSide or CastleKingSide).
constexpr const CastlingRule& castlingRule(Side side, MoveType type) {
    return CASTLING_RULES[(side == White ? 0 : 2) + (type == CastleKingSide ? 0 : 1)];
}

static_assert(castlingRule(White, CastleKingSide).fenLetter == 'K' &&
              castlingRule(White, CastleQueenSide).fenLetter == 'Q' &&
              castlingRule(Black, CastleKingSide).fenLetter == 'k' &&
              castlingRule(Black, CastleQueenSide).fenLetter == 'q');

}  // namespace kestrow
