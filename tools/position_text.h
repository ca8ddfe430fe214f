// The position that the tools and the tests name on their command lines and in their
// fixtures: a FEN, or "startpos".
#pragma once

#include <string_view>
#include <variant>

#include "model/fen.h"
#include "model/game_state.h"

namespace kestrow {

// The position of a FEN as parseFen reads it, or the starting position for "startpos".
std::variant<GameState, FenError> parsePosition(std::string_view text);

}  // namespace kestrow
