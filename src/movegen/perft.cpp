#include "movegen/perft.h"

#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {

// The successors are made without their derived fields: the legal move filter finds the
// check and the pins from the board itself.
std::uint64_t perft(const Position& position, int depth) {
    if (depth == 0) {
        return 1;
    }
    if (depth == 1) {
        return countLegalMoves(position);
    }
    std::uint64_t nodes = 0;
    for (const Move& move : legalMoves(position)) {
        nodes += perft(positionAfter(position, move), depth - 1);
    }
    return nodes;
}

}  // namespace kestrow
