#include "movegen/perft.h"

#include "model/attack_sets.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {
namespace {

// `sets` are the position's piece sets, carried down so that the last ply, where nearly
// all the work is, need not gather them from the board.
std::uint64_t perftFrom(const Position& position, const PieceSets& sets, int depth) {
    if (depth == 1) {
        return countLegalMoves(position, sets);
    }
    std::uint64_t nodes = 0;
    for (const Move& move : legalMoves(position)) {
        const MoveEffect effect = moveEffect(position, move);
        nodes += perftFrom(positionAfter(position, move, effect),
                           setsAfter(position.board, sets, effect), depth - 1);
    }
    return nodes;
}

}  // namespace

// The successors are made without their derived fields: the legal move filter finds the
// check and the pins from the board itself.
std::uint64_t perft(const Position& position, int depth) {
    if (depth == 0) {
        return 1;
    }
    return perftFrom(position, pieceSets(position.board), depth);
}

}  // namespace kestrow
