// Making a move: the pieces it moves, and the successor position with its rules
// information rebuilt.
#pragma once

#include <array>
#include <cstdint>

#include "model/attack_sets.h"
#include "model/castling.h"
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
// Inline, so that the caller's effect is built where it is kept.
inline MoveEffect moveEffect(const Position& position, const Move& move) {
    const int from = fromSquare(move);
    const Side mover = position.sideToMove;
    const PieceCode moving =
        isPromotion(move.type) ? pieceOf(mover, promotedKind(move.type)) : position.board[from];
    MoveEffect effect{{{{toSquare(move), moving}, {from, Empty}}}, 2};
    const auto add = [&effect](int square, PieceCode piece) {
        effect.changes[effect.count++] = {square, piece};
    };
    if (move.type == EnPassant) {
        add(squareIndex(position.enPassantRow, position.enPassantCol), Empty);
    } else if (move.type == CastleQueenSide || move.type == CastleKingSide) {
        const CastlingRule& rule = castlingRule(mover, move.type);
        add(squareIndex(rule.row, rule.rookToColumn), pieceOf(mover, BlackRook));
        add(squareIndex(rule.row, rule.rookFromColumn), Empty);
    }
    return effect;
}

inline void applyEffect(Board& board, const MoveEffect& effect) {
    for (int index = 0; index < effect.count; ++index) {
        board[effect.changes[index].square] = boardCode(effect.changes[index].piece);
    }
}

// The piece sets after the move, from `sets`, those of `board` before it: each square the
// move changes loses the piece it held and gains the one it holds now.
inline PieceSets setsAfter(const Board& board, const PieceSets& sets, const MoveEffect& effect) {
    PieceSets next = sets;
    for (int index = 0; index < effect.count; ++index) {
        const BoardChange& change = effect.changes[index];
        const PieceCode held = board[change.square];
        if (held != Empty) {
            next[held] &= ~squareBit(change.square);
        }
        if (change.piece != Empty) {
            next[change.piece] |= squareBit(change.square);
        }
    }
    return next;
}

// The position after `move` without the derived fields: the board, the side to move, the
// rights, the en-passant chance and the clock, exactly as makeMove sets them.
Position positionAfter(const Position& position, const Move& move);
// The same, with the move's effect already found.
Position positionAfter(const Position& position, const Move& move, const MoveEffect& effect);
// The same, written over `next` (which may be the storage of the node it will be).
void writePositionAfter(const Position& position, const Move& move, const MoveEffect& effect,
                        Position& next);

// The position after `move`, with its control counts and check flags rebuilt; `position` is
// left untouched. The move must come from the generators: it judges nothing, and a move
// that leaves the mover's king attacked shows as enemyCheck in the result.
GameState makeMove(const GameState& position, const Move& move);

}  // namespace kestrow
