#include "model/make_move.h"

#include <array>
#include <cstdint>

#include "model/attacks.h"
#include "model/castling.h"

namespace kestrow {
namespace {

// Bit n stands for CASTLING_RULES[n]: the rights that a move from or onto a square clears
// (its rook's corner), and those that a move of a piece clears (its side's king).
constexpr std::array<std::uint8_t, BOARD_SQUARES> rightsClearedBySquare() {
    std::array<std::uint8_t, BOARD_SQUARES> cleared{};
    for (std::size_t index = 0; index < CASTLING_RULES.size(); ++index) {
        const CastlingRule& rule = CASTLING_RULES[index];
        cleared[squareIndex(rule.row, rule.rookFromColumn)] |=
            static_cast<std::uint8_t>(1u << index);
    }
    return cleared;
}

constexpr std::array<std::uint8_t, PIECE_CODES> rightsClearedByPiece() {
    std::array<std::uint8_t, PIECE_CODES> cleared{};
    for (std::size_t index = 0; index < CASTLING_RULES.size(); ++index) {
        const CastlingRule& rule = CASTLING_RULES[index];
        cleared[pieceOf(rule.side, BlackKing)] |= static_cast<std::uint8_t>(1u << index);
    }
    return cleared;
}

constexpr std::array<std::uint8_t, BOARD_SQUARES> RIGHTS_CLEARED_BY_SQUARE =
    rightsClearedBySquare();
constexpr std::array<std::uint8_t, PIECE_CODES> RIGHTS_CLEARED_BY_PIECE = rightsClearedByPiece();

// A move clears its castling rights in one word of the four flags. The word's byte for each
// castling rule's flag, as the move's cleared bits name them.
constexpr unsigned flagByte(bool Position::*right) {
    if (right == &Position::castleWhiteQueenSide) {
        return 0;
    }
    if (right == &Position::castleBlackQueenSide) {
        return 1;
    }
    return right == &Position::castleWhiteKingSide ? 2 : 3;
}

// For each set of cleared rules, the word that keeps the other flags: 0xFF in their bytes.
constexpr std::array<std::uint32_t, 16> keptFlags() {
    std::array<std::uint32_t, 16> kept{};
    for (unsigned cleared = 0; cleared < 16; ++cleared) {
        for (std::size_t index = 0; index < CASTLING_RULES.size(); ++index) {
            if ((cleared & (1u << index)) == 0) {
                kept[cleared] |= std::uint32_t{0xFF} << (8 * flagByte(CASTLING_RULES[index].right));
            }
        }
    }
    return kept;
}

constexpr std::array<std::uint32_t, 16> KEPT_FLAGS = keptFlags();

}  // namespace

Position positionAfter(const Position& position, const Move& move) {
    return positionAfter(position, move, moveEffect(position, move));
}

Position positionAfter(const Position& position, const Move& move, const MoveEffect& effect) {
    Position next;
    writePositionAfter(position, move, effect, next);
    return next;
}

void writePositionAfter(const Position& position, const Move& move, const MoveEffect& effect,
                        Position& next) {
    next.board = position.board;
    applyEffect(next.board, effect);
    const PieceCode moving = position.board[fromSquare(move)];
    const PieceCode captured = position.board[toSquare(move)];

    next.sideToMove = opponentOf(position.sideToMove);

    // A king's move clears both rights of its side; a move from or onto a corner clears
    // that corner's right, whether the rook leaves or is captured there.
    const std::uint8_t cleared = RIGHTS_CLEARED_BY_SQUARE[fromSquare(move)] |
                                 RIGHTS_CLEARED_BY_SQUARE[toSquare(move)] |
                                 RIGHTS_CLEARED_BY_PIECE[moving];
    setCastlingWord(next, castlingWord(position) & KEPT_FLAGS[cleared & 15]);

    // The pawn that has just made its double push, or the last one's square left as it was.
    // Kept on purpose: docs/architecture.md, What is fixed.
    next.enPassantValid = move.type == PawnDoublePush;
    next.enPassantRow = next.enPassantValid ? move.toRow : position.enPassantRow;
    next.enPassantCol = next.enPassantValid ? move.toCol : position.enPassantCol;

    const bool pawnMoved = moving == WhitePawn || moving == BlackPawn;
    const bool capture = pieceSide(captured) != NoSide;
    next.halfMoveClock = pawnMoved || capture ? 0 : position.halfMoveClock + 1;
}

GameState makeMove(const GameState& position, const Move& move) {
    GameState next{GameState::Unset{}};
    static_cast<Position&>(next) = positionAfter(position, move);
    next.losingState = false;
    updateControlAndCheckFlags(next);
    return next;
}

}  // namespace kestrow
