#include "movegen/legal_moves.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

#include "model/attacks.h"
#include "model/board_geometry.h"
#include "model/make_move.h"
#include "movegen/generators.h"

namespace kestrow {
namespace {

// The square of the side's king; 64 when it has none.
int kingSquare(const Board& board, Side side) {
    return std::countr_zero(squaresOf(board, pieceOf(side, BlackKing)));
}

// The occupied square of `squares` nearest to the start of `ray`.
int nearestOnRay(int ray, SquareSet squares) {
    return rayAscends(ray) ? std::countr_zero(squares) : 63 - std::countl_zero(squares);
}

// The squares of the mover's pieces that stand alone between their king and an enemy slider
// on its line. Only moves of these pieces can uncover an attack on a king not in check.
SquareSet pinnedSquares(const Board& board, int king, Side mover) {
    const Occupancy sides = occupancy(board);
    const SquareSet occupied = sides.white | sides.black;
    const SquareSet own = mover == White ? sides.white : sides.black;
    const Side enemy = opponentOf(mover);
    const PieceCode queen = pieceOf(enemy, BlackQueen);
    SquareSet pinned = 0;
    for (int ray = 0; ray < RAY_COUNT; ++ray) {
        const SquareSet blockers = RAY_MASKS[ray][king] & occupied;
        if (blockers == 0) {
            continue;
        }
        const int shield = nearestOnRay(ray, blockers);
        const SquareSet behind = blockers & RAY_MASKS[ray][shield];
        if ((own & squareBit(shield)) == 0 || behind == 0) {
            continue;
        }
        const PieceCode piece = board[nearestOnRay(ray, behind)];
        const PieceCode slider = pieceOf(enemy, ray < FIRST_BISHOP_RAY ? BlackRook : BlackBishop);
        if (piece == slider || piece == queen) {
            pinned |= squareBit(shield);
        }
    }
    return pinned;
}

// Whether the mover's king is attacked once `move` is made on `board`, which holds the
// position's board and is given back unchanged.
bool leavesKingAttacked(Board& board, const GameState& state, const Move& move, int king) {
    const MoveEffect effect = moveEffect(state, move);
    std::array<std::int8_t, 4> saved{};
    for (int index = 0; index < effect.count; ++index) {
        saved[index] = board[effect.changes[index].square];
    }
    applyEffect(board, effect);
    const int guarded = fromSquare(move) == king ? toSquare(move) : king;
    const bool attacked = isAttacked(board, guarded, opponentOf(state.sideToMove));
    for (int index = 0; index < effect.count; ++index) {
        board[effect.changes[index].square] = saved[index];
    }
    return attacked;
}

// A candidate is legal when the mover's king is not attacked once it is made: the answer
// of making the move and reading the successor's enemyCheck, without building the successor.
// A king that is not in check can only be exposed by its own move, by an en passant capture
// (two pawns leave one rank) or by a pinned piece leaving its line; every other move is
// legal without a look at the board. Offers each legal move to `take`, in list order, until
// it returns false.
template <typename Take>
void forEachLegalMove(const GameState& state, Take take) {
    MoveList candidates;
    allPieceMoves(state, state.sideToMove, MoveRules::Moves, candidates);
    specialMoves(state, candidates);
    Board board = state.board;
    // Every position has one king a side: the FEN reader and the position editor refuse
    // others, and no move makes or takes a king.
    const int king = kingSquare(board, state.sideToMove);
    assert(king < BOARD_SQUARES);
    const SquareSet pinned =
        state.playerCheck ? ~SquareSet{0} : pinnedSquares(board, king, state.sideToMove);
    for (const Move& move : candidates) {
        const int from = fromSquare(move);
        const bool mayExpose = from == king || move.type == EnPassant || (pinned & squareBit(from));
        if ((!mayExpose || !leavesKingAttacked(board, state, move, king)) && !take(move)) {
            return;
        }
    }
}

}  // namespace

MoveList legalMovesIgnoringClock(const GameState& state) {
    MoveList legal;
    forEachLegalMove(state, [&legal](const Move& move) {
        legal.push(move);
        return true;
    });
    return legal;
}

bool hasLegalMoveIgnoringClock(const GameState& state) {
    bool found = false;
    forEachLegalMove(state, [&found](const Move&) {
        found = true;
        return false;
    });
    return found;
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

bool isLost(const GameState& position) {
    return position.playerCheck && !hasLegalMoveIgnoringClock(position);
}

}  // namespace kestrow
