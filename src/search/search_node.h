// A position of the search graph and its links to the positions after each legal move.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "model/game_state.h"
#include "model/make_move.h"
#include "model/move.h"
#include "search/evaluation.h"
#include "search/packed_position.h"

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
// the node from then on. One word: the address of the entries in the low 48 bits and their
// count in the high 16 (a position has far fewer than 65,536 moves), so that the node stays
// small.
class ChildList {
  public:
    ChildList() = default;
    ~ChildList() { delete[] entries(); }
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    // Room for `count` entries, which the caller fills before anything reads them.
    ChildEntry* allocate(std::size_t count) {
        assert(count < (std::size_t{1} << (64 - ChildEntry::MOVE_SHIFT)));
        ChildEntry* const entries = new ChildEntry[count];
        const auto address = reinterpret_cast<std::uintptr_t>(entries);
        assert((address & ~ChildEntry::ADDRESS_MASK) == 0);
        bits_ = static_cast<std::uint64_t>(address) | static_cast<std::uint64_t>(count)
                                                          << ChildEntry::MOVE_SHIFT;
        return entries;
    }

    bool empty() const { return size() == 0; }
    std::size_t size() const { return static_cast<std::size_t>(bits_ >> ChildEntry::MOVE_SHIFT); }
    ChildEntry& operator[](std::size_t index) { return entries()[index]; }
    const ChildEntry& operator[](std::size_t index) const { return entries()[index]; }
    const ChildEntry& front() const { return entries()[0]; }
    ChildEntry* begin() { return entries(); }
    ChildEntry* end() { return entries() + size(); }
    const ChildEntry* begin() const { return entries(); }
    const ChildEntry* end() const { return entries() + size(); }

  private:
    ChildEntry* entries() const {
        // The word holds the address beside the count: only a cast makes it a pointer.
        const auto address = static_cast<std::uintptr_t>(bits_ & ChildEntry::ADDRESS_MASK);
        return reinterpret_cast<ChildEntry*>(address);  // NOLINT(performance-no-int-to-ptr)
    }

    std::uint64_t bits_ = 0;
};
static_assert(sizeof(ChildList) == 8);

// 64 bytes, one cache line: the position packed, the count, the map's key and slot, the
// evaluation and the backed-up value, and the child list. The position's derived fields are
// rebuilt from it when a complete GameState is asked for; the search itself needs them
// nowhere, since the legal moves, the check and the evaluation are found from the board.
struct alignas(64) SearchNode {
    SearchNode(const PackedPosition& position, Score evaluated)
        : packed(position), evaluation(evaluated), score(evaluated) {}
    SearchNode(const Position& position, Score evaluated)
        : SearchNode(PackedPosition::of(position), evaluated) {}

    // The position the node stands for.
    Position position() const { return packed.unpacked(); }

    PackedPosition packed;
    // Child entries naming this node, plus one while it is the table's current node.
    std::int32_t refCount = 0;
    // The position's key, written by the map on insertion: it chooses the bucket and the
    // slot, so that removing the node reads it instead of the board, and the keys of the
    // successors start from it.
    std::uint32_t key = 0;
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
};

static_assert(sizeof(SearchNode) == 64, "a node takes one cache line");

}  // namespace kestrow
