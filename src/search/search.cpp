#include "search/search.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kestrow {
namespace {

void searchNode(PositionTable& table, SearchNode& node, int depth, std::uint64_t& nodes) {
    ++nodes;
    if (depth == 0) {
        return;
    }
    // All children exist, evaluated, before the first of them is searched. Nothing changes
    // a node's children or frees a node while the search runs, so they are read in place.
    table.expand(node);
    for (const ChildEntry& child : node.children) {
        searchNode(table, *child.node, depth - 1, nodes);
    }
    if (const ChildEntry* best = bestChild(node)) {
        node.score = -best->node->score;
    }
}

bool isRootMove(const ChildEntry& child, std::span<const Move> rootMoves) {
    return rootMoves.empty() || std::ranges::find(rootMoves, child.move) != rootMoves.end();
}

// The root move and the choices below it, down to where the search stopped: a node it
// reached with no depth left, or one without moves.
std::vector<Move> principalVariation(const ChildEntry& root, int depth) {
    std::vector<Move> moves{root.move};
    const SearchNode* node = root.node;
    for (int left = depth - 1; left > 0; --left) {
        const ChildEntry* best = bestChild(*node);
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
    assert(depth >= 1);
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
    std::vector<const ChildEntry*> moves;
    for (const ChildEntry& child : root.children) {
        if (isRootMove(child, rootMoves)) {
            moves.push_back(&child);
        }
    }
    // Among equal scores the earlier move comes first, as in bestChild: the entries lie in
    // one array in move-list order. (A plain sort needs no scratch memory.)
    std::ranges::sort(moves, [](const ChildEntry* a, const ChildEntry* b) {
        if (a->node->score < b->node->score || b->node->score < a->node->score) {
            return a->node->score < b->node->score;
        }
        return a < b;
    });
    moves.resize(std::min(moves.size(), lineCount));
    if (!moves.empty() && !rootMoves.empty()) {
        root.score = -moves.front()->node->score;
    }
    for (const ChildEntry* child : moves) {
        report.lines.push_back({-child->node->score, principalVariation(*child, depth)});
    }
    report.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return report;
}

}  // namespace kestrow
