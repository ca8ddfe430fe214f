#include "model/attacks.h"

#include <bit>

#include "model/attack_sets.h"
#include "model/board_geometry.h"
#include "model/count_planes.h"

namespace kestrow {
namespace {

// One side's attacks added to `table`; a square held by one of its own pieces never counts.
// The pieces are taken kind by kind, so that no branch depends on the piece on a square. A
// queen's diagonals and lines are added one after the other: they never share a square.
void addSideCounts(const PieceSets& sets, SquareSet own, SquareSet occupied, Side side,
                   ControlCounts& table) {
    CountPlanes counts;
    const auto piecesOf = [&](PieceCode kind) { return sets[pieceOf(side, kind)]; };
    const SquareSet queens = piecesOf(BlackQueen);
    for (SquareSet pieces = piecesOf(BlackKnight); pieces != 0; pieces &= pieces - 1) {
        counts.add(KNIGHT_MASKS[std::countr_zero(pieces)] & ~own);
    }
    for (SquareSet pieces = piecesOf(BlackBishop) | queens; pieces != 0; pieces &= pieces - 1) {
        counts.add(bishopReach(std::countr_zero(pieces), occupied) & ~own);
    }
    for (SquareSet pieces = piecesOf(BlackRook) | queens; pieces != 0; pieces &= pieces - 1) {
        counts.add(rookReach(std::countr_zero(pieces), occupied) & ~own);
    }
    for (SquareSet pieces = piecesOf(BlackKing); pieces != 0; pieces &= pieces - 1) {
        counts.add(KING_MASKS[std::countr_zero(pieces)] & ~own);
    }
    const SquareSet pawns = piecesOf(BlackPawn);
    counts.add(pawnAttacksTowardsA(pawns, side == White) & ~own);
    counts.add(pawnAttacksTowardsH(pawns, side == White) & ~own);
    counts.addTo(table);
}

bool anyCounted(SquareSet squares, const ControlCounts& counts) {
    for (; squares != 0; squares &= squares - 1) {
        if (counts[std::countr_zero(squares)] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

SquareSet squaresOf(const Board& board, PieceCode piece) {
#if defined(__SSE2__)
    return BoardRows(board).squaresOf(piece);
#else
    SquareSet squares = 0;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        squares |= SquareSet{board[square] == piece} << square;
    }
    return squares;
#endif
}

void updateControlAndCheckFlags(GameState& state) {
    state.squareControl.fill(0);
    state.enemyControl.fill(0);
    const Side mover = state.sideToMove;
    const Side other = opponentOf(mover);
    const PieceSets sets = pieceSets(state.board);
    const SquareSet moverSquares = sideSquares(sets, mover);
    const SquareSet otherSquares = sideSquares(sets, other);
    const SquareSet occupied = moverSquares | otherSquares;
    addSideCounts(sets, moverSquares, occupied, mover, state.squareControl);
    addSideCounts(sets, otherSquares, occupied, other, state.enemyControl);
    state.playerCheck = anyCounted(sets[pieceOf(mover, BlackKing)], state.enemyControl);
    state.enemyCheck = anyCounted(sets[pieceOf(other, BlackKing)], state.squareControl);
}

}  // namespace kestrow
