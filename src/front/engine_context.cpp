#include "front/engine_context.h"

namespace kestrow {

void newGame(EngineContext& context) {
    context.gameStarted = true;
    context.currentPosition = GameState();
    context.forceMode = false;
    context.engineSide = Black;
    // The old game's table goes before the new one is built.
    context.positionTable.reset();
    context.positionTable = std::make_unique<PositionTable>(context.currentPosition);
}

}  // namespace kestrow
