// Counting the leaves of the legal move tree, the standard test of a move generator.
#pragma once

#include <cstdint>

#include "model/game_state.h"

namespace kestrow {

// All the leaf nodes up to the given depth are generated and counted; the last ply is
// counted from the move list without being made.
std::uint64_t perft(const Position& position, int depth);

}  // namespace kestrow
