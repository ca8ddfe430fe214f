#include "front/move_text.h"

#include <array>

#include "movegen/legal_moves.h"

namespace kestrow {
namespace {

struct PromotionLetter {
    char lower;
    char upper;
    MoveType type;
};

constexpr std::array<PromotionLetter, 4> PROMOTION_LETTERS = {{
    {'q', 'Q', PromoteQueen},
    {'r', 'R', PromoteRook},
    {'b', 'B', PromoteBishop},
    {'n', 'N', PromoteKnight},
}};

bool isFile(char letter) {
    return letter >= 'a' && letter <= 'h';
}

bool isRank(char digit) {
    return digit >= '1' && digit <= '8';
}

}  // namespace

bool isMoveText(std::string_view text) {
    if ((text.size() != 4 && text.size() != 5) || !isFile(text[0]) || !isRank(text[1]) ||
        !isFile(text[2]) || !isRank(text[3])) {
        return false;
    }
    if (text.size() == 4) {
        return true;
    }
    for (const PromotionLetter& letter : PROMOTION_LETTERS) {
        if (text[4] == letter.lower || text[4] == letter.upper) {
            return true;
        }
    }
    return false;
}

Move parseUserMove(std::string_view text, const GameState& position) {
    if (text.size() != 4 && text.size() != 5) {
        throw MoveParseError();
    }
    if (!isFile(text[0]) || !isRank(text[1]) || !isFile(text[2]) || !isRank(text[3])) {
        throw MoveParseError();
    }
    const int fromColumn = text[0] - 'a';
    const int fromRow = '8' - text[1];
    const int toColumn = text[2] - 'a';
    const int toRow = '8' - text[3];

    // Kept on purpose: docs/architecture.md, What is fixed.
    if (text.size() == 4) {
        for (const Move& move : legalMoves(position)) {
            if (move.fromCol == fromColumn && move.fromRow == fromRow && move.toRow == toRow &&
                move.toCol == toColumn) {
                return move;
            }
        }
        throw IllegalMove();
    }

    for (const PromotionLetter& letter : PROMOTION_LETTERS) {
        if (text[4] == letter.lower || text[4] == letter.upper) {
            const Move move(fromRow, fromColumn, toRow, toColumn, letter.type);
            if (!isLegalMove(position, move)) {
                throw IllegalMove();
            }
            return move;
        }
    }
    throw MoveParseError();
}

std::string formatMove(const Move& move) {
    std::string text = {static_cast<char>('a' + move.fromCol),
                        static_cast<char>('8' - move.fromRow), static_cast<char>('a' + move.toCol),
                        static_cast<char>('8' - move.toRow)};
    for (const PromotionLetter& letter : PROMOTION_LETTERS) {
        if (move.type == letter.type) {
            text += letter.upper;
        }
    }
    return text;
}

}  // namespace kestrow
