// Making a move: the pieces it moves, and the successor position with its rules
// information rebuilt.
#pragma once

#include <array>
#include <cstdint>

#include "model/game_state.h"
#include "model/move.h"

namespace kestrow {

// What a move does to the board: each square it touches and what that square holds
// afterwards. The moving piece's two squares come first (the destination with the promoted
// piece, if any), then the pawn taken en passant or the castling rook's two squares. No
// square appears twice, so the changes can be undone in any order.
struct BoardChange {
    int square;
    PieceCode piece;
};
struct MoveEffect {
    std::array<BoardChange, 4> changes;
    int count;
};

// The effect of `move` on `position`'s board. The move must come from the generators.
MoveEffect moveEffect(const Position& position, const Move& move);

inline void applyEffect(Board& board, const MoveEffect& effect) {
    for (int index = 0; index < effect.count; ++index) {
        board[effect.changes[index].square] = boardCode(effect.changes[index].piece);
    }
}

// The position after `move` without the derived fields: the board, the side to move, the
// rights, the en-passant chance and the clock, exactly as makeMove sets them.
Position positionAfter(const Position& position, const Move& move);
// The same, with the move's effect already found.
Position positionAfter(const Position& position, const Move& move, const MoveEffect& effect);

// The position after `move`, with its control counts and check flags rebuilt; `position` is
// left untouched. The move must come from the generators: it judges nothing, and a move
// that leaves the mover's king attacked shows as enemyCheck in the result.
GameState makeMove(const GameState& position, const Move& move);

}  // namespace kestrow
