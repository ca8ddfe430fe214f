#include "movegen/perft.h"

#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {

std::uint64_t perft(const GameState& position, int depth) {
    if (depth == 0) {
        return 1;
    }
    const MoveList moves = legalMoves(position);
    if (depth == 1) {
        return moves.size();
    }
    std::uint64_t nodes = 0;
    for (const Move& move : moves) {
        nodes += perft(makeMove(position, move), depth - 1);
    }
    return nodes;
}

}  // namespace kestrow
