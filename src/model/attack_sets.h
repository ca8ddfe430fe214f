// The attacks of pieces as square sets, inline for the code that computes them for every
// position: the control counts, the legal move filter and the evaluation of new nodes.
#pragma once

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/board.h"
#include "model/board_geometry.h"

namespace kestrow {

// The square of `squares`, which lie on `ray`, nearest to the ray's start.
inline int nearestOnRay(int ray, SquareSet squares) {
    return rayAscends(ray) ? std::countr_zero(squares) : 63 - std::countl_zero(squares);
}

// The squares a slider on `square` reaches along one ray: up to and including the nearest
// occupied square.
template <int Ray>
inline SquareSet rayAttacks(int square, SquareSet occupied) {
    const SquareSet ray = RAY_MASKS[Ray][square];
    const SquareSet blockers = ray & occupied;
    if (blockers == 0) {
        return ray;
    }
    return ray ^ RAY_MASKS[Ray][nearestOnRay(Ray, blockers)];
}

inline SquareSet rookReach(int square, SquareSet occupied) {
    return rayAttacks<0>(square, occupied) | rayAttacks<1>(square, occupied) |
           rayAttacks<2>(square, occupied) | rayAttacks<3>(square, occupied);
}

inline SquareSet bishopReach(int square, SquareSet occupied) {
    return rayAttacks<4>(square, occupied) | rayAttacks<5>(square, occupied) |
           rayAttacks<6>(square, occupied) | rayAttacks<7>(square, occupied);
}

// The reach of sliders by walking their rays, for the code built for any processor.
struct RayReach {
    static SquareSet rookReach(int square, SquareSet occupied) {
        return kestrow::rookReach(square, occupied);
    }
    static SquareSet bishopReach(int square, SquareSet occupied) {
        return kestrow::bishopReach(square, occupied);
    }
};

inline constexpr SquareSet FILE_A = 0x0101010101010101ULL;
inline constexpr SquareSet FILE_H = FILE_A << 7;

// The diagonal steps of every pawn in `pawns` towards file a and towards file h, a row up
// (towards rank 8) for White. Kept apart, since two pawns may attack one square.
inline SquareSet pawnAttacksTowardsA(SquareSet pawns, bool white) {
    return white ? (pawns & ~FILE_A) >> 9 : (pawns & ~FILE_A) << 7;
}
inline SquareSet pawnAttacksTowardsH(SquareSet pawns, bool white) {
    return white ? (pawns & ~FILE_H) >> 7 : (pawns & ~FILE_H) << 9;
}
// Both, as one set.
inline SquareSet pawnAttacks(SquareSet pawns, bool white) {
    return pawnAttacksTowardsA(pawns, white) | pawnAttacksTowardsH(pawns, white);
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

inline PieceSets pieceSets(const Board& board) {
    PieceSets sets{};
#if defined(__SSE2__)
    // A piece code takes four bits. Each bit of every square goes into a plane of its own (a
    // shift brings it to the top of its byte, where movemask gathers it), and the squares of
    // a code are where the four planes spell it: its low two bits and its high two.
    SquareSet planes[4] = {0, 0, 0, 0};
    for (int quarter = 0; quarter < 4; ++quarter) {
        const __m128i squares =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(board.data() + 16 * quarter));
        const auto gather = [&](__m128i shifted) {
            return static_cast<SquareSet>(static_cast<std::uint16_t>(_mm_movemask_epi8(shifted)))
                   << (16 * quarter);
        };
        planes[0] |= gather(_mm_slli_epi16(squares, 7));
        planes[1] |= gather(_mm_slli_epi16(squares, 6));
        planes[2] |= gather(_mm_slli_epi16(squares, 5));
        planes[3] |= gather(_mm_slli_epi16(squares, 4));
    }
    const SquareSet low[4] = {~planes[0] & ~planes[1], planes[0] & ~planes[1],
                              ~planes[0] & planes[1], planes[0] & planes[1]};
    const SquareSet high[3] = {~planes[2] & ~planes[3], planes[2] & ~planes[3],
                               ~planes[2] & planes[3]};
    for (PieceCode code = BlackPawn; code <= WhiteKing; ++code) {
        sets[code] = low[code & 3] & high[code >> 2];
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

inline SquareSet sideSquares(const PieceSets& sets, Side side) {
    SquareSet squares = 0;
    for (PieceCode kind = BlackPawn; kind <= BlackKing; ++kind) {
        squares |= sets[pieceOf(side, kind)];
    }
    return squares;
}

// The pieces of `side` that move along ranks and files (rooks and queens), and those that
// move along diagonals (bishops and queens).
inline SquareSet lineSliders(const PieceSets& sets, Side side) {
    return sets[pieceOf(side, BlackRook)] | sets[pieceOf(side, BlackQueen)];
}
inline SquareSet diagonalSliders(const PieceSets& sets, Side side) {
    return sets[pieceOf(side, BlackBishop)] | sets[pieceOf(side, BlackQueen)];
}

// The pawns, knights and king of `attacker` that attack `square`. Every attack is symmetric
// but the pawn's: a pawn of the attacker stands where a pawn of the other side on `square`
// would attack.
inline SquareSet stepAttackersOf(const PieceSets& sets, int square, Side attacker) {
    const auto piecesOf = [&](PieceCode kind) { return sets[pieceOf(attacker, kind)]; };
    return (pawnAttacks(squareBit(square), attacker != White) & piecesOf(BlackPawn)) |
           (KNIGHT_MASKS[square] & piecesOf(BlackKnight)) |
           (KING_MASKS[square] & piecesOf(BlackKing));
}

// The pieces of `attacker` that attack `square` on a board with `occupied` taken.
inline SquareSet attackersOf(const PieceSets& sets, SquareSet occupied, int square, Side attacker) {
    // The queens read once, not through lineSliders and diagonalSliders, with which GCC 12
    // builds the legal move count with more instructions.
    const SquareSet queens = sets[pieceOf(attacker, BlackQueen)];
    return stepAttackersOf(sets, square, attacker) |
           (rookReach(square, occupied) & (sets[pieceOf(attacker, BlackRook)] | queens)) |
           (bishopReach(square, occupied) & (sets[pieceOf(attacker, BlackBishop)] | queens));
}

// Whether any piece of `attacker` attacks `square`; the cheap tests first.
inline bool attackedBy(const PieceSets& sets, SquareSet occupied, int square, Side attacker) {
    if (stepAttackersOf(sets, square, attacker) != 0) {
        return true;
    }
    const SquareSet rooks = lineSliders(sets, attacker);
    const SquareSet bishops = diagonalSliders(sets, attacker);
    return (rooks != 0 && (rookReach(square, occupied) & rooks) != 0) ||
           (bishops != 0 && (bishopReach(square, occupied) & bishops) != 0);
}

// The pieces of `candidates` that each stand alone between the king on `king` and a slider
// of `lineSliders` on its rank or file or of `diagonalSliders` on a diagonal, with the line
// from the king up to and including that slider. With the king's own pieces as candidates
// and the other side's sliders, these are the pinned pieces, which may move only along their
// line; with the other side's pieces and sliders, the pieces whose move off the line
// uncovers a check.
struct Blockers {
    Blockers() = default;
    Blockers(int king, SquareSet occupied, SquareSet candidates, SquareSet lineSliders,
             SquareSet diagonalSliders) {
        find(king, occupied, candidates, lineSliders, diagonalSliders);
    }

    // Finds them, into a set that has none yet.
    void find(int king, SquareSet occupied, SquareSet candidates, SquareSet lineSliders,
              SquareSet diagonalSliders) {
        for (int ray = 0; ray < RAY_COUNT; ++ray) {
            const SquareSet sliders = ray < FIRST_BISHOP_RAY ? lineSliders : diagonalSliders;
            const SquareSet line = RAY_MASKS[ray][king];
            if ((line & sliders) == 0) {
                continue;
            }
            const SquareSet onLine = line & occupied;
            const int nearest = nearestOnRay(ray, onLine);
            const SquareSet behind = onLine & RAY_MASKS[ray][nearest];
            if ((candidates & squareBit(nearest)) == 0 || behind == 0) {
                continue;
            }
            const int slider = nearestOnRay(ray, behind);
            if ((sliders & squareBit(slider)) != 0) {
                squares |= squareBit(nearest);
                lines[count] = line & ~RAY_MASKS[ray][slider];
                blockerSquares[count++] = nearest;
            }
        }
    }

    // The line of the blocker on `square`, one of `squares`.
    SquareSet lineOf(int square) const {
        int index = 0;
        while (blockerSquares[index] != square) {
            ++index;
        }
        return lines[index];
    }

    SquareSet squares = 0;
    int count = 0;
    // Only the first `count` entries are written: clearing the rest would cost every
    // position whose moves are generated.
    std::array<SquareSet, RAY_COUNT> lines;
    std::array<int, RAY_COUNT> blockerSquares;
};

}  // namespace kestrow
