/*
 * Writes the moves of one piece, of one side, or of the special kinds into a MoveList. Ordinary
 * moves go from the side's occupied squares through a dispatch on the piece code to step lists,
 * rays or the pawn rules. En passant, promotion and castling are generated apart and take the
 * mover from the state instead of a parameter. Apart from castling's look at enemyControl, nothing
 * here tests whether the mover's king is left attacked. The order of the moves follows from the
 * order of the loops and tables, so reordering either changes the list.
 */
#include "movegen/generators.h"

#include <bit>

#include "model/attacks.h"
#include "model/board_geometry.h"

namespace kestrow {
namespace {

// Does no bounds test: callers check with onBoard first or pass a row and column known to lie on
// the board.
PieceCode pieceAt(const GameState& state, int row, int column) {
    return state.board[squareIndex(row, column)];
}

// A step target is on the board and not held by one of the mover's own pieces.
void stepMoves(const GameState& state, int row, int column, Side side, const SquareList& targets,
               MoveList& moves) {
    for (int index = 0; index < targets.count; ++index) {
        const int target = targets.squares[index];
        if (pieceSide(state.board[target]) != side) {
            moves.push(Move(row, column, rowOf(target), columnOf(target), Normal));
        }
    }
}

// Along each ray nearest square first; a capture, if any, closes the ray.
void slideMoves(const GameState& state, int row, int column, Side side, int firstRay,
                MoveList& moves) {
    const auto& rays = RAYS[squareIndex(row, column)];
    // The first ray is 0 for rooks and 4 for bishops, so four rays cover exactly one kind of
    // slider.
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
            // Reached for a piece of either side: an enemy has just been added as a capture, an
            // own piece is left out, and both end the ray.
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
    // Diagonals before ranks and files; this fixes the order of a queen's moves.
    bishopMoves(state, row, column, side, moves);
    rookMoves(state, row, column, side, moves);
}

// The colour comes from the pawn on the square, and any other content yields nothing. For a White
// pawn on row 6, column 4, with free squares ahead, the pushes are to row 4 and then row 5,
// followed by captures on columns 3 and 5 of row 5.
void pawnMoves(const GameState& state, int row, int column, bool attackMode, MoveList& moves) {
    const PieceCode pawn = pieceAt(state, row, column);
    int forward = 0;
    int startRow = 0;
    int lastRow = 0;
    Side enemy = NoSide;
    if (pawn == WhitePawn) {
        // Row 0 is rank 8, so White's pawns move towards lower rows.
        forward = -1, startRow = 6, lastRow = 0, enemy = Black;
    } else if (pawn == BlackPawn) {
        forward = +1, startRow = 1, lastRow = 7, enemy = White;
    } else {
        return;
    }
    const int next = row + forward;
    // A pawn about to promote moves only by promotion, which has its own generator.
    if (!attackMode && next == lastRow) {
        return;
    }
    // Double push before single push.
    if (row == startRow && pieceAt(state, next, column) == Empty &&
        pieceAt(state, row + 2 * forward, column) == Empty) {
        moves.push(Move(row, column, row + 2 * forward, column, PawnDoublePush));
    }
    // A pawn standing on its last row has no next row, hence the test. The double push needs none,
    // because from the start row both squares ahead exist.
    if (onBoard(next, column) && pieceAt(state, next, column) == Empty) {
        moves.push(Move(row, column, next, column, Normal));
    }
    for (const int toColumn : {column - 1, column + 1}) {
        if (!onBoard(next, toColumn)) {
            continue;
        }
        const PieceCode target = pieceAt(state, next, toColumn);
        // In attack mode an empty diagonal square is listed too, as the pawn attacks it; squares
        // held by its own side stay out in both modes.
        if (pieceSide(target) == enemy || (attackMode && target == Empty)) {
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
    const bool white = state.sideToMove == White;
    const PieceCode capturer = white ? WhitePawn : BlackPawn;
    // The capturer lands behind the enemy pawn, not on it. If Black's pawn stopped on row 3,
    // column 4, a White pawn on row 3, column 3 or 5 goes to row 2, column 4. That square is not
    // tested for being empty, since the double push has just crossed it.
    const int toRow = white ? row - 1 : row + 1;
    for (const int fromColumn : {column - 1, column + 1}) {
        if (onBoard(row, fromColumn) && pieceAt(state, row, fromColumn) == capturer) {
            moves.push(Move(row, fromColumn, toRow, column, EnPassant));
        }
    }
}

void promotionMoves(const GameState& state, MoveList& moves) {
    const bool white = state.sideToMove == White;
    const PieceCode pawn = white ? WhitePawn : BlackPawn;
    // The row just before the last one, the only place a pawn can promote from.
    const int row = white ? 1 : 6;
    const int lastRow = white ? 0 : 7;
    const Side enemy = white ? Black : White;
    auto pushAll = [&](int column, int toColumn) {
        // Every target square gives four moves, so a pawn with a free square ahead and an enemy on
        // both diagonals adds twelve.
        for (const MoveType type : {PromoteRook, PromoteKnight, PromoteBishop, PromoteQueen}) {
            moves.push(Move(row, column, lastRow, toColumn, type));
        }
    };
    for (int column = 0; column < 8; ++column) {
        if (pieceAt(state, row, column) != pawn) {
            continue;
        }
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

namespace {

struct CastlingRule {
    Side side;
    // A pointer to the member holding this right, so that one loop can test all four rules.
    bool GameState::*flag;
    int row;
    std::array<int, 3> emptyColumns;  // -1 where a wing needs fewer empty squares
    // The king's start, the square it crosses and the one it lands on: columns 4, 5 and 6 on the
    // king side.
    std::array<int, 3> safeColumns;
    int kingToColumn;
    MoveType type;
};

// Queen side before king side. The b-file square must be empty but may be attacked; the
// king's and the rook's squares are not looked at, since a set flag stands for both at home.
constexpr std::array<CastlingRule, 4> CASTLING_RULES = {{
    {White, &GameState::castleWhiteQueenSide, 7, {1, 2, 3}, {2, 3, 4}, 2, CastleQueenSide},
    {White, &GameState::castleWhiteKingSide, 7, {5, 6, -1}, {4, 5, 6}, 6, CastleKingSide},
    {Black, &GameState::castleBlackQueenSide, 0, {1, 2, 3}, {2, 3, 4}, 2, CastleQueenSide},
    {Black, &GameState::castleBlackKingSide, 0, {5, 6, -1}, {4, 5, 6}, 6, CastleKingSide},
}};

}  // namespace

// Relies on enemyControl holding the opponent's attack counts for the current board; outdated
// counts would allow or refuse castling wrongly.
void castlingMoves(const GameState& state, MoveList& moves) {
    for (const CastlingRule& rule : CASTLING_RULES) {
        if (rule.side != state.sideToMove || !(state.*rule.flag)) {
            continue;
        }
        bool allowed = true;
        for (const int column : rule.emptyColumns) {
            // The test for a negative column comes first, so the filler -1 passes without being
            // used to index the board.
            allowed = allowed && (column < 0 || pieceAt(state, rule.row, column) == Empty);
        }
        for (const int column : rule.safeColumns) {
            allowed = allowed && state.enemyControl[squareIndex(rule.row, column)] == 0;
        }
        if (allowed) {
            // The move names only the king's squares, from column 4 to 2 or 6; the type tells the
            // wing.
            moves.push(Move(rule.row, 4, rule.row, rule.kingToColumn, rule.type));
        }
    }
}

void pieceMoves(const GameState& state, int row, int column, Side side, bool attackMode,
                MoveList& moves) {
    const PieceCode code = pieceAt(state, row, column);
    // Has to come before the switch: Empty is 12, and 12 % 6 is 0, the same as a pawn.
    if (side == NoSide || pieceSide(code) != side) {
        return;
    }
    // White's codes are Black's plus 6, so the remainder gives the kind of piece for both colours.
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

// The attack mode matters only to pawns; the other pieces give the same moves either way.
void allPieceMoves(const GameState& state, Side side, bool attackMode, MoveList& moves) {
    if (side == NoSide) {
        return;
    }
    // Lowest square index first: a8 to h8, then a7, down to h1.
    const Occupancy sides = occupancy(state.board);
    // Each round clears the lowest set bit, so the loop runs once per piece and ends at once for a
    // side without any.
    for (SquareSet own = side == White ? sides.white : sides.black; own != 0; own &= own - 1) {
        const int square = std::countr_zero(own);
        pieceMoves(state, rowOf(square), columnOf(square), side, attackMode, moves);
    }
}

// Completes allPieceMoves without repeating it: outside attack mode pawnMoves adds nothing onto
// the last row, and promotionMoves supplies those moves.
void specialMoves(const GameState& state, MoveList& moves) {
    enPassantMoves(state, moves);
    promotionMoves(state, moves);
    castlingMoves(state, moves);
}

}  // namespace kestrow
