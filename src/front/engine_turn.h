// The engine's move and the report of a finished game.
#pragma once

#include <iosfwd>
#include <string>

#include "front/engine_context.h"

namespace kestrow {

// The protocol's thinking line of a search, newline included: depth, score in centipawns from
// the side to move's view (mates as 100000 and the moves to mate), time in centiseconds,
// nodes, and the pv in coordinate text. The report must hold a line.
std::string thinkingLine(const SearchReport& report);

// Searches the current position (three plies deep unless set lower), writes the thinking line
// when it is asked for, then "move ..." for the first of the moves whose position is worst for
// the opponent, and plays it. Writes nothing when the side to move has no legal move.
void engineTurn(EngineContext& context, std::ostream& out);

// Writes the result line when the side to move has no legal move: a win for the other
// side after checkmate, a draw after stalemate or at the halfmove limit.
void reportGameEnd(const EngineContext& context, std::ostream& out);

}  // namespace kestrow
