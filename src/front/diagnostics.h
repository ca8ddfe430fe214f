// Text renderings of positions for looking at the engine's data while developing it.
#pragma once

#include <iosfwd>
#include <string>

#include "model/game_state.h"

namespace kestrow {

// Three characters per piece code: "B-P" .. "WKI", "---" for an empty square.
std::string pieceName(PieceCode code);

// The side to move, the board from rank 8 down with file letters under it, and the three
// check flags as 0 or 1.
std::ostream& printPosition(const GameState& position);
std::ostream& printPosition(const GameState& position, std::ostream& out);

}  // namespace kestrow
