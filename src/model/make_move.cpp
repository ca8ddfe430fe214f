#include "model/make_move.h"

#include "movegen/legal_moves.h"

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
    return mover == White ? black + 6 : black;
}

}  // namespace

GameState makeMove(const GameState& position, const Move& move) {
    GameState next{GameState::Unset{}};
    next.board = position.board;
    next.enPassantRow = position.enPassantRow;
    next.enPassantCol = position.enPassantCol;
    const int from = squareIndex(move.fromRow, move.fromCol);
    const int to = squareIndex(move.toRow, move.toCol);
    const PieceCode moving = position.board[from];
    const PieceCode captured = position.board[to];
    const Side mover = position.sideToMove;

    next.board[to] = boardCode(moving);
    next.board[from] = Empty;
    next.sideToMove = mover == White ? Black : White;
    next.enPassantValid = false;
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

    const int backRow = mover == White ? WHITE_BACK_ROW : BLACK_BACK_ROW;
    const PieceCode rook = mover == White ? WhiteRook : BlackRook;
    switch (move.type) {
        case PromoteRook:
        case PromoteKnight:
        case PromoteBishop:
        case PromoteQueen:
            next.board[to] = boardCode(promotedPiece(move.type, mover));
            break;
        case PawnDoublePush:
            next.enPassantValid = true;
            next.enPassantRow = move.toRow;
            next.enPassantCol = move.toCol;
            break;
        case EnPassant:
            next.board[squareIndex(position.enPassantRow, position.enPassantCol)] = Empty;
            break;
        case CastleQueenSide:
            next.board[squareIndex(backRow, 3)] = boardCode(rook);
            next.board[squareIndex(backRow, 0)] = Empty;
            break;
        case CastleKingSide:
            next.board[squareIndex(backRow, 5)] = boardCode(rook);
            next.board[squareIndex(backRow, 7)] = Empty;
            break;
        case Normal:
            break;
    }

    updateControlAndCheckFlags(next);

    const PieceCode landed = next.board[to];
    const bool pawnMoved = landed == WhitePawn || landed == BlackPawn || isPromotion(move.type);
    const bool capture = pieceSide(captured) != NoSide;
    next.halfMoveClock = pawnMoved || capture ? 0 : position.halfMoveClock + 1;
    return next;
}

void GameState::updateCheckFlags() {
    playerCheck = false;
    enemyCheck = false;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const PieceCode piece = board[square];
        if (piece != WhiteKing && piece != BlackKing) {
            continue;
        }
        // The king of the side to move against the other side's counts, and the other king
        // against the counts of the side to move.
        const bool ownKing = pieceSide(piece) == sideToMove;
        if (ownKing && enemyControl[square] != 0) {
            playerCheck = true;
        }
        if (!ownKing && squareControl[square] != 0) {
            enemyCheck = true;
        }
    }
}

bool isLost(const GameState& position) {
    return position.playerCheck && !hasLegalMoveIgnoringClock(position);
}

}  // namespace kestrow
