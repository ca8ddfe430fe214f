#include "search/search.h"

#include <cassert>

namespace kestrow {
namespace {

void searchNode(PositionTable& table, SearchNode& node, int depth) {
    if (depth == 0) {
        return;
    }
    // All children exist, evaluated, before the first of them is searched. Nothing changes
    // a node's children or frees a node while the search runs, so they are read in place.
    table.expand(node);
    for (const ChildEntry& child : node.children) {
        searchNode(table, *child.node, depth - 1);
    }
    if (const ChildEntry* best = bestChild(node)) {
        node.score = -best->node->score;
    }
}

}  // namespace

void search(PositionTable& table, const GameState& position, int depth) {
    assert(depth >= 0);
    searchNode(table, table.nodeFor(position), depth);
}

const ChildEntry* bestChild(const SearchNode& node) {
    const ChildEntry* best = nullptr;
    for (const ChildEntry& child : node.children) {
        // Strictly lower only: among equal scores the earliest move stays.
        if (best == nullptr || child.node->score < best->node->score) {
            best = &child;
        }
    }
    return best;
}

}  // namespace kestrow
