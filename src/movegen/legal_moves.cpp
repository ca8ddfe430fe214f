#include "movegen/legal_moves.h"

#include "model/make_move.h"
#include "movegen/generators.h"

namespace kestrow {

void pieceMoves(const GameState& state, int row, int column, Side side, bool attackMode,
                MoveList& moves) {
    const PieceCode code = state.board[squareIndex(row, column)];
    if (side == NoSide || pieceSide(code) != side) {
        return;
    }
    switch (code % 6) {
        case BlackPawn:
            pawnMoves(state, row, column, attackMode, moves);
            break;
        case BlackKnight:
            knightMoves(state, row, column, side, moves);
            break;
        case BlackBishop:
            bishopMoves(state, row, column, side, moves);
            break;
        case BlackRook:
            rookMoves(state, row, column, side, moves);
            break;
        case BlackQueen:
            queenMoves(state, row, column, side, moves);
            break;
        case BlackKing:
            kingMoves(state, row, column, side, moves);
            break;
    }
}

void allPieceMoves(const GameState& state, Side side, bool attackMode, MoveList& moves) {
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            pieceMoves(state, row, column, side, attackMode, moves);
        }
    }
}

namespace {

// Adds one to `control` at the target of every move that attacks: everything but a pawn's
// push, which stays in its column.
void countAttacks(const GameState& state, const MoveList& moves, PieceCode pawn,
                  std::array<std::int32_t, BOARD_SQUARES>& control) {
    for (const Move& move : moves) {
        if (state.board[squareIndex(move.fromRow, move.fromCol)] == pawn &&
            move.fromCol == move.toCol) {
            continue;
        }
        ++control[squareIndex(move.toRow, move.toCol)];
    }
}

}  // namespace

void GameState::updateControl() {
    const Side other = opponentOf(sideToMove);
    MoveList own;
    MoveList theirs;
    allPieceMoves(*this, sideToMove, true, own);
    allPieceMoves(*this, other, true, theirs);
    squareControl.fill(0);
    enemyControl.fill(0);
    countAttacks(*this, own, sideToMove == White ? WhitePawn : BlackPawn, squareControl);
    countAttacks(*this, theirs, other == White ? WhitePawn : BlackPawn, enemyControl);
}

MoveList legalMovesIgnoringClock(const GameState& state) {
    MoveList candidates;
    allPieceMoves(state, state.sideToMove, false, candidates);
    specialMoves(state, candidates);
    MoveList legal;
    for (const Move& move : candidates) {
        if (!makeMove(state, move).enemyCheck) {
            legal.push(move);
        }
    }
    return legal;
}

MoveList legalMoves(const GameState& state) {
    if (state.halfMoveClock >= HALFMOVE_LIMIT) {
        return MoveList();
    }
    return legalMovesIgnoringClock(state);
}

bool isLegalMove(const GameState& state, const Move& move) {
    for (const Move& legal : legalMoves(state)) {
        if (legal == move) {
            return true;
        }
    }
    return false;
}

}  // namespace kestrow
