/*
 * Turns coordinate text into a legal move of a position, and a move back into text. Parsing checks
 * the form first, then the move against the position, so malformed text and an illegal move end in
 * different exceptions. Both writers share one helper and differ only in the side whose piece
 * letters they use.
 */
#include "front/move_text.h"

#include "movegen/legal_moves.h"

namespace kestrow {
namespace {

// The promotion a move text's fifth character names, in either case; Normal for none.
MoveType promotionOfLetter(char letter) {
    const PieceCode kind = kindFromLetter(letter);
    // Only these four kinds match, so a king or pawn letter falls through to Normal, which
    // isMoveText takes as malformed.
    for (const MoveType type : {PromoteQueen, PromoteRook, PromoteBishop, PromoteKnight}) {
        if (promotedKind(type) == kind) {
            return type;
        }
    }
    return Normal;
}

// Needs at least two characters, since substr throws when it starts past the end; isMoveText
// checks the length first.
bool hasSquares(std::string_view text) {
    return parseSquare(text.substr(0, 2)) && parseSquare(text.substr(2, 2));
}

}  // namespace

bool isMoveText(std::string_view text) {
    if ((text.size() != 4 && text.size() != 5) || !hasSquares(text)) {
        return false;
    }
    return text.size() == 4 || promotionOfLetter(text[4]) != Normal;
}

Move parseUserMove(std::string_view text, const GameState& position) {
    if (!isMoveText(text)) {
        throw MoveParseError();
    }
    // Both squares hold a value here, because isMoveText has parsed the same substrings.
    const int from = *parseSquare(text.substr(0, 2));
    const int to = *parseSquare(text.substr(2, 2));

    // Kept on purpose: docs/architecture.md, What is fixed.
    if (text.size() == 4) {
        for (const Move& move : legalMoves(position)) {
            if (fromSquare(move) == from && toSquare(move) == to) {
                return move;
            }
        }
        throw IllegalMove();
    }

    // The type is always a promotion here, so "e2e4q" is well formed and is left to isLegalMove to
    // turn down.
    const Move move(rowOf(from), columnOf(from), rowOf(to), columnOf(to),
                    promotionOfLetter(text[4]));
    if (!isLegalMove(position, move)) {
        throw IllegalMove();
    }
    return move;
}

namespace {

// The promotion letter in the case of `letters`' pieces: upper case for White's.
std::string moveText(const Move& move, Side letters) {
    std::string text = squareName(fromSquare(move)) + squareName(toSquare(move));
    if (isPromotion(move.type)) {
        text += pieceLetter(pieceOf(letters, promotedKind(move.type)));
    }
    return text;
}

}  // namespace

std::string formatMove(const Move& move) {
    return moveText(move, White);
}

std::string formatUciMove(const Move& move) {
    return moveText(move, Black);
}

bool isUciTextOf(std::string_view text, const Move& move) {
    const bool promotion = isPromotion(move.type);
    // Fixing the length first keeps the indexing below in range: text[4] is read only for a
    // promotion, which has five characters.
    if (text.size() != (promotion ? 5u : 4u)) {
        return false;
    }
    const int from = fromSquare(move);
    const int to = toSquare(move);
    return text[0] == fileLetter(columnOf(from)) && text[1] == rankDigit(rowOf(from)) &&
           text[2] == fileLetter(columnOf(to)) && text[3] == rankDigit(rowOf(to)) &&
           (!promotion || text[4] == pieceLetter(pieceOf(Black, promotedKind(move.type))));
}

}  // namespace kestrow
