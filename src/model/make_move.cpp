#include "model/make_move.h"

#include "model/attacks.h"
#include "model/castling.h"

namespace kestrow {
namespace {

bool touches(const Move& move, int row, int column) {
    return (move.fromRow == row && move.fromCol == column) ||
           (move.toRow == row && move.toCol == column);
}

}  // namespace

MoveEffect moveEffect(const Position& position, const Move& move) {
    const int from = fromSquare(move);
    const Side mover = position.sideToMove;
    const PieceCode moving =
        isPromotion(move.type) ? pieceOf(mover, promotedKind(move.type)) : position.board[from];
    MoveEffect effect{{{{toSquare(move), moving}, {from, Empty}}}, 2};
    const auto add = [&effect](int square, PieceCode piece) {
        effect.changes[effect.count++] = {square, piece};
    };
    if (move.type == EnPassant) {
        add(squareIndex(position.enPassantRow, position.enPassantCol), Empty);
    } else if (move.type == CastleQueenSide || move.type == CastleKingSide) {
        const CastlingRule& rule = castlingRule(mover, move.type);
        add(squareIndex(rule.row, rule.rookToColumn), pieceOf(mover, BlackRook));
        add(squareIndex(rule.row, rule.rookFromColumn), Empty);
    }
    return effect;
}

Position positionAfter(const Position& position, const Move& move) {
    return positionAfter(position, move, moveEffect(position, move));
}

Position positionAfter(const Position& position, const Move& move, const MoveEffect& effect) {
    Position next;
    next.board = position.board;
    applyEffect(next.board, effect);
    const PieceCode moving = position.board[fromSquare(move)];
    const PieceCode captured = position.board[toSquare(move)];

    next.sideToMove = opponentOf(position.sideToMove);

    // A king's move clears both rights of its side; a move from or onto a corner clears
    // that corner's right, whether the rook leaves or is captured there.
    for (const CastlingRule& rule : CASTLING_RULES) {
        next.*rule.right = position.*rule.right && moving != pieceOf(rule.side, BlackKing) &&
                           !touches(move, rule.row, rule.rookFromColumn);
    }

    // The pawn that has just made its double push, or the last one's square left as it was.
    next.enPassantValid = move.type == PawnDoublePush;
    next.enPassantRow = next.enPassantValid ? move.toRow : position.enPassantRow;
    next.enPassantCol = next.enPassantValid ? move.toCol : position.enPassantCol;

    const bool pawnMoved = moving == WhitePawn || moving == BlackPawn;
    const bool capture = pieceSide(captured) != NoSide;
    next.halfMoveClock = pawnMoved || capture ? 0 : position.halfMoveClock + 1;
    return next;
}

GameState makeMove(const GameState& position, const Move& move) {
    GameState next{GameState::Unset{}};
    static_cast<Position&>(next) = positionAfter(position, move);
    next.losingState = false;
    updateControlAndCheckFlags(next);
    return next;
}

}  // namespace kestrow
