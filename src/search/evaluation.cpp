#include "search/evaluation.h"

#include <cstdint>

#include "model/make_move.h"

namespace kestrow {
namespace {

// The centre weights in tenths. Summing whole tenths is exact, so two positions with the
// same weighted total get the same double whatever the order of the additions.
constexpr std::array<std::int64_t, BOARD_SQUARES> centreTenths() {
    std::array<std::int64_t, BOARD_SQUARES> tenths{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const double scaled = CENTRE_WEIGHTS[square] * 10.0;
        tenths[square] = static_cast<std::int64_t>(scaled + 0.5);
    }
    return tenths;
}

constexpr std::array<std::int64_t, BOARD_SQUARES> CENTRE_TENTHS = centreTenths();

}  // namespace

Score evaluate(const GameState& position) {
    if (isLost(position)) {
        return Score(LOST_SCORE);
    }
    std::int64_t material = 0;  // Black's material minus White's
    for (const PieceCode piece : position.board) {
        if (piece >= BlackPawn && piece <= WhiteKing) {
            material += PIECE_VALUES[piece];
        }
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
    std::int64_t centre = 0;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        centre += position.squareControl[square] * CENTRE_TENTHS[square];
    }
    return Score(static_cast<double>((material + check) * 10 + centre) / 10.0);
}

}  // namespace kestrow
