// Attacks counted and tested straight from the board, without building move lists.
#pragma once

#include <array>
#include <cstdint>

#include "model/game_state.h"

namespace kestrow {

// The squares held by each side's pieces, bit n for square index n.
struct Occupancy {
    std::uint64_t white;
    std::uint64_t black;
};
Occupancy occupancy(const Board& board);

// For every square, how many pieces of each side attack it: a pawn's two diagonal squares,
// a knight's or king's steps, a slider's empty squares and the first occupied one on each
// ray, never a square held by one of the side's own pieces. This is the count of the side's
// attack-mode moves with the pawn pushes left out. Both sides are counted in one pass over
// the board, added to what the tables hold, and the squares of the kings are returned.
struct Kings {
    std::uint64_t white;
    std::uint64_t black;
};
Kings addControlCounts(const Board& board, ControlCounts& whiteCounts, ControlCounts& blackCounts);

// True when some piece of `attacker` attacks `square`, which holds a piece of the other side
// (or is empty): exactly when addControlCounts would count it above zero.
bool isAttacked(const Board& board, int square, Side attacker);

}  // namespace kestrow
