// Attack counts of every square at once, as bit-planes: what the control counts and the
// evaluation's centre term are added up from.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "model/board.h"

namespace kestrow {

// Bit n of an index becomes byte n of the entry, as a 0 or a 1: eight squares of a plane
// spread over the bytes of their eight counts.
constexpr std::array<std::uint64_t, 256> byteSpread() {
    std::array<std::uint64_t, 256> table{};
    for (int index = 0; index < 256; ++index) {
        for (int bit = 0; bit < 8; ++bit) {
            table[index] |= static_cast<std::uint64_t>((index >> bit) & 1) << (8 * bit);
        }
    }
    return table;
}
inline constexpr std::array<std::uint64_t, 256> BYTE_SPREAD = byteSpread();

// Counts of up to 31 per square, kept as five bit-planes: plane n holds bit n of every
// square's count. Adding a set of squares is a ripple of carries through the planes, and the
// counts are read out a plane or a row of eight squares at a time.
class CountPlanes {
  public:
    // A side has at most 16 pieces, and so at most 16 attackers of a square.
    static constexpr int PLANE_COUNT = 5;

    // One more on each square of `squares`. The carries stop at the first plane they leave
    // unchanged, which with at most 16 attackers is never past the last.
    void add(SquareSet squares) {
        for (int index = 0; squares != 0; ++index) {
            assert(index < PLANE_COUNT);
            const SquareSet carry = planes_[index] & squares;
            planes_[index] ^= squares;
            squares = carry;
        }
    }

    // The squares whose count has bit `index` set.
    SquareSet plane(int index) const { return planes_[index]; }

    // The count on `square`.
    std::int32_t countOn(int square) const {
        std::int32_t count = 0;
        for (int index = 0; index < PLANE_COUNT; ++index) {
            count |= static_cast<std::int32_t>((planes_[index] >> square) & 1) << index;
        }
        return count;
    }

    // Adds every square's count to its entry of the table.
    void addTo(ControlCounts& counts) const {
        for (int row = 0; row < 8; ++row) {
            std::uint64_t bytes = 0;
            for (int index = 0; index < PLANE_COUNT; ++index) {
                bytes += BYTE_SPREAD[(planes_[index] >> (8 * row)) & 0xFF] << index;
            }
            if constexpr (std::endian::native == std::endian::big) {
                bytes = __builtin_bswap64(bytes);
            }
            std::uint64_t word;
            std::memcpy(&word, counts.data() + 8 * row, sizeof word);
            // Every count stays far below 128, so no byte carries into the next.
            word += bytes;
            std::memcpy(counts.data() + 8 * row, &word, sizeof word);
        }
    }

  private:
    std::array<SquareSet, PLANE_COUNT> planes_{};
};

}  // namespace kestrow
