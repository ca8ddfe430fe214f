#include "front/engine_turn.h"

#include <cassert>
#include <ostream>
#include <string>

#include "front/move_text.h"
#include "movegen/legal_moves.h"
#include "search/search.h"

namespace kestrow {

void engineTurn(EngineContext& context, std::ostream& out) {
    assert(context.positionTable);
    PositionTable& table = *context.positionTable;
    search(table, context.currentPosition, SEARCH_DEPTH);
    const ChildEntry* best = bestChild(table.nodeFor(context.currentPosition));
    if (best == nullptr) {
        return;
    }
    // Written before it is played.
    const std::string line = "move " + formatMove(best->move) + "\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    context.currentPosition = table.applyMove(best->move).state;
}

void reportGameEnd(const EngineContext& context, std::ostream& out) {
    const GameState& position = context.currentPosition;
    if (!legalMoves(position).empty()) {
        return;
    }
    const char* line = "1/2-1/2 (Draw game)\n";
    if (isLost(position)) {
        line = position.sideToMove == Black ? "1-0 (White wins)\n" : "0-1 (Black wins)\n";
    }
    out << line;
}

}  // namespace kestrow
