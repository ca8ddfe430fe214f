// Full-width, fixed-depth negamax over the position table, and the report of what it found.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "movegen/move_list.h"
#include "search/position_table.h"

namespace kestrow {

// A build for fuzzing the command loop may search less deep, so that its inputs run fast.
#ifndef KESTROW_SEARCH_DEPTH
#define KESTROW_SEARCH_DEPTH 3
#endif
inline constexpr int SEARCH_DEPTH = KESTROW_SEARCH_DEPTH;

// Expands every node down to `depth` plies below the position and backs the values up: a
// node reached with depth left and with moves is worth the negation of its lowest child, one
// reached with none left or without moves its evaluation. The result depends on the position
// and the depth alone, never on what earlier searches left in the table. The position must
// already have a node in the table. Returns the number of nodes the search was called on, the
// root and the leaves included: a position reached by two paths counts twice, so the same
// position and depth always give the same count.
std::uint64_t search(PositionTable& table, const GameState& position, int depth);

// What the node is worth to the search that has just reached it with `depth` plies left: its
// evaluation at depth 0, else the value that search backed up into it.
Score valueAt(const SearchNode& node, int depth);

// Of a node the last search reached with `depth` plies left (at least 1), the first of the
// children with the lowest value, or none for a node without children.
const ChildEntry* bestChild(const SearchNode& node, int depth);

inline constexpr std::size_t MAX_LEGAL_MOVES = 256;

// Up to `Capacity` values in order, in storage of their own: a report is made without
// taking memory, so that a search that has finished always has its move to give.
template <typename Value, std::size_t Capacity>
class BoundedList {
  public:
    void push_back(const Value& value) {
        assert(count_ < Capacity);
        values_[count_++] = value;
    }
    // Keeps the first `count` values (no more than there are).
    void truncate(std::size_t count) { count_ = std::min(count, count_); }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Value& front() const { return values_[0]; }
    const Value& operator[](std::size_t index) const { return values_[index]; }
    const Value* begin() const { return values_.data(); }
    const Value* end() const { return values_.data() + count_; }
    friend bool operator==(const BoundedList& a, const BoundedList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    std::array<Value, Capacity> values_{};
    std::size_t count_ = 0;
};

// One root move as the search left it.
struct SearchLine {
    // The backed-up score of the move, from the view of the side that makes it.
    Score score;
    // The move first, then each node's best child below it, as deep as the search went.
    BoundedList<Move, SEARCH_DEPTH> pv;
};

// For a line whose score is a mate: the moves to it, plus when the side to move mates, minus
// when it is mated, counted from the length of the pv. None for any other score.
std::optional<int> mateDistance(const SearchLine& line);
// The line's score in whole centipawns, halves rounded away from zero.
long centipawns(const SearchLine& line);

// What both protocols say about a search: the best root moves, best first, and the work.
struct SearchReport {
    int depth = 0;
    std::uint64_t nodes = 0;
    std::chrono::milliseconds elapsed{0};
    // Empty when the side to move has no legal move. No position has more than 218 legal
    // moves.
    BoundedList<SearchLine, MAX_LEGAL_MOVES> lines;
};

// Searches the position `depth` plies deep and reports its best `lineCount` root moves (all
// of them if there are fewer), sorted by score, exact ties in the order of the legal move
// list; the first is the move bestChild chooses. With `rootMoves` not empty only those of
// the root moves are searched and reported. Takes memory only for what the search adds to
// the table. `depth` is at most SEARCH_DEPTH.
SearchReport searchAndReport(PositionTable& table, const GameState& position, int depth,
                             std::size_t lineCount, std::span<const Move> rootMoves = {});

}  // namespace kestrow
