#include "movegen/legal_moves.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "movegen/attacks.h"
#include "movegen/board_geometry.h"
#include "movegen/generators.h"

namespace kestrow {

void pieceMoves(const GameState& state, int row, int column, Side side, bool attackMode,
                MoveList& moves) {
    const PieceCode code = state.board[squareIndex(row, column)];
    if (side == NoSide || pieceSide(code) != side) {
        return;
    }
    switch (code % 6) {
        case BlackPawn:
            pawnMoves(state, row, column, attackMode, moves);
            break;
        case BlackKnight:
            knightMoves(state, row, column, side, moves);
            break;
        case BlackBishop:
            bishopMoves(state, row, column, side, moves);
            break;
        case BlackRook:
            rookMoves(state, row, column, side, moves);
            break;
        case BlackQueen:
            queenMoves(state, row, column, side, moves);
            break;
        case BlackKing:
            kingMoves(state, row, column, side, moves);
            break;
    }
}

void allPieceMoves(const GameState& state, Side side, bool attackMode, MoveList& moves) {
    if (side == NoSide) {
        return;
    }
    // Only the side's own squares, still from a8 to h1: bit order is square order.
    const Occupancy sides = occupancy(state.board);
    for (std::uint64_t own = side == White ? sides.white : sides.black; own != 0; own &= own - 1) {
        const int square = std::countr_zero(own);
        pieceMoves(state, square / 8, square % 8, side, attackMode, moves);
    }
}

namespace {

Kings fillControl(GameState& state) {
    state.squareControl.fill(0);
    state.enemyControl.fill(0);
    if (state.sideToMove == White) {
        return addControlCounts(state.board, state.squareControl, state.enemyControl);
    }
    return addControlCounts(state.board, state.enemyControl, state.squareControl);
}

bool anyCounted(std::uint64_t squares, const ControlCounts& counts) {
    for (; squares != 0; squares &= squares - 1) {
        if (counts[std::countr_zero(squares)] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void GameState::updateControl() {
    fillControl(*this);
}

void updateControlAndCheckFlags(GameState& state) {
    const Kings kings = fillControl(state);
    const bool white = state.sideToMove == White;
    state.playerCheck = anyCounted(white ? kings.white : kings.black, state.enemyControl);
    state.enemyCheck = anyCounted(white ? kings.black : kings.white, state.squareControl);
}

namespace {

// Puts the pieces where `move` leaves them, as makeMove does, and returns what undoMove
// needs to put them back. A promoted piece blocks the same lines as the pawn did, so the
// pawn stays a pawn here: its code does not matter for attacks on its own king.
struct Undo {
    int from;
    int to;
    PieceCode moved;
    PieceCode captured;
    int extraSquare;  // the pawn taken en passant or the castling rook's corner, -1 if none
    PieceCode extraPiece;
    int rookTo;  // the castling rook's new square, -1 if none
};

Undo doMove(Board& board, const GameState& state, const Move& move) {
    Undo undo{squareIndex(move.fromRow, move.fromCol),
              squareIndex(move.toRow, move.toCol),
              0,
              0,
              -1,
              Empty,
              -1};
    undo.moved = board[undo.from];
    undo.captured = board[undo.to];
    board[undo.to] = boardCode(undo.moved);
    board[undo.from] = Empty;
    switch (move.type) {
        case EnPassant:
            undo.extraSquare = squareIndex(state.enPassantRow, state.enPassantCol);
            undo.extraPiece = board[undo.extraSquare];
            board[undo.extraSquare] = Empty;
            break;
        case CastleQueenSide:
        case CastleKingSide: {
            const bool queenSide = move.type == CastleQueenSide;
            undo.extraSquare = squareIndex(move.fromRow, queenSide ? 0 : 7);
            undo.rookTo = squareIndex(move.fromRow, queenSide ? 3 : 5);
            undo.extraPiece = board[undo.extraSquare];
            board[undo.rookTo] = boardCode(state.sideToMove == White ? WhiteRook : BlackRook);
            board[undo.extraSquare] = Empty;
            break;
        }
        default:
            break;
    }
    return undo;
}

void undoMove(Board& board, const Undo& undo) {
    if (undo.rookTo >= 0) {
        board[undo.rookTo] = Empty;
    }
    if (undo.extraSquare >= 0) {
        board[undo.extraSquare] = boardCode(undo.extraPiece);
    }
    board[undo.from] = boardCode(undo.moved);
    board[undo.to] = boardCode(undo.captured);
}

int kingSquare(const Board& board, Side side) {
    const PieceCode king = side == White ? WhiteKing : BlackKing;
#if defined(__SSE2__)
    // Sixteen squares at a time.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(king));
    for (int square = 0; square < BOARD_SQUARES; square += 16) {
        const __m128i codes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(board.data() + square));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(codes, wanted));
        if (found != 0) {
            return square + std::countr_zero(static_cast<unsigned>(found));
        }
    }
#else
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        if (board[square] == king) {
            return square;
        }
    }
#endif
    return -1;
}

// The squares of the mover's pieces that stand alone between their king and an enemy slider
// on its line. Only moves of these pieces can uncover an attack on a king not in check.
std::uint64_t pinnedSquares(const Board& board, int king, Side mover) {
    const Side enemy = opponentOf(mover);
    const PieceCode queen = enemy == White ? WhiteQueen : BlackQueen;
    const PieceCode rook = enemy == White ? WhiteRook : BlackRook;
    const PieceCode bishop = enemy == White ? WhiteBishop : BlackBishop;
    std::uint64_t pinned = 0;
    for (int ray = 0; ray < RAY_COUNT; ++ray) {
        const SquareList& line = RAYS[king][ray];
        const PieceCode slider = ray < FIRST_BISHOP_RAY ? rook : bishop;
        int shield = -1;
        for (int index = 0; index < line.count; ++index) {
            const int square = line.squares[index];
            const PieceCode piece = board[square];
            if (piece == Empty) {
                continue;
            }
            if (shield < 0 && pieceSide(piece) == mover) {
                shield = square;
                continue;
            }
            if (shield >= 0 && (piece == slider || piece == queen)) {
                pinned |= std::uint64_t{1} << shield;
            }
            break;
        }
    }
    return pinned;
}

// A candidate is legal when the mover's king is not attacked once it is made: the answer
// of making the move and reading the successor's enemyCheck, without building the successor.
// Every position has one king a side (the FEN reader refuses others, and no move makes or
// takes a king), so the king's square is looked up once. A king that is not in check can
// only be exposed by its own move, by an en passant capture (two pawns leave one rank) or by
// a pinned piece leaving its line; every other move is legal without a look at the board.
// Offers each legal move to `take`, in list order, until it returns false.
template <typename Take>
void forEachLegalMove(const GameState& state, Take take) {
    MoveList candidates;
    allPieceMoves(state, state.sideToMove, false, candidates);
    specialMoves(state, candidates);
    const Side mover = state.sideToMove;
    const Side attacker = opponentOf(mover);
    Board board = state.board;
    const int king = kingSquare(board, mover);
    // Without a king nothing can be left attacked.
    const std::uint64_t pinned = king < 0            ? 0
                                 : state.playerCheck ? ~std::uint64_t{0}
                                                     : pinnedSquares(board, king, mover);
    for (const Move& move : candidates) {
        const int from = squareIndex(move.fromRow, move.fromCol);
        if (king < 0 || (from != king && move.type != EnPassant && ((pinned >> from) & 1) == 0)) {
            if (!take(move)) {
                return;
            }
            continue;
        }
        const Undo undo = doMove(board, state, move);
        const bool legal = !isAttacked(board, from == king ? undo.to : king, attacker);
        undoMove(board, undo);
        if (legal && !take(move)) {
            return;
        }
    }
}

}  // namespace

MoveList legalMovesIgnoringClock(const GameState& state) {
    MoveList legal;
    forEachLegalMove(state, [&legal](const Move& move) {
        legal.push(move);
        return true;
    });
    return legal;
}

bool hasLegalMoveIgnoringClock(const GameState& state) {
    bool found = false;
    forEachLegalMove(state, [&found](const Move&) {
        found = true;
        return false;
    });
    return found;
}

MoveList legalMoves(const GameState& state) {
    if (state.halfMoveClock >= HALFMOVE_LIMIT) {
        return MoveList();
    }
    return legalMovesIgnoringClock(state);
}

bool isLegalMove(const GameState& state, const Move& move) {
    for (const Move& legal : legalMoves(state)) {
        if (legal == move) {
            return true;
        }
    }
    return false;
}

}  // namespace kestrow
