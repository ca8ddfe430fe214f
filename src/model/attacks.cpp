#include "model/attacks.h"

#include <array>
#include <bit>
#include <cstring>

#include "model/attack_sets.h"
#include "model/board_geometry.h"

namespace kestrow {
namespace {

// Bit n of an index becomes byte n of the entry, as a 0 or a 1.
constexpr std::array<std::uint64_t, 256> spreadBits() {
    std::array<std::uint64_t, 256> table{};
    for (int index = 0; index < 256; ++index) {
        for (int bit = 0; bit < 8; ++bit) {
            table[index] |= static_cast<std::uint64_t>((index >> bit) & 1) << (8 * bit);
        }
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> SPREAD = spreadBits();

// Counts of up to 31 per square, kept as five bit-planes: plane n holds bit n of every
// square's count. Adding a set of squares is a ripple of carries through the planes, and the
// counts are written out once, a row of eight squares at a time.
class CountPlanes {
  public:
    void add(SquareSet squares) {
        for (SquareSet& plane : planes_) {
            const SquareSet carry = plane & squares;
            plane ^= squares;
            squares = carry;
        }
    }

    // Adds every square's count to its entry of the table.
    void addTo(ControlCounts& counts) const {
        for (int row = 0; row < 8; ++row) {
            std::uint64_t bytes = 0;
            for (int bit = 0; bit < PLANES; ++bit) {
                bytes += SPREAD[(planes_[bit] >> (8 * row)) & 0xFF] << bit;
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
    // A side has at most 16 pieces, and so at most 16 attackers of a square.
    static constexpr int PLANES = 5;

    std::array<SquareSet, PLANES> planes_{};
};

// One side's attacks added to `table`; a square held by one of its own pieces never counts.
// The pieces are taken kind by kind, so that no branch depends on the piece on a square. A
// queen's diagonals and lines are added one after the other: they never share a square.
void addSideCounts(const PieceSets& sets, SquareSet own, SquareSet occupied, Side side,
                   ControlCounts& table) {
    CountPlanes counts;
    const auto piecesOf = [&](PieceCode kind) { return sets[pieceOf(side, kind)]; };
    const SquareSet queens = piecesOf(BlackQueen);
    for (SquareSet pieces = piecesOf(BlackKnight); pieces != 0; pieces &= pieces - 1) {
        counts.add(KNIGHT_MASKS[std::countr_zero(pieces)] & ~own);
    }
    for (SquareSet pieces = piecesOf(BlackBishop) | queens; pieces != 0; pieces &= pieces - 1) {
        counts.add(bishopReach(std::countr_zero(pieces), occupied) & ~own);
    }
    for (SquareSet pieces = piecesOf(BlackRook) | queens; pieces != 0; pieces &= pieces - 1) {
        counts.add(rookReach(std::countr_zero(pieces), occupied) & ~own);
    }
    for (SquareSet pieces = piecesOf(BlackKing); pieces != 0; pieces &= pieces - 1) {
        counts.add(KING_MASKS[std::countr_zero(pieces)] & ~own);
    }
    const SquareSet pawns = piecesOf(BlackPawn);
    counts.add(pawnAttacksTowardsA(pawns, side == White) & ~own);
    counts.add(pawnAttacksTowardsH(pawns, side == White) & ~own);
    counts.addTo(table);
}

bool anyCounted(SquareSet squares, const ControlCounts& counts) {
    for (; squares != 0; squares &= squares - 1) {
        if (counts[std::countr_zero(squares)] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

SquareSet squaresOf(const Board& board, PieceCode piece) {
#if defined(__SSE2__)
    return BoardRows(board).squaresOf(piece);
#else
    SquareSet squares = 0;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        squares |= SquareSet{board[square] == piece} << square;
    }
    return squares;
#endif
}

void updateControlAndCheckFlags(GameState& state) {
    state.squareControl.fill(0);
    state.enemyControl.fill(0);
    const Side mover = state.sideToMove;
    const Side other = opponentOf(mover);
    const PieceSets sets = pieceSets(state.board);
    const SquareSet moverSquares = sideSquares(sets, mover);
    const SquareSet otherSquares = sideSquares(sets, other);
    const SquareSet occupied = moverSquares | otherSquares;
    addSideCounts(sets, moverSquares, occupied, mover, state.squareControl);
    addSideCounts(sets, otherSquares, occupied, other, state.enemyControl);
    state.playerCheck = anyCounted(sets[pieceOf(mover, BlackKing)], state.enemyControl);
    state.enemyCheck = anyCounted(sets[pieceOf(other, BlackKing)], state.squareControl);
}

bool isAttacked(const Board& board, int square, Side attacker) {
    const PieceSets sets = pieceSets(board);
    const SquareSet occupied = sideSquares(sets, White) | sideSquares(sets, Black);
    return attackedBy(sets, occupied, square, attacker);
}

}  // namespace kestrow
