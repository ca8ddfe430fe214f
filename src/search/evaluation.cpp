#include "search/evaluation.h"

#include <cstdint>

#include "movegen/bit_count.h"
#include "movegen/legal_moves.h"

namespace kestrow {
namespace {

// The centre weights in tenths. Summing whole tenths is exact, so two positions with the
// same weighted total get the same double whatever the order of the additions.
constexpr std::array<std::int32_t, BOARD_SQUARES> centreTenths() {
    std::array<std::int32_t, BOARD_SQUARES> tenths{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        tenths[square] = static_cast<std::int32_t>(CENTRE_WEIGHTS[square] * 10.0 + 0.5);
    }
    return tenths;
}

constexpr std::array<std::int32_t, BOARD_SQUARES> CENTRE_TENTHS = centreTenths();

// PIECE_VALUES with nothing for an empty square, so the material sum needs no test.
constexpr std::array<std::int64_t, 16> materialValues() {
    std::array<std::int64_t, 16> values{};
    for (int code = BlackPawn; code <= WhiteKing; ++code) {
        values[code] = PIECE_VALUES[code];
    }
    return values;
}

constexpr std::array<std::int64_t, 16> MATERIAL_VALUES = materialValues();

// The squares of each centre weight other than 0, and the weights in tenths.
struct Ring {
    SquareSet squares;
    std::int32_t tenths;
};

constexpr std::array<Ring, 3> centreRings() {
    std::array<Ring, 3> rings{};
    int found = 0;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const std::int32_t weight = CENTRE_TENTHS[square];
        if (weight == 0) {
            continue;
        }
        int ring = 0;
        while (ring < found && rings[ring].tenths != weight) {
            ++ring;
        }
        if (ring == found) {
            rings[found++].tenths = weight;
        }
        rings[ring].squares |= squareBit(square);
    }
    return rings;
}

constexpr std::array<Ring, 3> CENTRE_RINGS = centreRings();

// A side's attack counts as bit-planes (plane n holds bit n of every square's count), summed
// into the centre term without writing the counts out: a plane adds 2^n times the weight of
// each of its squares.
class CentreCount {
  public:
    void add(SquareSet squares) {
        for (int plane = 0; squares != 0; ++plane) {
            const SquareSet carry = planes_[plane] & squares;
            planes_[plane] ^= squares;
            squares = carry;
        }
    }

    template <typename Count>
    std::int32_t tenths() const {
        std::int32_t total = 0;
        for (int plane = 0; plane < PLANES; ++plane) {
            if (planes_[plane] == 0) {
                continue;
            }
            std::int32_t weighed = 0;
            for (const Ring& ring : CENTRE_RINGS) {
                weighed += ring.tenths * Count::of(planes_[plane] & ring.squares);
            }
            total += weighed << plane;
        }
        return total;
    }

  private:
    // A side has at most 16 pieces, and so at most 16 attackers of a square.
    static constexpr int PLANES = 5;
    std::array<SquareSet, PLANES> planes_{};
};

// The centre term of `side`'s attacks, in tenths: squareControl weighed by the centre
// weights, for the position whose pieces are `sets`.
template <typename Count>
std::int32_t centreTenthsOf(const PieceSets& sets, SquareSet own, SquareSet occupied, Side side) {
    CentreCount counts;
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
    return counts.tenths<Count>();
}

std::int64_t materialOf(const Board& board) {
    std::int64_t material = 0;
    for (const PieceCode piece : board) {
        material += MATERIAL_VALUES[piece & 15];
    }
    return material;
}

// The score from its parts, as evaluate adds them up.
Score scoreOf(Side sideToMove, std::int64_t material, std::int64_t check, std::int32_t centre) {
    if (sideToMove == White) {
        material = -material;
    }
    return Score(static_cast<double>((material + check) * 10 + centre) / 10.0);
}

}  // namespace

SuccessorEvaluation::SuccessorEvaluation(const Position& parent)
    : parent_(parent), sets_(pieceSets(parent.board)), material_(materialOf(parent.board)) {}

template <typename Count>
Score SuccessorEvaluation::evaluateWith(const Position& child, const MoveEffect& effect) const {
    PieceSets sets = sets_;
    std::int64_t material = material_;
    for (int index = 0; index < effect.count; ++index) {
        const BoardChange& change = effect.changes[index];
        const PieceCode before = parent_.board[change.square];
        if (before != Empty) {
            sets[before] &= ~squareBit(change.square);
        }
        material += MATERIAL_VALUES[change.piece & 15] - MATERIAL_VALUES[before & 15];
        if (change.piece != Empty) {
            sets[change.piece] |= squareBit(change.square);
        }
    }
    const Side mover = child.sideToMove;
    const Side other = opponentOf(mover);
    const SquareSet own = sideSquares(sets, mover);
    const SquareSet occupied = own | sideSquares(sets, other);
    const int king = std::countr_zero(sets[pieceOf(mover, BlackKing)]);
    // The move was legal: the side that made it did not leave its own king attacked, so
    // enemyCheck is false and only the side to move can be in check.
    const bool inCheck = king < BOARD_SQUARES && attackedBy(sets, occupied, king, other);
    if (inCheck && !hasLegalMoveIgnoringClock(child)) {
        return Score(LOST_SCORE);
    }
    const std::int64_t check = inCheck ? -CHECK_SCORE : 0;
    return scoreOf(mover, material, check, centreTenthsOf<Count>(sets, own, occupied, mover));
}

template Score SuccessorEvaluation::evaluateWith<bit_count::Portable>(const Position&,
                                                                      const MoveEffect&) const;

namespace {

Score withPortableCount(const SuccessorEvaluation& evaluation, const Position& child,
                        const MoveEffect& effect) {
    return evaluation.evaluateWith<bit_count::Portable>(child, effect);
}

KESTROW_POPCOUNT_COPY Score withPopcountInstruction(const SuccessorEvaluation& evaluation,
                                                    const Position& child,
                                                    const MoveEffect& effect) {
    return evaluation.evaluateWith<bit_count::Instruction>(child, effect);
}

}  // namespace

Score SuccessorEvaluation::evaluate(const Position& child, const MoveEffect& effect) const {
    static Score (*const evaluateChild)(const SuccessorEvaluation&, const Position&,
                                        const MoveEffect&) =
        bit_count::processorCounts() ? withPopcountInstruction : withPortableCount;
    return evaluateChild(*this, child, effect);
}

Score evaluate(const GameState& position) {
    if (isLost(position)) {
        return Score(LOST_SCORE);
    }
    std::int64_t material = 0;  // Black's material minus White's
    for (const PieceCode piece : position.board) {
        material += MATERIAL_VALUES[piece & 15];
    }
    if (position.sideToMove == White) {
        material = -material;
    }
    // The check term belongs to the side to move's view, like the material after the turn.
    std::int64_t check = 0;
    if (position.enemyCheck) {
        check = CHECK_SCORE;
    } else if (position.playerCheck) {
        check = -CHECK_SCORE;
    }
    std::int32_t centre = 0;  // tenths; far below the range of 32 bits
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        centre += position.squareControl[square] * CENTRE_TENTHS[square];
    }
    return Score(static_cast<double>((material + check) * 10 + centre) / 10.0);
}

}  // namespace kestrow
