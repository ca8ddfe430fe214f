// The front end's one record of the game in progress and the engine's mode flags.
#pragma once

#include <memory>

#include "model/game_state.h"
#include "search/position_table.h"

namespace kestrow {

struct EngineContext {
    // Moves of both sides are applied to it; while a table exists it equals the state of
    // the table's current node.
    GameState currentPosition;
    bool xboardMode = false;   // set by "xboard"; no prompt from then on
    bool gameStarted = false;  // set by "new" and by the first "go"
    Side engineSide = White;
    bool forceMode = false;  // the engine never moves by itself
    std::unique_ptr<PositionTable> positionTable;
};

// A fresh game from the starting position, the engine playing Black and waiting.
void newGame(EngineContext& context);

}  // namespace kestrow
