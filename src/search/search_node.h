// A position of the search graph and its links to the positions after each legal move.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/game_state.h"
#include "model/move.h"
#include "search/evaluation.h"

namespace kestrow {

struct SearchNode;

struct ChildEntry {
    Move move;
    SearchNode* node;  // counted in the child's refCount, not owning it
};

// A node's child entries: set once, all at a time, when the node is expanded, and owned by
// the node from then on. A pointer and a count, so that the node stays small.
class ChildList {
  public:
    ChildList() = default;
    ~ChildList() { delete[] entries_; }
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    // Room for `count` entries, which the caller fills before anything reads them.
    ChildEntry* allocate(std::size_t count) {
        entries_ = new ChildEntry[count];
        count_ = static_cast<std::uint32_t>(count);
        return entries_;
    }

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    ChildEntry& operator[](std::size_t index) { return entries_[index]; }
    const ChildEntry& operator[](std::size_t index) const { return entries_[index]; }
    const ChildEntry& front() const { return entries_[0]; }
    ChildEntry* begin() { return entries_; }
    ChildEntry* end() { return entries_ + count_; }
    const ChildEntry* begin() const { return entries_; }
    const ChildEntry* end() const { return entries_ + count_; }

  private:
    ChildEntry* entries_ = nullptr;
    std::uint32_t count_ = 0;
};

// 128 bytes: the position without its derived fields, which are rebuilt from it when a
// complete GameState is asked for (converting `state`); the search itself needs them
// nowhere, since the legal moves, the check and the evaluation are found from the board.
struct alignas(64) SearchNode {
    explicit SearchNode(const Position& position) : state(position) {}
    SearchNode(const Position& position, Score evaluation) : state(position), score(evaluation) {}

    Position state;
    // Child entries naming this node, plus one while it is the table's current node.
    std::int32_t refCount = 0;
    // Where the position map keeps the node (the low half of its fingerprint, which
    // chooses the bucket and the slot), written by the map on insertion: removing the node
    // reads it instead of the board, so that a release reads only the node's last cache line.
    std::uint32_t mapPrint = 0;
    // The node's slot in its pool, by which the map names it in four bytes.
    std::uint32_t poolIndex = 0;
    Score score;
    // Empty until expanded; then one entry per legal move, in legalMoves order.
    ChildList children;
};

static_assert(sizeof(SearchNode) == 128, "a node takes two cache lines");
static_assert(offsetof(SearchNode, refCount) >= 64 && offsetof(SearchNode, children) >= 64,
              "what a release reads lies in the node's last cache line");

}  // namespace kestrow
