#include "search/position_table.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {

namespace {

constexpr std::size_t SPARE_FREE_NODES = PositionTable::SPARE_FREE_BYTES / sizeof(SearchNode);
// Node storage of a table whose destruction is worth asking the allocator to give its
// memory back for: its child lists and buckets are then large too.
constexpr std::size_t LARGE_TABLE_BYTES = std::size_t{8} << 20;

// The allocator keeps freed memory for later requests of the process; this gives the pages
// of its free chunks back to the system.
void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

PositionTable::PositionTable(const GameState& root) : positions_(pool_) {
    SearchNode& node = nodeFor(root);
    ++node.refCount;
    current_ = &node;
}

PositionTable::~PositionTable() {
    const bool large = pool_.bytesReserved() > LARGE_TABLE_BYTES;
    positions_.forEachNode([this](SearchNode* node) { pool_.destroy(node); });
    // The pool's blocks leave with the pool; the child lists and the map's buckets went to
    // the allocator, which keeps freed memory for the process unless asked.
    if (large) {
        positions_.clear();
        returnFreedMemory();
    }
}

SearchNode& PositionTable::nodeFor(const GameState& position) {
    const PositionKey key = positionKey(position);
    const PackedPosition packed = PackedPosition::of(position);
    if (SearchNode* found = positions_.find(packed, key)) {
        return *found;
    }
    return insert(packed, key, evaluate(position));
}

SearchNode& PositionTable::insert(const PackedPosition& packed, const PositionKey& key,
                                  Score evaluation) {
    SearchNode* node = pool_.create(packed, evaluation);
    positions_.insert(node, key);
    ++nodesCreated_;
    return *node;
}

SearchNode& PositionTable::insert(const PackedPosition& packed, const PositionKey& key,
                                  Score evaluation, const PositionMap::Probe& miss) {
    SearchNode* node = pool_.create(packed, evaluation);
    positions_.insert(node, key, miss);
    ++nodesCreated_;
    return *node;
}

SearchNode& PositionTable::successorNode(const SearchNode& parent, const Move& move) {
    // Once a move played: the derived fields are found even when the node is stored already.
    return nodeFor(GameState(positionAfter(parent.position(), move)));
}

SearchNode* PositionTable::findNode(const Position& position) const {
    return positions_.find(PackedPosition::of(position), positionKey(position));
}

SearchNode& PositionTable::applyMove(const Move& move) {
    SearchNode& next = successorNode(*current_, move);
    // Counted before the old node is released: it may be one of its children.
    ++next.refCount;
    SearchNode* const left = std::exchange(current_, &next);
    releaseQueue_.clear();
    dropCount(left);
    keepRoomForNextSearch();
    return next;
}

// The next search from here creates about as many nodes as the last one did: free storage
// beyond that, by a margin, goes back to the system. A game whose searches stay of one size
// never gets here; one whose position has just become simpler gives back what the complex
// searches grew.
void PositionTable::keepRoomForNextSearch() {
    const std::uint64_t createdByLastSearch = nodesCreated_ - nodesCreatedAtLastMove_;
    nodesCreatedAtLastMove_ = nodesCreated_;
    const std::size_t keep = static_cast<std::size_t>(createdByLastSearch) + SPARE_FREE_NODES;
    if (pool_.freeSlots() > keep) {
        pool_.trim(keep);
        positions_.shrinkToFit();
        returnFreedMemory();
    }
}

namespace {

// How far ahead of the node at hand a release asks for memory, in steps that each need what
// the step before fetched. Far enough to overlap the misses, near enough that what arrives
// is still there.
constexpr std::size_t NODE_AHEAD = 24;
constexpr std::size_t BUCKET_AHEAD = 16;
constexpr std::size_t ENTRY_AHEAD = 8;

// The node's cache line, with its count, map key and child list (see SearchNode).
const void* releasedFields(const SearchNode* node) {
    return &node->refCount;
}

}  // namespace

// Breadth first: the nodes found without a parent wait in the queue, so that the memory of
// the next few can be fetched while one is looked at, in steps that each need what the one
// before fetched: a queued node's cache line (written when it was queued, but a queue
// can be long), then its child entries and map bucket, then the children's counts and its
// map entry.
void PositionTable::dropCount(SearchNode* node) {
    if (--node->refCount != 0) {
        return;
    }
    std::vector<SearchNode*>& queue = releaseQueue_;
    if (queue.capacity() == queue.size()) {
        queue.reserve(2 * queue.size() + 1);
    }
    queue.push_back(node);
    for (std::size_t next = 0; next < queue.size(); ++next) {
        if (next + NODE_AHEAD < queue.size()) {
            __builtin_prefetch(releasedFields(queue[next + NODE_AHEAD]), 1);
        }
        if (next + BUCKET_AHEAD < queue.size()) {
            const SearchNode* ahead = queue[next + BUCKET_AHEAD];
            positions_.prefetchBucketOf(ahead);
            __builtin_prefetch(ahead->children.begin());
        }
        if (next + ENTRY_AHEAD < queue.size()) {
            const SearchNode* ahead = queue[next + ENTRY_AHEAD];
            positions_.prefetchEntryOf(ahead);
            for (const ChildEntry& child : ahead->children) {
                __builtin_prefetch(releasedFields(child.node), 1);
            }
        }
        SearchNode* unnamed = queue[next];
        // Room for its children before anything changes: should memory run out here, every
        // node not yet freed is still in the map, and the table's destruction frees it.
        if (queue.capacity() - queue.size() < unnamed->children.size()) {
            queue.reserve(2 * (queue.size() + unnamed->children.size()));
        }
        positions_.erase(unnamed);
        for (const ChildEntry& child : unnamed->children) {
            if (--child.node->refCount == 0) {
                queue.push_back(child.node);
            }
        }
        pool_.destroy(unnamed);
    }
}

void PositionTable::expand(SearchNode& node) {
    if (!node.children.empty()) {
        return;
    }
    const Position parent = node.position();
    const MoveList moves = legalMoves(parent);
    if (moves.empty()) {
        return;
    }
    ++nodesExpanded_;
    // Two passes: every successor is keyed and packed first; then the map is asked, in a
    // short loop of their own, to fetch the slots where the lookups will start, so that those
    // fetches overlap one another and the lookups of the second pass do not wait for each in
    // turn (asked for inside the first pass, among the work of building, they overlapped
    // less: 3 % longer over the comparison game). Two legal moves of one position
    // never lead to the same position, so no successor can be the node of another one and
    // the second pass may look them up and insert them one after the other, in move order.
    // A successor takes node storage only when it is new: one already stored costs its key,
    // its packed form on the stack and a lookup. The successors' keys and evaluations are
    // found from what they share with the parent: its piece sets, material and key, and the
    // squares each move changes.
    assert(node.key == positionKey(parent).value);
    const SuccessorKeys successorKeys(parent, PositionKey{node.key});
    const SuccessorEvaluation evaluation(parent);
    std::array<PackedPosition, MOVE_LIST_CAPACITY> packed;
    std::array<PositionKey, MOVE_LIST_CAPACITY> keys;
    std::array<MoveEffect, MOVE_LIST_CAPACITY> effects;
    const std::size_t count = moves.size();
    ChildEntry* const entries = node.children.allocate(count);
    for (std::size_t index = 0; index < count; ++index) {
        const Move& move = moves[index];
        effects[index] = moveEffect(parent, move);
        // The parent's board with the changed squares, and the rest of the successor.
        PackedPosition& child = packed[index];
        child.board = node.packed.board;
        for (int change = 0; change < effects[index].count; ++change) {
            const BoardChange& changed = effects[index].changes[change];
            child.replace(changed.square, parent.board[changed.square], changed.piece);
        }
        child.rest = PackedPosition::restAfter(
            node.packed.rest, move, parent.board[fromSquare(move)], parent.board[toSquare(move)]);
        keys[index] = successorKeys.keyOf(child.rest, effects[index]);
        assert(samePacked(child, PackedPosition::of(positionAfter(parent, move))));
        assert(keys[index].value == positionKey(positionAfter(parent, move)).value);
    }
    for (std::size_t index = 0; index < count; ++index) {
        positions_.prefetchBucket(keys[index]);
    }
    for (std::size_t index = 0; index < count; ++index) {
        const PositionMap::Probe probe = positions_.probe(packed[index], keys[index]);
        SearchNode* child = probe.node;
        if (child == nullptr) {
            child = &insert(packed[index], keys[index],
                            evaluation.evaluate(packed[index], effects[index]), probe);
        }
        entries[index] = ChildEntry{moves[index], child};
        ++child->refCount;
    }
}

void PositionTable::reserve(std::size_t nodes) {
    try {
        pool_.reserve(nodes);
        positions_.reserve(nodes);
    } catch (const std::bad_alloc&) {
        // What was taken stays; the search takes the rest as it goes.
    }
}

std::size_t PositionTable::bytesUsed() const {
    std::size_t bytes = positions_.bytesUsed() + pool_.bytesReserved();
    positions_.forEachNode(
        [&bytes](const SearchNode* node) { bytes += node->children.size() * sizeof(ChildEntry); });
    return bytes;
}

}  // namespace kestrow
