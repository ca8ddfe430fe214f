#include "search/evaluation.h"

#include <cstdint>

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

}  // namespace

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
