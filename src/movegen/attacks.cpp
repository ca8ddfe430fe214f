#include "movegen/attacks.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "movegen/board_geometry.h"

namespace kestrow {
namespace {

constexpr PieceCode ownCode(Side side, PieceCode blackCode) {
    return side == White ? blackCode + 6 : blackCode;
}

// The squares a slider on `square` reaches along one ray: up to and including the nearest
// occupied square.
template <int Ray>
std::uint64_t rayAttacks(int square, std::uint64_t occupied) {
    const std::uint64_t ray = RAY_MASKS[Ray][square];
    const std::uint64_t blockers = ray & occupied;
    if (blockers == 0) {
        return ray;
    }
    const int nearest =
        rayAscends(Ray) ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    return ray ^ RAY_MASKS[Ray][nearest];
}

std::uint64_t rookAttacks(int square, std::uint64_t occupied) {
    return rayAttacks<0>(square, occupied) | rayAttacks<1>(square, occupied) |
           rayAttacks<2>(square, occupied) | rayAttacks<3>(square, occupied);
}

std::uint64_t bishopAttacks(int square, std::uint64_t occupied) {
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
    void add(std::uint64_t squares) {
        for (std::uint64_t& plane : planes_) {
            const std::uint64_t carry = plane & squares;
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

    std::array<std::uint64_t, PLANES> planes_{};
};

constexpr std::uint64_t FILE_A = 0x0101010101010101ULL;
constexpr std::uint64_t FILE_H = FILE_A << 7;

// The squares of each piece code, bit n for square index n.
using PieceSets = std::array<std::uint64_t, Empty>;

PieceSets pieceSets(const Board& board) {
    PieceSets sets{};
#if defined(__SSE2__)
    __m128i rows[4];
    for (int quarter = 0; quarter < 4; ++quarter) {
        rows[quarter] =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(board.data() + 16 * quarter));
    }
    for (PieceCode code = BlackPawn; code <= WhiteKing; ++code) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(code));
        for (int quarter = 0; quarter < 4; ++quarter) {
            const auto bits = static_cast<std::uint16_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(rows[quarter], wanted)));
            sets[code] |= static_cast<std::uint64_t>(bits) << (16 * quarter);
        }
    }
#else
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        if (board[square] != Empty) {
            sets[board[square]] |= std::uint64_t{1} << square;
        }
    }
#endif
    return sets;
}

// One side's attacks; a square held by one of its own pieces never counts. The pieces are
// taken kind by kind, so that no branch depends on the piece on a square. A queen's
// diagonals and lines are added one after the other: they never share a square.
void addSideCounts(const PieceSets& sets, std::uint64_t own, std::uint64_t occupied, bool white,
                   ControlCounts& table) {
    CountPlanes counts;
    const PieceCode base = white ? WhitePawn : BlackPawn;
    const std::uint64_t queens = sets[base + BlackQueen];
    for (std::uint64_t pieces = sets[base + BlackKnight]; pieces != 0; pieces &= pieces - 1) {
        counts.add(KNIGHT_MASKS[std::countr_zero(pieces)] & ~own);
    }
    for (std::uint64_t pieces = sets[base + BlackBishop] | queens; pieces != 0;
         pieces &= pieces - 1) {
        counts.add(bishopAttacks(std::countr_zero(pieces), occupied) & ~own);
    }
    for (std::uint64_t pieces = sets[base + BlackRook] | queens; pieces != 0;
         pieces &= pieces - 1) {
        counts.add(rookAttacks(std::countr_zero(pieces), occupied) & ~own);
    }
    for (std::uint64_t pieces = sets[base + BlackKing]; pieces != 0; pieces &= pieces - 1) {
        counts.add(KING_MASKS[std::countr_zero(pieces)] & ~own);
    }
    // Both diagonals ahead of every pawn, a row up (towards rank 8) for White.
    const std::uint64_t pawns = sets[base + BlackPawn];
    const std::uint64_t towardsA = white ? (pawns & ~FILE_A) >> 9 : (pawns & ~FILE_A) << 7;
    const std::uint64_t towardsH = white ? (pawns & ~FILE_H) >> 7 : (pawns & ~FILE_H) << 9;
    counts.add(towardsA & ~own);
    counts.add(towardsH & ~own);
    counts.addTo(table);
}

}  // namespace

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
        sides.black |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(black)))
            << square;
        sides.white |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(white)))
            << square;
    }
#else
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const PieceCode piece = board[square];
        sides.white |= std::uint64_t{piece >= WhitePawn && piece <= WhiteKing} << square;
        sides.black |= std::uint64_t{piece >= BlackPawn && piece <= BlackKing} << square;
    }
#endif
    return sides;
}

Kings addControlCounts(const Board& board, ControlCounts& whiteCounts, ControlCounts& blackCounts) {
    const PieceSets sets = pieceSets(board);
    std::uint64_t white = 0;
    std::uint64_t black = 0;
    for (PieceCode code = BlackPawn; code <= BlackKing; ++code) {
        black |= sets[code];
        white |= sets[code + WhitePawn];
    }
    const std::uint64_t occupied = white | black;
    addSideCounts(sets, white, occupied, true, whiteCounts);
    addSideCounts(sets, black, occupied, false, blackCounts);
    return Kings{sets[WhiteKing], sets[BlackKing]};
}

bool isAttacked(const Board& board, int square, Side attacker) {
    // A pawn of the attacker attacks from one row behind the square, seen from its side.
    const int pawnRow = square / 8 - (attacker == White ? -1 : +1);
    const int column = square % 8;
    if (pawnRow >= 0 && pawnRow <= 7) {
        const PieceCode pawn = ownCode(attacker, BlackPawn);
        if ((column > 0 && board[squareIndex(pawnRow, column - 1)] == pawn) ||
            (column < 7 && board[squareIndex(pawnRow, column + 1)] == pawn)) {
            return true;
        }
    }
    const PieceCode knight = ownCode(attacker, BlackKnight);
    const SquareList& jumps = KNIGHT_TARGETS[square];
    for (int index = 0; index < jumps.count; ++index) {
        if (board[jumps.squares[index]] == knight) {
            return true;
        }
    }
    const PieceCode king = ownCode(attacker, BlackKing);
    const SquareList& steps = KING_TARGETS[square];
    for (int index = 0; index < steps.count; ++index) {
        if (board[steps.squares[index]] == king) {
            return true;
        }
    }
    const PieceCode queen = ownCode(attacker, BlackQueen);
    const PieceCode rook = ownCode(attacker, BlackRook);
    const PieceCode bishop = ownCode(attacker, BlackBishop);
    const auto& rays = RAYS[square];
    for (int ray = 0; ray < RAY_COUNT; ++ray) {
        const PieceCode slider = ray < FIRST_BISHOP_RAY ? rook : bishop;
        const SquareList& line = rays[ray];
        for (int index = 0; index < line.count; ++index) {
            const PieceCode piece = board[line.squares[index]];
            if (piece == Empty) {
                continue;
            }
            if (piece == slider || piece == queen) {
                return true;
            }
            break;
        }
    }
    return false;
}

}  // namespace kestrow
