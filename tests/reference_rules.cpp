/*
 * Works out control counts by tallying the targets of attack-mode moves, and legality by playing
 * each candidate and testing the state that results.
 */
#include "reference_rules.h"

#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "support/generators.h"

namespace kestrow {
namespace {

// Adds one to `control` at the target of every move that attacks: everything but a pawn's
// push, which stays in its column.
void countTargets(const GameState& state, const MoveList& moves, PieceCode pawn,
                  ControlCounts& control) {
    for (const Move& move : moves) {
        if (state.board[squareIndex(move.fromRow, move.fromCol)] == pawn &&
            move.fromCol == move.toCol) {
            continue;
        }
        ++control[squareIndex(move.toRow, move.toCol)];
    }
}

}  // namespace

void referenceControl(GameState& state) {
    const Side other = opponentOf(state.sideToMove);
    MoveList own;
    MoveList theirs;
    allPieceMoves(state, state.sideToMove, MoveRules::Attacks, own);
    allPieceMoves(state, other, MoveRules::Attacks, theirs);
    // countTargets only adds, so counts already in the state have to be cleared first.
    state.squareControl.fill(0);
    state.enemyControl.fill(0);
    countTargets(state, own, state.sideToMove == White ? WhitePawn : BlackPawn,
                 state.squareControl);
    countTargets(state, theirs, other == White ? WhitePawn : BlackPawn, state.enemyControl);
}

MoveList referenceLegalMoves(const GameState& state) {
    MoveList candidates;
    allPieceMoves(state, state.sideToMove, MoveRules::Moves, candidates);
    specialMoves(state, candidates);
    MoveList legal;
    for (const Move& move : candidates) {
        // In the successor the opponent is to move, so enemyCheck speaks of the side that has just
        // moved: when set, the move left its own king attacked.
        if (!makeMove(state, move).enemyCheck) {
            // Kept moves stay in generation order, because the differential test compares the
            // lists entry by entry.
            legal.push(move);
        }
    }
    return legal;
}

}  // namespace kestrow
