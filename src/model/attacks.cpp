#include "model/attacks.h"

#include <bit>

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

void addOnes(SquareSet squares, ControlCounts& counts) {
    for (; squares != 0; squares &= squares - 1) {
        ++counts[std::countr_zero(squares)];
    }
}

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

// One side's attacks added to `counts`; a square held by one of its own pieces never
// counts. Returns the square of the side's king as a set.
SquareSet addSideCounts(const Board& board, SquareSet own, SquareSet occupied, bool white,
                        ControlCounts& counts) {
    const PieceCode base = white ? WhitePawn : BlackPawn;
    SquareSet pawns = 0;
    SquareSet kings = 0;
    for (SquareSet pieces = own; pieces != 0; pieces &= pieces - 1) {
        const int square = std::countr_zero(pieces);
        switch (board[square] - base) {
            case BlackPawn:
                pawns |= squareBit(square);
                break;
            case BlackKnight:
                addOnes(KNIGHT_MASKS[square] & ~own, counts);
                break;
            case BlackBishop:
                addOnes(bishopAttacks(square, occupied) & ~own, counts);
                break;
            case BlackRook:
                addOnes(rookAttacks(square, occupied) & ~own, counts);
                break;
            case BlackQueen:
                addOnes((bishopAttacks(square, occupied) | rookAttacks(square, occupied)) & ~own,
                        counts);
                break;
            case BlackKing:
                kings |= squareBit(square);
                addOnes(KING_MASKS[square] & ~own, counts);
                break;
        }
    }
    addOnes(pawnAttacksTowardsA(pawns, white) & ~own, counts);
    addOnes(pawnAttacksTowardsH(pawns, white) & ~own, counts);
    return kings;
}

}  // namespace

Occupancy occupancy(const Board& board) {
    Occupancy sides{0, 0};
#if defined(__SSE2__)
    // Four squares at a time: codes below 6 are Black's, 6 to 11 White's, 12 is empty.
    const __m128i six = _mm_set1_epi32(WhitePawn);
    const __m128i empty = _mm_set1_epi32(Empty);
    for (int square = 0; square < BOARD_SQUARES; square += 4) {
        const __m128i codes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(board.data() + square));
        const __m128i black = _mm_cmplt_epi32(codes, six);
        const __m128i white = _mm_andnot_si128(black, _mm_cmplt_epi32(codes, empty));
        sides.black |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(black)))
                       << square;
        sides.white |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(white)))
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

namespace {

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
    return rayAttacks<0>(square, occupied) | rayAttacks<1>(square, occupied) |
           rayAttacks<2>(square, occupied) | rayAttacks<3>(square, occupied);
}

SquareSet bishopAttacks(int square, SquareSet occupied) {
    return rayAttacks<4>(square, occupied) | rayAttacks<5>(square, occupied) |
           rayAttacks<6>(square, occupied) | rayAttacks<7>(square, occupied);
}

void updateControlAndCheckFlags(GameState& state) {
    state.squareControl.fill(0);
    state.enemyControl.fill(0);
    const bool white = state.sideToMove == White;
    ControlCounts& whiteCounts = white ? state.squareControl : state.enemyControl;
    ControlCounts& blackCounts = white ? state.enemyControl : state.squareControl;
    const Occupancy sides = occupancy(state.board);
    const SquareSet occupied = sides.white | sides.black;
    const SquareSet whiteKing =
        addSideCounts(state.board, sides.white, occupied, true, whiteCounts);
    const SquareSet blackKing =
        addSideCounts(state.board, sides.black, occupied, false, blackCounts);
    state.playerCheck = anyCounted(white ? whiteKing : blackKing, state.enemyControl);
    state.enemyCheck = anyCounted(white ? blackKing : whiteKing, state.squareControl);
}

bool isAttacked(const Board& board, int square, Side attacker) {
    const Occupancy sides = occupancy(board);
    const SquareSet occupied = sides.white | sides.black;
    const SquareSet target = squareBit(square);
    const auto has = [&](PieceCode blackCode, SquareSet from) {
        for (; from != 0; from &= from - 1) {
            if (board[std::countr_zero(from)] == pieceOf(attacker, blackCode)) {
                return true;
            }
        }
        return false;
    };
    // Every attack is symmetric but the pawn's: a pawn of the attacker on a square that a
    // pawn of the other side on `square` would attack.
    const bool otherWhite = attacker != White;
    return has(BlackPawn,
               pawnAttacksTowardsA(target, otherWhite) | pawnAttacksTowardsH(target, otherWhite)) ||
           has(BlackKnight, KNIGHT_MASKS[square]) || has(BlackKing, KING_MASKS[square]) ||
           has(BlackRook, rookAttacks(square, occupied)) ||
           has(BlackBishop, bishopAttacks(square, occupied)) ||
           has(BlackQueen, rookAttacks(square, occupied) | bishopAttacks(square, occupied));
}

}  // namespace kestrow
