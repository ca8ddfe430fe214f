// The engine's move and the report of a finished game.
#pragma once

#include <iosfwd>

#include "front/engine_context.h"

namespace kestrow {

// Searches the current position three plies deep, writes "move ..." for the first of the
// moves whose position is worst for the opponent, and plays it. Writes nothing when the
// side to move has no legal move.
void engineTurn(EngineContext& context, std::ostream& out);

// Writes the result line when the side to move has no legal move: a win for the other
// side after checkmate, a draw after stalemate or at the halfmove limit.
void reportGameEnd(const EngineContext& context, std::ostream& out);

}  // namespace kestrow
