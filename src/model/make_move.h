// Making a move, and the check information that travels with every position.
#pragma once

#include "model/game_state.h"

namespace kestrow {

// The position after `move`, with its control counts and check flags rebuilt; `position` is
// left untouched. The move must come from the generators: it judges nothing, and a move
// that leaves the mover's king attacked shows as enemyCheck in the result.
GameState makeMove(const GameState& position, const Move& move);

// The side to move is in check and has no legal move, whatever the halfmove clock says:
// a mate on the fiftieth move is still a mate.
bool isLost(const GameState& position);

}  // namespace kestrow
