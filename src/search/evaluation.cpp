#include "search/evaluation.h"

#include <cassert>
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

// The centre weights of the squares of `squares` added up, in tenths.
template <typename Count>
std::int32_t weighedSquares(SquareSet squares) {
    std::int32_t total = 0;
    for (const Ring& ring : CENTRE_RINGS) {
        total += ring.tenths * Count::of(squares & ring.squares);
    }
    return total;
}

// The counts on `squares` weighed by the centre weights, in tenths: a plane adds 2^n times
// the weight of each of its squares.
template <typename Count>
std::int32_t centreTenths(const CountPlanes& planes, SquareSet squares) {
    std::int32_t total = 0;
    for (int plane = 0; plane < CountPlanes::PLANE_COUNT; ++plane) {
        const SquareSet counted = planes.plane(plane) & squares;
        if (counted == 0) {
            continue;
        }
        total += weighedSquares<Count>(counted) << plane;
    }
    return total;
}

// A slider's reach found the way the copy's count finds it (by pext where it counts by it).
template <typename Count>
SquareSet sliderReach(PieceCode kind, int square, SquareSet occupied) {
    switch (kind) {
        case BlackBishop:
            return Count::bishopReach(square, occupied);
        case BlackRook:
            return Count::rookReach(square, occupied);
        default:  // a queen: its diagonals and lines never share a square
            return Count::bishopReach(square, occupied) | Count::rookReach(square, occupied);
    }
}

// The squares a pawn, knight or king of `side` on `square` attacks.
SquareSet stepAttacks(PieceCode kind, int square, Side side) {
    switch (kind) {
        case BlackPawn:
            return pawnAttacks(squareBit(square), side == White);
        case BlackKnight:
            return KNIGHT_MASKS[square];
        default:
            return KING_MASKS[square];
    }
}

bool isSlider(PieceCode kind) {
    return kind == BlackBishop || kind == BlackRook || kind == BlackQueen;
}

// Black's material minus White's.
std::int64_t materialOf(const Board& board) {
    std::int64_t material = 0;
    for (const PieceCode piece : board) {
        material += MATERIAL_VALUES[piece & 15];
    }
    return material;
}

// The score from its parts: `material` is Black's minus White's, turned here to the side to
// move's view; the check and centre terms are in that view already.
Score scoreOf(Side sideToMove, std::int64_t material, std::int64_t check, std::int32_t centre) {
    if (sideToMove == White) {
        material = -material;
    }
    return Score::fromTenths(static_cast<std::int32_t>((material + check) * 10 + centre));
}

}  // namespace

template <typename Count>
void SuccessorEvaluation::setUpWith() {
    // The material from the piece sets: twelve counts instead of a look at every square.
    for (PieceCode piece = BlackPawn; piece <= WhiteKing; ++piece) {
        material_ += PIECE_VALUES[piece] * static_cast<std::int64_t>(Count::of(sets_[piece]));
    }
    const auto piecesOf = [&](PieceCode kind) { return sets_[pieceOf(next_, kind)]; };
    for (const PieceCode kind : {BlackKnight, BlackKing}) {
        for (SquareSet pieces = piecesOf(kind); pieces != 0; pieces &= pieces - 1) {
            attacks_.add(stepAttacks(kind, std::countr_zero(pieces), next_));
        }
    }
    // Two pawns may attack one square: each wing's steps are added on their own.
    attacks_.add(pawnAttacksTowardsA(piecesOf(BlackPawn), next_ == White));
    attacks_.add(pawnAttacksTowardsH(piecesOf(BlackPawn), next_ == White));
    for (const PieceCode kind : {BlackBishop, BlackRook, BlackQueen}) {
        for (SquareSet pieces = piecesOf(kind); pieces != 0; pieces &= pieces - 1) {
            const int square = std::countr_zero(pieces);
            const SquareSet reach = sliderReach<Count>(kind, square, occupied_);
            attacks_.add(reach);
            sliders_[sliderCount_++] = Slider{square, kind, reach};
            sliderSquares_ |= squareBit(square);
            sliderReaches_ |= reach;
        }
    }
    centre_ = centreTenths<Count>(attacks_, ~sides_[next_]);
    findChecks();
}

namespace {

struct SetUp {
    template <typename Count>
    static void run(SuccessorEvaluation& evaluation) {
        evaluation.setUpWith<Count>();
    }
};

}  // namespace

SuccessorEvaluation::SuccessorEvaluation(const Position& parent, Unset)
    : parent_(parent),
      sets_(pieceSets(parent.board)),
      sides_{sideSquares(sets_, White), sideSquares(sets_, Black)},
      occupied_(sides_[White] | sides_[Black]),
      material_(0),
      next_(opponentOf(parent.sideToMove)),
      attacks_{} {}

SuccessorEvaluation::SuccessorEvaluation(const Position& parent)
    : SuccessorEvaluation(parent, Unset{}) {
    bit_count::ChosenCopy<SetUp, void(SuccessorEvaluation&)>::run(*this);
}

void SuccessorEvaluation::findChecks() {
    const Side mover = parent_.sideToMove;
    king_ = std::countr_zero(sets_[pieceOf(next_, BlackKing)]);
    if (king_ >= BOARD_SQUARES || attackedBy(sets_, occupied_, king_, mover)) {
        return;
    }
    plainChecks_ = true;
    // Attacks are symmetric but the pawn's: a pawn of the mover attacks the king from where
    // a pawn of next_ on the king's square would attack.
    checkSquares_[BlackPawn] = pawnAttacks(squareBit(king_), next_ == White);
    checkSquares_[BlackKnight] = KNIGHT_MASKS[king_];
    checkSquares_[BlackBishop] = bishopReach(king_, occupied_);
    checkSquares_[BlackRook] = rookReach(king_, occupied_);
    checkSquares_[BlackQueen] = checkSquares_[BlackBishop] | checkSquares_[BlackRook];
    checkSquares_[BlackKing] = KING_MASKS[king_];
    uncoverers_.find(king_, occupied_, sides_[mover], lineSliders(sets_, mover),
                     diagonalSliders(sets_, mover));
}

bool SuccessorEvaluation::checksPlainly(const MoveEffect& effect) const {
    // A plain move: its piece onto the first square, its square emptied. The piece cannot
    // check along a line it moves on, since the king was not attacked before the move.
    const int to = effect.changes[0].square;
    const int from = effect.changes[1].square;
    if ((checkSquares_[kindOf(effect.changes[0].piece)] & squareBit(to)) != 0) {
        return true;
    }
    if ((uncoverers_.squares & squareBit(from)) == 0) {
        return false;
    }
    return (uncoverers_.lineOf(from) & squareBit(to)) == 0;
}

namespace {

const Position& asPosition(const Position& child) {
    return child;
}
Position asPosition(const PackedPosition& child) {
    return child.unpacked();
}

}  // namespace

template <typename Count, typename Child>
Score SuccessorEvaluation::evaluateWith(const Child& child, const MoveEffect& effect) const {
    std::int64_t material = material_;
    SquareSet occupied = occupied_;
    SquareSet filledOrEmptied = 0;
    SquareSet taken = 0;  // the square where a piece of next_ was taken, if any
    PieceCode takenKind = Empty;
    for (int index = 0; index < effect.count; ++index) {
        const BoardChange& change = effect.changes[index];
        const SquareSet bit = squareBit(change.square);
        const PieceCode before = parent_.board[change.square];
        if (before != Empty && pieceSide(before) == next_) {
            taken = bit;
            takenKind = kindOf(before);
        }
        if ((before == Empty) != (change.piece == Empty)) {
            filledOrEmptied |= bit;
            occupied ^= bit;
        }
        material += MATERIAL_VALUES[change.piece & 15] - MATERIAL_VALUES[before & 15];
    }
    // The centre term sums the weights of the squares next_ attacks, once per attack, over
    // the squares without a piece of its own. The move took at most one of its pieces: that
    // square now counts the parent's attacks on it, and the attacks the move changed are
    // taken away and added on the child's counted squares: those of a piece taken, and of
    // the sliders whose lines meet a square the move filled or emptied.
    const SquareSet counted = ~(sides_[next_] & ~taken);
    std::int32_t centre = centre_;
    if (taken != 0) {
        const int square = std::countr_zero(taken);
        centre += CENTRE_TENTHS[square] * attacks_.countOn(square);
        if (!isSlider(takenKind)) {
            centre -= weighedSquares<Count>(stepAttacks(takenKind, square, next_) & counted);
        }
    }
    if ((taken & sliderSquares_) != 0 || (filledOrEmptied & sliderReaches_) != 0) {
        for (int index = 0; index < sliderCount_; ++index) {
            const Slider& slider = sliders_[index];
            if ((taken & squareBit(slider.square)) != 0) {
                centre -= weighedSquares<Count>(slider.reach & counted);
            } else if ((slider.reach & filledOrEmptied) != 0) {
                centre -= weighedSquares<Count>(slider.reach & counted);
                centre += weighedSquares<Count>(
                    sliderReach<Count>(slider.kind, slider.square, occupied) & counted);
            }
        }
    }
    // The move was legal: the side that made it did not leave its own king attacked, so
    // enemyCheck is false and only the side to move can be in check.
    const Side mover = next_;
    bool inCheck = false;
    const bool plain = effect.count == 2 && effect.changes[1].piece == Empty &&
                       effect.changes[0].piece == parent_.board[effect.changes[1].square];
    if (plain && plainChecks_) {
        inCheck = checksPlainly(effect);
    } else if (king_ < BOARD_SQUARES) {
        // Castling, en passant and promotions, and a parent whose king was attacked: the
        // attack test on the child's pieces.
        inCheck =
            attackedBy(setsAfter(parent_.board, sets_, effect), occupied, king_, opponentOf(mover));
    }
    assert(inCheck == [&] {
        const PieceSets sets = pieceSets(asPosition(child).board);
        const int king = std::countr_zero(sets[pieceOf(mover, BlackKing)]);
        return king < BOARD_SQUARES &&
               attackedBy(sets, sideSquares(sets, White) | sideSquares(sets, Black), king,
                          opponentOf(mover));
    }());
    if (inCheck && !hasLegalMoveIgnoringClock(asPosition(child))) {
        return Score(LOST_SCORE);
    }
    const std::int64_t check = inCheck ? -CHECK_SCORE : 0;
    return scoreOf(mover, material, check, centre);
}

template void SuccessorEvaluation::setUpWith<bit_count::Portable>();
template Score SuccessorEvaluation::evaluateWith<bit_count::Portable>(const Position&,
                                                                      const MoveEffect&) const;
template Score SuccessorEvaluation::evaluateWith<bit_count::Portable>(const PackedPosition&,
                                                                      const MoveEffect&) const;

namespace {

struct ChildScore {
    template <typename Count, typename Child>
    static Score run(const SuccessorEvaluation& evaluation, const Child& child,
                     const MoveEffect& effect) {
        return evaluation.evaluateWith<Count>(child, effect);
    }
};

}  // namespace

Score SuccessorEvaluation::evaluate(const Position& child, const MoveEffect& effect) const {
    return bit_count::ChosenCopy<ChildScore, Score(const SuccessorEvaluation&, const Position&,
                                                   const MoveEffect&)>::run(*this, child, effect);
}

Score SuccessorEvaluation::evaluate(const PackedPosition& child, const MoveEffect& effect) const {
    return bit_count::ChosenCopy<ChildScore,
                                 Score(const SuccessorEvaluation&, const PackedPosition&,
                                       const MoveEffect&)>::run(*this, child, effect);
}

Score evaluate(const GameState& position) {
    if (isLost(position)) {
        return Score(LOST_SCORE);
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
    return scoreOf(position.sideToMove, materialOf(position.board), check, centre);
}

}  // namespace kestrow
