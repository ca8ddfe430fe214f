// A position of the search graph and its links to the positions after each legal move.
#pragma once

#include <cstdint>
#include <vector>

#include "model/game_state.h"
#include "model/make_move.h"
#include "search/evaluation.h"

namespace kestrow {

struct SearchNode;

struct ChildEntry {
    Move move;
    SearchNode* node;  // counted in the child's refCount, not owned
};

struct SearchNode {
    SearchNode(const GameState& position, Score evaluation) : state(position), score(evaluation) {}
    // The node of the position after `move`, built in place; scored by whoever keeps it.
    SearchNode(const GameState& parent, const Move& move) : state(makeMove(parent, move)) {}

    GameState state;
    // Child entries naming this node, plus one while it is the table's current node.
    std::int32_t refCount = 0;
    Score score;
    // Empty until expanded; then one entry per legal move, in legalMoves order.
    std::vector<ChildEntry> children;
};

}  // namespace kestrow
