#include "front/engine_context.h"

#include <cassert>

namespace kestrow {

void newGame(EngineContext& context) {
    context.currentPosition = GameState();
    context.forceMode = false;
    context.engineSide = Black;
    context.startPosition = context.currentPosition;
    context.history.clear();
    context.positionEdit.reset();
    // The old game's table goes before the new one is built.
    context.positionTable.reset();
    context.positionTable = std::make_unique<PositionTable>(context.currentPosition);
}

void startFromPosition(EngineContext& context, const GameState& position) {
    context.startPosition = position;
    context.history.clear();
    context.positionTable.reset();
    context.positionTable = std::make_unique<PositionTable>(position);
    context.currentPosition = context.positionTable->current().state;
}

void playMove(EngineContext& context, Move move) {
    assert(context.positionTable);
    // Recorded first: should memory run out while the table plays it, the table rebuilt from
    // the history has it too.
    context.history.push_back(move);
    context.currentPosition = context.positionTable->applyMove(move).state;
}

void rebuildTable(EngineContext& context) {
    takeBack(context, 0);
}

bool takeBack(EngineContext& context, std::size_t halfmoves) {
    if (halfmoves > context.history.size()) {
        return false;
    }
    std::vector<Move> kept = std::move(context.history);
    kept.resize(kept.size() - halfmoves);
    startFromPosition(context, context.startPosition);
    // Every kept move was legal where it was played, so the replay walks the same game.
    for (const Move& move : kept) {
        playMove(context, move);
    }
    return true;
}

}  // namespace kestrow
