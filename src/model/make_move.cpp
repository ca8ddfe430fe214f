#include "model/make_move.h"

#include "model/attacks.h"

namespace kestrow {
namespace {

constexpr int WHITE_BACK_ROW = 7;
constexpr int BLACK_BACK_ROW = 0;

bool touches(const Move& move, int row, int column) {
    return (move.fromRow == row && move.fromCol == column) ||
           (move.toRow == row && move.toCol == column);
}

PieceCode promotedPiece(MoveType type, Side mover) {
    PieceCode black = BlackQueen;
    switch (type) {
        case PromoteRook:
            black = BlackRook;
            break;
        case PromoteKnight:
            black = BlackKnight;
            break;
        case PromoteBishop:
            black = BlackBishop;
            break;
        default:
            break;
    }
    return pieceOf(mover, black);
}

}  // namespace

MoveEffect moveEffect(const GameState& position, const Move& move) {
    const int from = fromSquare(move);
    const Side mover = position.sideToMove;
    const PieceCode moving =
        isPromotion(move.type) ? promotedPiece(move.type, mover) : position.board[from];
    MoveEffect effect{{{{toSquare(move), moving}, {from, Empty}}}, 2};
    const auto add = [&effect](int square, PieceCode piece) {
        effect.changes[effect.count++] = {square, piece};
    };
    const int backRow = mover == White ? WHITE_BACK_ROW : BLACK_BACK_ROW;
    const PieceCode rook = pieceOf(mover, BlackRook);
    switch (move.type) {
        case EnPassant:
            add(squareIndex(position.enPassantRow, position.enPassantCol), Empty);
            break;
        case CastleQueenSide:
            add(squareIndex(backRow, 3), rook);
            add(squareIndex(backRow, 0), Empty);
            break;
        case CastleKingSide:
            add(squareIndex(backRow, 5), rook);
            add(squareIndex(backRow, 7), Empty);
            break;
        default:
            break;
    }
    return effect;
}

GameState makeMove(const GameState& position, const Move& move) {
    GameState next{GameState::Unset{}};
    next.board = position.board;
    applyEffect(next.board, moveEffect(position, move));
    const PieceCode moving = position.board[fromSquare(move)];
    const PieceCode captured = position.board[toSquare(move)];

    next.sideToMove = opponentOf(position.sideToMove);
    next.losingState = false;

    // A king's move clears both rights of its side; a move from or onto a corner clears
    // that corner's right, whether the rook leaves or is captured there.
    next.castleWhiteQueenSide =
        position.castleWhiteQueenSide && moving != WhiteKing && !touches(move, WHITE_BACK_ROW, 0);
    next.castleWhiteKingSide =
        position.castleWhiteKingSide && moving != WhiteKing && !touches(move, WHITE_BACK_ROW, 7);
    next.castleBlackQueenSide =
        position.castleBlackQueenSide && moving != BlackKing && !touches(move, BLACK_BACK_ROW, 0);
    next.castleBlackKingSide =
        position.castleBlackKingSide && moving != BlackKing && !touches(move, BLACK_BACK_ROW, 7);

    // The pawn that has just made its double push, or the last one's square left as it was.
    // Kept on purpose: docs/architecture.md, What is fixed.
    next.enPassantValid = move.type == PawnDoublePush;
    next.enPassantRow = next.enPassantValid ? move.toRow : position.enPassantRow;
    next.enPassantCol = next.enPassantValid ? move.toCol : position.enPassantCol;

    updateControlAndCheckFlags(next);

    const bool pawnMoved = moving == WhitePawn || moving == BlackPawn;
    const bool capture = pieceSide(captured) != NoSide;
    next.halfMoveClock = pawnMoved || capture ? 0 : position.halfMoveClock + 1;
    return next;
}

}  // namespace kestrow
