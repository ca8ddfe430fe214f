// The static evaluation and its score type.
#pragma once

#include <array>
#include <cstdint>

#include "model/attack_sets.h"
#include "model/count_planes.h"
#include "model/game_state.h"
#include "model/make_move.h"
#include "search/packed_position.h"

namespace kestrow {

inline constexpr double LOST_SCORE = -1'000'000'000.0;

// A score seen from the side to move of the scored position: larger is better for the
// player about to move. Scores are negated and compared strictly, never added. Held as whole
// tenths of a centipawn, which every evaluation is (the centre weights are tenths) and so
// every value backed up from them; the lost score and its negation are the two ends of the
// range. Four bytes, so that a node keeps its evaluation beside the value a search gives it.
class Score {
  public:
    constexpr Score() = default;
    // `value` in centipawns: a whole number of tenths, or LOST_SCORE or its negation.
    constexpr explicit Score(double value) : tenths_(tenthsOf(value)) {}
    static constexpr Score fromTenths(std::int32_t tenths) {
        Score score;
        score.tenths_ = tenths;
        return score;
    }

    // The same double as the tenths divided by ten, as the evaluation has always given.
    constexpr double value() const {
        if (tenths_ == LOST_TENTHS) {
            return LOST_SCORE;
        }
        if (tenths_ == -LOST_TENTHS) {
            return -LOST_SCORE;
        }
        return static_cast<double>(tenths_) / 10.0;
    }
    constexpr Score operator-() const { return fromTenths(-tenths_); }
    constexpr bool operator<(const Score& other) const { return tenths_ < other.tenths_; }

  private:
    static constexpr std::int32_t LOST_TENTHS = -2'147'483'647;
    static constexpr std::int32_t tenthsOf(double value) {
        if (value <= LOST_SCORE) {
            return LOST_TENTHS;
        }
        if (value >= -LOST_SCORE) {
            return -LOST_TENTHS;
        }
        const double tenths = value * 10.0;
        return static_cast<std::int32_t>(tenths < 0 ? tenths - 0.5 : tenths + 0.5);
    }

    std::int32_t tenths_ = 0;
};
static_assert(sizeof(Score) == 4);

inline constexpr int CHECK_SCORE = 40;

// Black's pieces count for, White's against; the evaluation turns the sum to the side to
// move's view at the end.
inline constexpr std::array<int, 12> PIECE_VALUES = exactTable<12, int>({
    100,
    300,
    325,
    500,
    900,
    1'000'000,
    -100,
    -300,
    -325,
    -500,
    -900,
    -1'000'000,
});

// The outer ring weighs nothing, then 0.7, 1.9 and 2.6 for d4, e4, d5 and e5.
inline constexpr std::array<double, BOARD_SQUARES> CENTRE_WEIGHTS =
    exactTable<BOARD_SQUARES, double>({
        0, 0,   0,   0,   0,   0,   0,   0,  //
        0, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0,  //
        0, 0.7, 1.9, 1.9, 1.9, 1.9, 0.7, 0,  //
        0, 0.7, 1.9, 2.6, 2.6, 1.9, 0.7, 0,  //
        0, 0.7, 1.9, 2.6, 2.6, 1.9, 0.7, 0,  //
        0, 0.7, 1.9, 1.9, 1.9, 1.9, 0.7, 0,  //
        0, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0,  //
        0, 0,   0,   0,   0,   0,   0,   0,  //
    });

// Material, check and the side to move's attacks on the centre; LOST_SCORE when the side to
// move is checkmated. A position and its colour-mirrored twin score the same.
Score evaluate(const GameState& position);

// The evaluation of the positions after the legal moves of one position, each computed from
// square sets without rebuilding the successor's control tables. What the successors share
// is found once: the parent's piece sets and material, and the attacks of the side that
// moves next, square by square counted as in the control tables but with the squares of its
// own pieces still in. A successor then changes only what its move changes: the attacks of
// a piece it takes and of the sliders whose lines run through a square it fills or empties.
// Every score equals evaluate of the complete successor.
class SuccessorEvaluation {
  public:
    explicit SuccessorEvaluation(const Position& parent);
    // The same, with the parent's attacks counted by `Count` whatever the processor has.
    template <typename Count>
    static SuccessorEvaluation countingWith(const Position& parent) {
        SuccessorEvaluation evaluation(parent, Unset{});
        evaluation.setUpWith<Count>();
        return evaluation;
    }
    // `child` is the position after a legal move of the parent, whose effect on the parent's
    // board is `effect`.
    Score evaluate(const Position& child, const MoveEffect& effect) const;
    // The same for the child in its packed form, unpacked only when it is in check.
    Score evaluate(const PackedPosition& child, const MoveEffect& effect) const;
    // The same, counting squares with `Count` (see movegen/bit_count.h); `Child` is a
    // Position or a PackedPosition.
    template <typename Count, typename Child>
    Score evaluateWith(const Child& child, const MoveEffect& effect) const;
    // What the constructor finds of the parent beyond its piece sets, counting with `Count`.
    template <typename Count>
    void setUpWith();

    struct Slider {
        int square;
        PieceCode kind;   // BlackBishop, BlackRook or BlackQueen
        SquareSet reach;  // on the parent's board
    };

  private:
    struct Unset {};
    // The parent's pieces only: setUpWith finds the rest.
    SuccessorEvaluation(const Position& parent, Unset);

    // Whether the move with that effect leaves next_'s king attacked, from what the parent
    // knows of the lines to that king: for a plain move (one piece from one square to
    // another, taking or not) when the parent has its king unattacked.
    bool checksPlainly(const MoveEffect& effect) const;
    void findChecks();

    const Position& parent_;
    PieceSets sets_;
    std::array<SquareSet, 2> sides_;  // the squares of White's and of Black's pieces
    SquareSet occupied_;
    std::int64_t material_;           // Black's material minus White's
    Side next_;                       // the side to move after the move
    CountPlanes attacks_;             // next_'s attacks on the parent's board
    std::int32_t centre_ = 0;         // their centre term on the parent's board, in tenths
    std::array<Slider, 16> sliders_;  // next_'s bishops, rooks and queens
    int sliderCount_ = 0;
    SquareSet sliderSquares_ = 0;  // the squares of those sliders
    SquareSet sliderReaches_ = 0;  // and every square they reach
    // Checks to next_'s king on king_ (BOARD_SQUARES when it has none). plainChecks_: the
    // parent's king is not attacked, so a plain move checks only as these say: the squares
    // from which each kind of the mover's pieces attacks the king, and the mover's pieces
    // that alone stand between it and a slider of the mover's, with their lines from the
    // king to that slider.
    int king_ = BOARD_SQUARES;
    bool plainChecks_ = false;
    std::array<SquareSet, 6> checkSquares_{};
    Blockers uncoverers_;
};

}  // namespace kestrow
