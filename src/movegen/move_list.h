// A list of moves in generation order, held in fixed storage so that generating moves
// never touches the heap.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

#include "model/move.h"

namespace kestrow {

// No position with at most sixteen pieces a side comes near this: nine queens, two rooks,
// two bishops, two knights and a king have fewer than 330 pseudo-legal moves between them.
inline constexpr std::size_t MOVE_LIST_CAPACITY = 512;

class MoveList {
  public:
    void push(const Move& move) {
        assert(count_ < MOVE_LIST_CAPACITY);
        moves_[count_++] = move;
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Move& operator[](std::size_t index) const { return moves_[index]; }
    const Move* begin() const { return moves_.data(); }
    const Move* end() const { return moves_.data() + count_; }

  private:
    std::array<Move, MOVE_LIST_CAPACITY> moves_;
    std::size_t count_ = 0;
};

}  // namespace kestrow
