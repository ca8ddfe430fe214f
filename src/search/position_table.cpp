#include "search/position_table.h"

#include <array>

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
    // Two passes: every successor is built and keyed first, and the map is asked to fetch
    // the memory that its lookup will read, so that the lookups of the second pass overlap
    // their cache misses instead of waiting for each in turn. Two legal moves of one position
    // never lead to the same position, so no successor can be the node of another one and
    // the second pass may look them up and insert them one after the other, in move order.
    std::array<SearchNode*, MOVE_LIST_CAPACITY> built;
    std::array<PositionKey, MOVE_LIST_CAPACITY> keys;
    const std::size_t count = moves.size();
    for (std::size_t index = 0; index < count; ++index) {
        built[index] = pool_.create(node.state, moves[index]);
        keys[index] = positionKey(built[index]->state);
        positions_.prefetchBucket(keys[index]);
    }
    for (std::size_t index = 0; index < count; ++index) {
        positions_.prefetchCandidate(keys[index]);
    }
    for (std::size_t index = 0; index < count; ++index) {
        positions_.prefetchNode(keys[index]);
    }
    for (std::size_t index = 0; index < count; ++index) {
        SearchNode* child = built[index];
        if (SearchNode* found = positions_.find(child->state, keys[index])) {
            pool_.destroy(child);
            child = found;
        } else {
            child->score = evaluate(child->state);
            positions_.insert(child, keys[index]);
            ++nodesCreated_;
        }
        node.children.push_back(ChildEntry{moves[index], child});
        ++child->refCount;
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
