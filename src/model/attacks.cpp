#include "model/attacks.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/board_geometry.h"

namespace kestrow {
namespace {

// The squares a slider on `square` reaches along one ray: up to and including the nearest
// occupied square.
template <int Ray>
SquareSet rayAttacks(int square, SquareSet occupied) {
    const SquareSet ray = RAY_MASKS[Ray][square];
    const SquareSet blockers = ray & occupied;
    if (blockers == 0) {
        return ray;
    }
    const int nearest =
        rayAscends(Ray) ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    return ray ^ RAY_MASKS[Ray][nearest];
}

// rookAttacks and bishopAttacks, kept inside this file so that the attack counting, which
// calls them for every slider of every position, gets them inlined.
inline SquareSet rookReach(int square, SquareSet occupied) {
    return rayAttacks<0>(square, occupied) | rayAttacks<1>(square, occupied) |
           rayAttacks<2>(square, occupied) | rayAttacks<3>(square, occupied);
}

inline SquareSet bishopReach(int square, SquareSet occupied) {
    return rayAttacks<4>(square, occupied) | rayAttacks<5>(square, occupied) |
           rayAttacks<6>(square, occupied) | rayAttacks<7>(square, occupied);
}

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

constexpr SquareSet FILE_A = 0x0101010101010101ULL;
constexpr SquareSet FILE_H = FILE_A << 7;

// The diagonal steps of every pawn in `pawns` towards file a and towards file h, a row up
// (towards rank 8) for White. Kept apart, since two pawns may attack one square.
SquareSet pawnAttacksTowardsA(SquareSet pawns, bool white) {
    return white ? (pawns & ~FILE_A) >> 9 : (pawns & ~FILE_A) << 7;
}
SquareSet pawnAttacksTowardsH(SquareSet pawns, bool white) {
    return white ? (pawns & ~FILE_H) >> 7 : (pawns & ~FILE_H) << 9;
}

// The squares of each piece code.
using PieceSets = std::array<SquareSet, Empty>;

#if defined(__SSE2__)
// The board as four rows of sixteen squares, and the squares of one code among them.
struct BoardRows {
    __m128i rows[4];

    explicit BoardRows(const Board& board) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            rows[quarter] =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(board.data() + 16 * quarter));
        }
    }

    SquareSet squaresOf(PieceCode code) const {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(code));
        SquareSet squares = 0;
        for (int quarter = 0; quarter < 4; ++quarter) {
            const auto bits = static_cast<std::uint16_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(rows[quarter], wanted)));
            squares |= static_cast<SquareSet>(bits) << (16 * quarter);
        }
        return squares;
    }
};
#endif

PieceSets pieceSets(const Board& board) {
    PieceSets sets{};
#if defined(__SSE2__)
    const BoardRows rows(board);
    for (PieceCode code = BlackPawn; code <= WhiteKing; ++code) {
        sets[code] = rows.squaresOf(code);
    }
#else
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        if (board[square] != Empty) {
            sets[board[square]] |= squareBit(square);
        }
    }
#endif
    return sets;
}

SquareSet sideSquares(const PieceSets& sets, Side side) {
    SquareSet squares = 0;
    for (PieceCode kind = BlackPawn; kind <= BlackKing; ++kind) {
        squares |= sets[pieceOf(side, kind)];
    }
    return squares;
}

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

SquareSet rookAttacks(int square, SquareSet occupied) {
    return rookReach(square, occupied);
}

SquareSet bishopAttacks(int square, SquareSet occupied) {
    return bishopReach(square, occupied);
}

Occupancy occupancy(const Board& board) {
    Occupancy sides{0, 0};
#if defined(__SSE2__)
    // Sixteen squares at a time: codes below 6 are Black's, 6 to 11 White's, 12 is empty.
    const __m128i six = _mm_set1_epi8(WhitePawn);
    const __m128i empty = _mm_set1_epi8(Empty);
    for (int square = 0; square < BOARD_SQUARES; square += 16) {
        const __m128i codes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(board.data() + square));
        const __m128i black = _mm_cmplt_epi8(codes, six);
        const __m128i white = _mm_andnot_si128(black, _mm_cmplt_epi8(codes, empty));
        sides.black |= static_cast<SquareSet>(static_cast<std::uint16_t>(_mm_movemask_epi8(black)))
                       << square;
        sides.white |= static_cast<SquareSet>(static_cast<std::uint16_t>(_mm_movemask_epi8(white)))
                       << square;
    }
#else
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const PieceCode piece = board[square];
        sides.white |= SquareSet{piece >= WhitePawn && piece <= WhiteKing} << square;
        sides.black |= SquareSet{piece >= BlackPawn && piece <= BlackKing} << square;
    }
#endif
    return sides;
}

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
    const auto piecesOf = [&](PieceCode kind) { return sets[pieceOf(attacker, kind)]; };
    const SquareSet queens = piecesOf(BlackQueen);
    // Every attack is symmetric but the pawn's: a pawn of the attacker stands where a pawn of
    // the other side on `square` would attack.
    const SquareSet target = squareBit(square);
    const bool otherWhite = attacker != White;
    const SquareSet pawnSquares =
        pawnAttacksTowardsA(target, otherWhite) | pawnAttacksTowardsH(target, otherWhite);
    return (pawnSquares & piecesOf(BlackPawn)) != 0 ||
           (KNIGHT_MASKS[square] & piecesOf(BlackKnight)) != 0 ||
           (KING_MASKS[square] & piecesOf(BlackKing)) != 0 ||
           (rookReach(square, occupied) & (piecesOf(BlackRook) | queens)) != 0 ||
           (bishopReach(square, occupied) & (piecesOf(BlackBishop) | queens)) != 0;
}

}  // namespace kestrow
