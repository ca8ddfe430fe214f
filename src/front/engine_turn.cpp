#include "front/engine_turn.h"

#include <cassert>
#include <ostream>
#include <string>
#include <string_view>

#include "front/move_text.h"
#include "front/protocol_output.h"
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
    writeMessage(out, "move " + formatMove(best->move) + "\n");
    playMove(context, best->move);
}

void reportGameEnd(const EngineContext& context, std::ostream& out) {
    const GameState& position = context.currentPosition;
    if (!legalMoves(position).empty()) {
        return;
    }
    std::string_view line = "1/2-1/2 (Draw game)\n";
    if (isLost(position)) {
        line = position.sideToMove == Black ? "1-0 (White wins)\n" : "0-1 (Black wins)\n";
    }
    writeMessage(out, line);
}

}  // namespace kestrow
