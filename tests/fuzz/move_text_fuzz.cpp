// Reads the input as a typed move in a few fixed positions: the start, two with castling,
// en passant and promotions (with captures) for either side to move, and one at the halfmove
// limit, where nothing is legal. The text is refused as malformed exactly when isMoveText
// says so, refused as illegal exactly when no legal move has its squares (and its promotion),
// and otherwise names the first such legal move, whose own text reads back to it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "front/move_text.h"
#include "model/fen.h"
#include "movegen/legal_moves.h"
#include "position_checks.h"

using namespace kestrow;

namespace {

constexpr std::array<std::string_view, 4> FENS = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/1P4P1/8/3pP3/8/8/6p1/R3K2R w KQkq d6 0 1",
    "r3k2r/1P4P1/8/8/3Pp3/8/1p4p1/R3K2R b KQkq d3 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 100 1",
};

std::array<GameState, FENS.size()> readPositions() {
    std::array<GameState, FENS.size()> positions;
    for (std::size_t index = 0; index < FENS.size(); ++index) {
        const auto parsed = parseFen(FENS[index]);
        if (!std::holds_alternative<GameState>(parsed)) {
            std::abort();
        }
        positions[index] = std::get<GameState>(parsed);
    }
    return positions;
}

const std::array<GameState, FENS.size()> POSITIONS = readPositions();

constexpr std::array<std::pair<char, MoveType>, 4> PROMOTION_LETTERS = {{
    {'q', PromoteQueen},
    {'r', PromoteRook},
    {'b', PromoteBishop},
    {'n', PromoteKnight},
}};

char lower(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}
char upper(char letter) {
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// Whether `move` is the move the text names: its squares, and for five characters the
// promotion of that letter, in either case.
bool names(std::string_view text, const Move& move) {
    const std::string squares = {
        static_cast<char>('a' + move.fromCol), static_cast<char>('8' - move.fromRow),
        static_cast<char>('a' + move.toCol), static_cast<char>('8' - move.toRow)};
    if (text.substr(0, 4) != squares) {
        return false;
    }
    if (text.size() == 4) {
        return true;
    }
    return std::any_of(PROMOTION_LETTERS.begin(), PROMOTION_LETTERS.end(), [&](const auto& p) {
        return p.first == lower(text[4]) && p.second == move.type;
    });
}

// The form of a move: two squares, and a promotion letter in either case or nothing.
bool hasMoveForm(std::string_view text) {
    const auto file = [&](std::size_t index) { return text[index] >= 'a' && text[index] <= 'h'; };
    const auto rank = [&](std::size_t index) { return text[index] >= '1' && text[index] <= '8'; };
    return (text.size() == 4 || (text.size() == 5 && std::string_view("qrbnQRBN").find(text[4]) !=
                                                         std::string_view::npos)) &&
           file(0) && rank(1) && file(2) && rank(3);
}

enum class Outcome { Move, Malformed, Illegal };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool wellFormed = isMoveText(text);
    if (wellFormed != hasMoveForm(text)) {
        fuzz::fail("isMoveText misjudges the form of a move", POSITIONS[0]);
    }
    for (const GameState& position : POSITIONS) {
        Outcome outcome = Outcome::Move;
        Move move{};
        try {
            move = parseUserMove(text, position);
        } catch (const MoveParseError&) {
            outcome = Outcome::Malformed;
        } catch (const IllegalMove&) {
            outcome = Outcome::Illegal;
        }
        fuzz::require(wellFormed == (outcome != Outcome::Malformed),
                      "isMoveText disagrees with parseUserMove", position);
        if (outcome == Outcome::Malformed) {
            continue;
        }
        const MoveList legal = legalMoves(position);
        const Move* first = std::find_if(legal.begin(), legal.end(), [&](const Move& candidate) {
            return names(text, candidate);
        });
        if (outcome == Outcome::Illegal) {
            fuzz::require(first == legal.end(), "a legal move refused as illegal", position);
            continue;
        }
        fuzz::require(first != legal.end() && *first == move,
                      "the text names another move than the first legal one it fits", position);
        // Four characters on a promotion take the first of the four: to a rook.
        fuzz::require(text.size() == 5 || !isPromotion(move.type) || move.type == PromoteRook,
                      "a promotion without a letter is not to a rook", position);
        const std::string written = formatMove(move);
        fuzz::require(written.substr(0, 4) == text.substr(0, 4) &&
                          (isPromotion(move.type) ? written.size() == 5 : written.size() == 4),
                      "formatMove writes other squares or no promotion letter", position);
        fuzz::require(text.size() == 4 || written[4] == upper(text[4]),
                      "formatMove writes another promotion letter", position);
        try {
            fuzz::require(parseUserMove(written, position) == move,
                          "formatMove's text reads as another move", position);
        } catch (const std::exception&) {
            fuzz::fail("formatMove's text is refused", position);
        }
    }
    return 0;
}
