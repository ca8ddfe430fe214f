#include "search/search.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <span>

namespace kestrow {
namespace {

// The node's value `depth` plies deep, written into it when depth is left.
Score searchNode(PositionTable& table, SearchNode& node, int depth, std::uint64_t& nodes) {
    ++nodes;
    if (depth == 0) {
        return node.evaluation;
    }
    // All children exist, evaluated, before the first of them is searched. Nothing changes
    // a node's children or frees a node while the search runs, so they are read in place.
    table.expand(node);
    if (node.children.empty()) {
        node.score = node.evaluation;
        return node.score;
    }
    Score lowest;
    bool first = true;
    // One ply above the leaves the children's values are their evaluations, read here
    // rather than through a call per leaf.
    if (depth == 1) {
        nodes += node.children.size();
    }
    for (const ChildEntry& child : node.children) {
        const Score value =
            depth == 1 ? child.node->evaluation : searchNode(table, *child.node, depth - 1, nodes);
        // Strictly lower only: among equal values the earliest move stays.
        if (first || value < lowest) {
            lowest = value;
            first = false;
        }
    }
    node.score = -lowest;
    return node.score;
}

bool isRootMove(const ChildEntry& child, std::span<const Move> rootMoves) {
    return rootMoves.empty() ||
           std::find(rootMoves.begin(), rootMoves.end(), child.move) != rootMoves.end();
}

// The root move and the choices below it, down to where the search stopped: a node it
// reached with no depth left, or one without moves.
BoundedList<Move, SEARCH_DEPTH> principalVariation(const ChildEntry& root, int depth) {
    BoundedList<Move, SEARCH_DEPTH> moves;
    moves.push_back(root.move);
    const SearchNode* node = root.node;
    for (int left = depth - 1; left > 0; --left) {
        const ChildEntry* best = bestChild(*node, left);
        if (best == nullptr) {
            break;
        }
        moves.push_back(best->move);
        node = best->node;
    }
    return moves;
}

}  // namespace

std::uint64_t search(PositionTable& table, const GameState& position, int depth) {
    assert(depth >= 0);
    std::uint64_t nodes = 0;
    searchNode(table, table.nodeFor(position), depth, nodes);
    return nodes;
}

Score valueAt(const SearchNode& node, int depth) {
    return depth == 0 ? node.evaluation : node.score;
}

const ChildEntry* bestChild(const SearchNode& node, int depth) {
    assert(depth >= 1);
    const ChildEntry* best = nullptr;
    for (const ChildEntry& child : node.children) {
        // Strictly lower only: among equal values the earliest move stays.
        if (best == nullptr || valueAt(*child.node, depth - 1) < valueAt(*best->node, depth - 1)) {
            best = &child;
        }
    }
    return best;
}

std::optional<int> mateDistance(const SearchLine& line) {
    const int plies = static_cast<int>(line.pv.size());
    if (line.score.value() == -LOST_SCORE) {
        return (plies + 1) / 2;
    }
    if (line.score.value() == LOST_SCORE) {
        return -(plies / 2);
    }
    return std::nullopt;
}

long centipawns(const SearchLine& line) {
    return std::lround(line.score.value());
}

SearchReport searchAndReport(PositionTable& table, const GameState& position, int depth,
                             std::size_t lineCount, std::span<const Move> rootMoves) {
    assert(depth >= 1 && depth <= SEARCH_DEPTH);
    const auto start = std::chrono::steady_clock::now();
    SearchReport report;
    report.depth = depth;
    SearchNode& root = table.nodeFor(position);
    if (rootMoves.empty()) {
        report.nodes = search(table, position, depth);
    } else {
        // The root's own visit, then only the chosen moves' subtrees.
        report.nodes = 1;
        table.expand(root);
        for (const ChildEntry& child : root.children) {
            if (isRootMove(child, rootMoves)) {
                searchNode(table, *child.node, depth - 1, report.nodes);
            }
        }
    }
    std::array<const ChildEntry*, MOVE_LIST_CAPACITY> chosen;
    std::size_t count = 0;
    for (const ChildEntry& child : root.children) {
        if (isRootMove(child, rootMoves)) {
            chosen[count++] = &child;
        }
    }
    const std::span<const ChildEntry*> moves(chosen.data(), count);
    // Among equal values the earlier move comes first, as in bestChild: the entries lie in
    // one array in move-list order. (A plain sort needs no scratch memory.)
    const int below = depth - 1;
    std::sort(moves.begin(), moves.end(), [below](const ChildEntry* a, const ChildEntry* b) {
        const Score valueA = valueAt(*a->node, below);
        const Score valueB = valueAt(*b->node, below);
        if (valueA < valueB || valueB < valueA) {
            return valueA < valueB;
        }
        return a < b;
    });
    if (!moves.empty() && !rootMoves.empty()) {
        root.score = -valueAt(*moves.front()->node, below);
    }
    for (const ChildEntry* child : moves.first(std::min(moves.size(), lineCount))) {
        report.lines.push_back({-valueAt(*child->node, below), principalVariation(*child, depth)});
    }
    report.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return report;
}

}  // namespace kestrow
