#include "search/position_table.h"

#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {

PositionTable::PositionTable(const GameState& root) {
    SearchNode& node = nodeFor(root);
    ++node.refCount;
    current_ = &node;
}

PositionTable::~PositionTable() {
    positions_.forEachNode([this](SearchNode* node) { pool_.destroy(node); });
}

SearchNode& PositionTable::nodeFor(const GameState& position) {
    const PositionKey key = positionKey(position);
    if (SearchNode* found = positions_.find(position, key)) {
        return *found;
    }
    SearchNode* node = pool_.create(position, evaluate(position));
    positions_.insert(node, key);
    ++nodesCreated_;
    return *node;
}

SearchNode& PositionTable::successorNode(const SearchNode& parent, const Move& move) {
    SearchNode* candidate = pool_.create(parent.state, move);
    const PositionKey key = positionKey(candidate->state);
    if (SearchNode* found = positions_.find(candidate->state, key)) {
        pool_.destroy(candidate);
        return *found;
    }
    candidate->score = evaluate(candidate->state);
    positions_.insert(candidate, key);
    ++nodesCreated_;
    return *candidate;
}

SearchNode* PositionTable::findNode(const GameState& position) const {
    return positions_.find(position, positionKey(position));
}

SearchNode& PositionTable::applyMove(const Move& move) {
    SearchNode& next = successorNode(*current_, move);
    // Count the successor before releasing the old node: it may be one of its children.
    ++next.refCount;
    if (--current_->refCount == 0) {
        releaseNode(current_);
    }
    current_ = &next;
    return next;
}

void PositionTable::releaseNode(SearchNode* node) {
    positions_.erase(node);
    for (const ChildEntry& child : node->children) {
        if (--child.node->refCount == 0) {
            releaseNode(child.node);
        }
    }
    pool_.destroy(node);
}

void PositionTable::expand(const GameState& position) {
    if (SearchNode* node = findNode(position)) {
        expand(*node);
    }
}

void PositionTable::expand(SearchNode& node) {
    if (!node.children.empty()) {
        return;
    }
    const MoveList moves = legalMoves(node.state);
    if (moves.empty()) {
        return;
    }
    ++nodesExpanded_;
    node.children.reserve(moves.size());
    for (const Move& move : moves) {
        SearchNode& child = successorNode(node, move);
        node.children.push_back(ChildEntry{move, &child});
        ++child.refCount;
    }
}

std::size_t PositionTable::bytesUsed() const {
    std::size_t bytes = positions_.bytesUsed() + pool_.bytesReserved();
    positions_.forEachNode([&bytes](const SearchNode* node) {
        bytes += node->children.capacity() * sizeof(ChildEntry);
    });
    return bytes;
}

}  // namespace kestrow
