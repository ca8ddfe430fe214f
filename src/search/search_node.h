// A position of the search graph and its links to the positions after each legal move.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "model/game_state.h"
#include "model/make_move.h"
#include "model/move.h"
#include "search/evaluation.h"

namespace kestrow {

struct SearchNode;

// A link from a node to the node after one of its moves, in eight bytes: the child's
// address in the low 48 bits (user-space addresses on x86-64 and 64-bit ARM have no more)
// and the move in the high 16. It reads like a record of two fields: `move` converts to the
// Move, `node` acts as a pointer to the child's node, counted in the child's refCount and
// not owning it.
struct ChildEntry {
    static constexpr int MOVE_SHIFT = 48;
    static constexpr std::uint64_t ADDRESS_MASK = (std::uint64_t{1} << MOVE_SHIFT) - 1;

    struct MoveField {
        std::uint64_t bits;
        // Six bits for each square and four for the type.
        operator Move() const {
            const auto packed = static_cast<unsigned>(bits >> MOVE_SHIFT);
            const int from = static_cast<int>(packed & 63u);
            const int to = static_cast<int>((packed >> 6) & 63u);
            return Move(rowOf(from), columnOf(from), rowOf(to), columnOf(to),
                        static_cast<int>(packed >> 12));
        }
        friend bool operator==(const MoveField& a, const MoveField& b) {
            return (a.bits >> MOVE_SHIFT) == (b.bits >> MOVE_SHIFT);
        }
        friend bool operator==(const MoveField& a, const Move& b) { return Move(a) == b; }
    };
    struct NodeField {
        std::uint64_t bits;
        SearchNode* get() const {
            // The word holds the address beside the move: only a cast makes it a pointer.
            const auto address = static_cast<std::uintptr_t>(bits & ADDRESS_MASK);
            return reinterpret_cast<SearchNode*>(address);  // NOLINT(performance-no-int-to-ptr)
        }
        SearchNode* operator->() const { return get(); }
        SearchNode& operator*() const { return *get(); }
        operator SearchNode*() const { return get(); }
    };

    ChildEntry() : node{0} {}
    ChildEntry(const Move& played, SearchNode* child) : node{pack(played, child)} {}

    // Both members begin with the same word, which either of them may read.
    union {
        MoveField move;
        NodeField node;
    };

  private:
    static std::uint64_t pack(const Move& played, const SearchNode* child) {
        const auto address = reinterpret_cast<std::uintptr_t>(child);
        assert((address & ~ADDRESS_MASK) == 0);
        const auto packed = static_cast<std::uint64_t>(fromSquare(played)) |
                            static_cast<std::uint64_t>(toSquare(played)) << 6 |
                            static_cast<std::uint64_t>(played.type) << 12;
        return static_cast<std::uint64_t>(address) | packed << MOVE_SHIFT;
    }
};
static_assert(sizeof(ChildEntry) == 8);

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
    // The node of the position after `move` from `parent`, built in place.
    SearchNode(const Position& parent, const Move& move, const MoveEffect& effect) {
        writePositionAfter(parent, move, effect, state);
    }
    SearchNode(const Position& position, Score evaluated)
        : state(position), evaluation(evaluated), score(evaluated) {}

    Position state;
    // Child entries naming this node, plus one while it is the table's current node.
    std::int32_t refCount = 0;
    // Where the position map keeps the node (the low half of its key, which
    // chooses the bucket and the slot), written by the map on insertion: removing the node
    // reads it instead of the board, so that a release reads only the node's last cache line.
    std::uint32_t keyLow = 0;
    // The node's slot in its pool, by which the map names it in four bytes.
    std::uint32_t poolIndex = 0;
    // What the position is worth by itself: `evaluate` of it, from its creation on. A search
    // that reaches the node with no depth left takes this, whatever earlier searches did.
    Score evaluation;
    // The value the last search that reached the node with depth left backed up into it (its
    // evaluation until then, and always for a position without moves). Only the search that
    // wrote it reads it: another one at another depth writes its own first.
    Score score;
    // Empty until expanded; then one entry per legal move, in legalMoves order.
    ChildList children;
    // The high half of the key, beside keyLow, so that the keys of the node's
    // successors start from it instead of from its 64 squares.
    std::uint32_t keyHigh = 0;

    // The position's key, once the map holds the node.
    std::uint64_t key() const { return std::uint64_t{keyHigh} << 32 | keyLow; }
};

static_assert(sizeof(SearchNode) == 128, "a node takes two cache lines");
static_assert(offsetof(SearchNode, refCount) >= 64 && offsetof(SearchNode, children) >= 64,
              "what a release reads lies in the node's last cache line");

}  // namespace kestrow
