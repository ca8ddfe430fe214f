/*
 * Reads a position and appends pseudo-legal moves to the caller's list; apart from castling's own
 * conditions, nothing asks whether a move leaves the mover's king in check. Control runs from
 * allPieceMoves over the squares a side holds to pieceMoves, which picks a generator by the kind
 * of piece. Knight and king share one helper and the sliders another, both walking tables indexed
 * by square, while pawns are worked out by row arithmetic. En passant, promotion and castling act
 * for sideToMove and are reached through specialMoves, so a complete list needs both entry points.
 */
#include "support/generators.h"

#include <bit>

#include "model/attack_sets.h"
#include "model/board_geometry.h"
#include "model/castling.h"

namespace kestrow {
namespace {

PieceCode pieceAt(const GameState& state, int row, int column) {
    return state.board[squareIndex(row, column)];
}

// A step target is on the board and not held by one of the mover's own pieces.
void stepMoves(const GameState& state, int row, int column, Side side, const SquareList& targets,
               MoveList& moves) {
    for (int index = 0; index < targets.count; ++index) {
        const int target = targets.squares[index];
        // A square held by an own piece gives no entry under either rule set, so these lists do
        // not show which own pieces are defended.
        if (pieceSide(state.board[target]) != side) {
            moves.push(Move(row, column, rowOf(target), columnOf(target), Normal));
        }
    }
}

// Along each ray nearest square first; a capture, if any, closes the ray.
void slideMoves(const GameState& state, int row, int column, Side side, int firstRay,
                MoveList& moves) {
    const auto& rays = RAYS[squareIndex(row, column)];
    // Four consecutive rays make up one kind of slider; firstRay picks the rook's group or the
    // bishop's.
    for (int ray = firstRay; ray < firstRay + 4; ++ray) {
        const SquareList& line = rays[ray];
        for (int index = 0; index < line.count; ++index) {
            const int target = line.squares[index];
            const PieceCode piece = state.board[target];
            if (piece == Empty) {
                moves.push(Move(row, column, rowOf(target), columnOf(target), Normal));
                continue;
            }
            if (pieceSide(piece) != side) {
                moves.push(Move(row, column, rowOf(target), columnOf(target), Normal));
            }
            // Any occupied square ends the ray, an own piece just without a move: with an own pawn
            // two squares away the ray yields one move, with an enemy pawn there it yields two.
            break;
        }
    }
}

}  // namespace

void knightMoves(const GameState& state, int row, int column, Side side, MoveList& moves) {
    stepMoves(state, row, column, side, KNIGHT_TARGETS[squareIndex(row, column)], moves);
}

void kingMoves(const GameState& state, int row, int column, Side side, MoveList& moves) {
    stepMoves(state, row, column, side, KING_TARGETS[squareIndex(row, column)], moves);
}

void rookMoves(const GameState& state, int row, int column, Side side, MoveList& moves) {
    slideMoves(state, row, column, side, FIRST_ROOK_RAY, moves);
}

void bishopMoves(const GameState& state, int row, int column, Side side, MoveList& moves) {
    slideMoves(state, row, column, side, FIRST_BISHOP_RAY, moves);
}

void queenMoves(const GameState& state, int row, int column, Side side, MoveList& moves) {
    bishopMoves(state, row, column, side, moves);
    rookMoves(state, row, column, side, moves);
}

void pawnMoves(const GameState& state, int row, int column, MoveRules rules, MoveList& moves) {
    const PieceCode pawn = pieceAt(state, row, column);
    if (pawn != WhitePawn && pawn != BlackPawn) {
        return;
    }
    const Side side = pieceSide(pawn);
    const Side enemy = opponentOf(side);
    const int forward = pawnForward(side);
    const bool attacks = rules == MoveRules::Attacks;
    // Row 0 is rank 8, so White's forward step is -1: a pawn on e2 stands on row 6, next is row 5
    // and a double push ends on row 4. In the double push condition the start row is tested first,
    // which keeps both squares ahead on the board.
    const int next = row + forward;
    // A pawn about to promote moves only by promotion, which has its own generator.
    if (!attacks && next == promotionRow(side)) {
        return;
    }
    // Double push before single push.
    if (row == pawnRow(side) && pieceAt(state, next, column) == Empty &&
        pieceAt(state, row + 2 * forward, column) == Empty) {
        moves.push(Move(row, column, row + 2 * forward, column, PawnDoublePush));
    }
    // Under Attacks this can be a Normal move onto the last row, because the early return above
    // applies to Moves only.
    if (onBoard(next, column) && pieceAt(state, next, column) == Empty) {
        moves.push(Move(row, column, next, column, Normal));
    }
    // Pushes are in the list under Attacks too, so only the entries that change column stand for
    // attacked squares.
    for (const int toColumn : {column - 1, column + 1}) {
        if (!onBoard(next, toColumn)) {
            continue;
        }
        const PieceCode target = pieceAt(state, next, toColumn);
        if (pieceSide(target) == enemy || (attacks && target == Empty)) {
            moves.push(Move(row, column, next, toColumn, Normal));
        }
    }
}

void enPassantMoves(const GameState& state, MoveList& moves) {
    if (!state.enPassantValid) {
        return;
    }
    // (row, column) holds the enemy pawn that has just made its double push.
    const int row = state.enPassantRow;
    const int column = state.enPassantCol;
    // The capturer stands beside the enemy pawn and lands behind it. With a black pawn on d5 (row
    // 3, column 3) and a white one on e5, fromColumn 4 matches and the move runs from (3, 4) to
    // (2, 3), e5 to d6. Both neighbours can match, giving two moves.
    const PieceCode capturer = pieceOf(state.sideToMove, BlackPawn);
    const int toRow = row + pawnForward(state.sideToMove);
    for (const int fromColumn : {column - 1, column + 1}) {
        if (onBoard(row, fromColumn) && pieceAt(state, row, fromColumn) == capturer) {
            moves.push(Move(row, fromColumn, toRow, column, EnPassant));
        }
    }
}

void promotionMoves(const GameState& state, MoveList& moves) {
    const Side side = state.sideToMove;
    const PieceCode pawn = pieceOf(side, BlackPawn);
    const int lastRow = promotionRow(side);
    // The row one step short of promotion, the same one pawnMoves leaves out under Moves, so no
    // pawn move is listed twice.
    const int row = lastRow - pawnForward(side);
    const Side enemy = opponentOf(side);
    auto pushAll = [&](int column, int toColumn) {
        for (const MoveType type : {PromoteRook, PromoteKnight, PromoteBishop, PromoteQueen}) {
            moves.push(Move(row, column, lastRow, toColumn, type));
        }
    };
    for (int column = 0; column < 8; ++column) {
        if (pieceAt(state, row, column) != pawn) {
            continue;
        }
        // For a white pawn on a7 with a8 empty and a black rook on b8, the push adds four moves
        // and the capture four more; column -1 is skipped.
        if (pieceAt(state, lastRow, column) == Empty) {
            pushAll(column, column);
        }
        for (const int toColumn : {column - 1, column + 1}) {
            if (onBoard(lastRow, toColumn) &&
                pieceSide(pieceAt(state, lastRow, toColumn)) == enemy) {
                pushAll(column, toColumn);
            }
        }
    }
}

void castlingMoves(const GameState& state, MoveList& moves) {
    // Queen side before king side.
    for (const MoveType wing : {CastleQueenSide, CastleKingSide}) {
        const CastlingRule& rule = castlingRule(state.sideToMove, wing);
        // rule.right points to the flag in the state for this side and wing. King and rook are not
        // looked up here, so a set flag has to mean that both are still at home.
        if (!(state.*rule.right)) {
            continue;
        }
        bool allowed = true;
        for (const int column : rule.emptyColumns) {
            // A negative column is an unused entry; testing it first keeps it from being used as a
            // board index.
            allowed = allowed && (column < 0 || pieceAt(state, rule.row, column) == Empty);
        }
        for (const int column : rule.safeColumns) {
            // Relies on enemyControl being up to date for the side to move; one attacked square
            // among these rules the castling out.
            allowed = allowed && state.enemyControl[squareIndex(rule.row, column)] == 0;
        }
        if (allowed) {
            moves.push(Move(rule.row, rule.kingFromColumn, rule.row, rule.kingToColumn, rule.type));
        }
    }
}

void pieceMoves(const GameState& state, int row, int column, Side side, MoveRules rules,
                MoveList& moves) {
    const PieceCode code = pieceAt(state, row, column);
    // NoSide is turned away by itself, so an empty square cannot pass as a piece of the side asked
    // for.
    if (side == NoSide || pieceSide(code) != side) {
        return;
    }
    // Kinds are named by the black codes, so each case serves both colours.
    switch (kindOf(code)) {
        case BlackPawn:
            pawnMoves(state, row, column, rules, moves);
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

void allPieceMoves(const GameState& state, Side side, MoveRules rules, MoveList& moves) {
    if (side == NoSide) {
        return;
    }
    // Lowest square index first: a8 to h8, then a7, down to h1.
    for (SquareSet own = sideSquares(pieceSets(state.board), side); own != 0; own &= own - 1) {
        // The lowest set bit is the next square, and own &= own - 1 clears just that bit: from
        // 1100 in binary, square 2 is handled and 1000 remains for square 3.
        const int square = std::countr_zero(own);
        pieceMoves(state, rowOf(square), columnOf(square), side, rules, moves);
    }
}

void specialMoves(const GameState& state, MoveList& moves) {
    enPassantMoves(state, moves);
    promotionMoves(state, moves);
    castlingMoves(state, moves);
}

}  // namespace kestrow
