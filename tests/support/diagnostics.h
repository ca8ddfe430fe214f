// Text renderings of positions for looking at the engine's data while developing it.
#pragma once

#include <iosfwd>
#include <string>

#include "model/game_state.h"
#include "model/move.h"

namespace kestrow {

// Three characters per piece code: "B-P" .. "WKI", "---" for an empty square.
std::string pieceName(PieceCode code);

// The side to move, the board from rank 8 down with file letters under it, and the three
// check flags as 0 or 1.
std::ostream& printPosition(const GameState& position);
std::ostream& printPosition(const GameState& position, std::ostream& out);

// "from: e2 to: e4 type: 7" and a newline.
std::ostream& operator<<(std::ostream& out, const Move& move);
// Kept on purpose: docs/architecture.md, What is fixed.
// The move on standard output in the older form, the file written as its character code:
// "from: 2 101 to: 4 101 type: 7" and a newline. Returns the stream.
std::ostream& printMove(const Move& move);

}  // namespace kestrow
