// The rules worked out the plain way: control counts from attack-mode move lists, legality
// by making every candidate and reading the successor's enemyCheck. Slow, and kept as the
// yardstick that the fast paths are tested against.
#pragma once

#include "model/game_state.h"
#include "movegen/move_list.h"

namespace kestrow {

// Fills both control tables from the attack-mode moves of each side, pawn pushes left out.
void referenceControl(GameState& state);

// The legal moves, found by making every candidate with makeMove. The halfmove clock is left
// out, as in legalMovesIgnoringClock.
MoveList referenceLegalMoves(const GameState& state);

}  // namespace kestrow
