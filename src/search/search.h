// Full-width, fixed-depth negamax over the position table.
#pragma once

#include "search/position_table.h"

namespace kestrow {

// A build for fuzzing the command loop may search less deep, so that its inputs run fast.
#ifndef KESTROW_SEARCH_DEPTH
#define KESTROW_SEARCH_DEPTH 3
#endif
inline constexpr int SEARCH_DEPTH = KESTROW_SEARCH_DEPTH;

// Expands every node down to `depth` plies below the position and backs the scores up:
// a node with children scores the negation of its lowest child. Leaves keep their score.
// The position must already have a node in the table.
void search(PositionTable& table, const GameState& position, int depth);

// The first of the children with the lowest score, or none for a node without children.
const ChildEntry* bestChild(const SearchNode& node);

}  // namespace kestrow
