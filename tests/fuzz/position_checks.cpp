/*
 * Judges boards, positions and moves against a second, slower reading of the chess rules and stops
 * the process at the first mismatch. A position passes through three stages: its own fields are
 * checked, then its FEN round trip, then its move list and the position after each playable move.
 * The first stage must come first, because the move rules index the board on the strength of what
 * it proves: one king a side and no pawn on an end row. The helpers share a row and column
 * geometry in which row 0 is rank 8, and they treat piece kinds as Black codes that pieceOf turns
 * into a side's own. No state is kept between calls; a failure leaves through fail, which prints
 * the position and aborts.
 */
#include "position_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "front/move_text.h"
#include "model/fen.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow::fuzz {
namespace {

// The rules below are worked out square by square with no square sets and none of the
// engine's tables, so that they share no code with what they check.

struct Step {
    // Negative goes towards row 0, which is rank 8.
    int row;
    int column;
};

// The knight and king lists are single steps, tried once from the piece's square.
constexpr std::array<Step, 8> KNIGHT_STEPS = {
    {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}}};
constexpr std::array<Step, 8> KING_STEPS = {
    {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};
// The rook and bishop lists are directions, repeated until the edge of the board or a piece stops
// them; a queen uses both lists.
constexpr std::array<Step, 4> ROOK_LINES = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
constexpr std::array<Step, 4> BISHOP_LINES = {{{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};

// The piece each promotion makes, as a Black code.
constexpr std::array<std::pair<MoveType, PieceCode>, 4> PROMOTIONS = {{
    {PromoteRook, BlackRook},
    {PromoteKnight, BlackKnight},
    {PromoteBishop, BlackBishop},
    {PromoteQueen, BlackQueen},
}};

// A castling right, the king's and the rook's home squares, and where the king goes.
struct Wing {
    Side side;
    // A pointer to member, so that one loop over the wings can read the matching flag of whichever
    // position it is given, as position.*wing.right.
    bool GameState::*right;
    int row;
    int rookColumn;
    // The rook's landing column is not stored: boardAfter derives it from this one.
    int kingToColumn;
    // Both sides share the two castling types, so a type alone does not identify a wing; the side
    // has to match too.
    MoveType type;
};

constexpr std::array<Wing, 4> WINGS = {{
    {White, &GameState::castleWhiteKingSide, 7, 7, 6, CastleKingSide},
    {White, &GameState::castleWhiteQueenSide, 7, 0, 2, CastleQueenSide},
    {Black, &GameState::castleBlackKingSide, 0, 7, 6, CastleKingSide},
    {Black, &GameState::castleBlackQueenSide, 0, 0, 2, CastleQueenSide},
}};
constexpr int KING_HOME_COLUMN = 4;

// Row and column must already be on the board; callers that step outwards test onBoard first.
PieceCode at(const Board& board, int row, int column) {
    return board[squareIndex(row, column)];
}

// The row a pawn of `side` moves towards: White's go up the board, to row 0.
int forwardOf(Side side) {
    return side == White ? -1 : 1;
}

// Says where the pieces stand, not whether the right still exists: a king and rook that moved and
// came back are at home without it.
bool atHome(const Board& board, const Wing& wing) {
    return at(board, wing.row, KING_HOME_COLUMN) == pieceOf(wing.side, BlackKing) &&
           at(board, wing.row, wing.rookColumn) == pieceOf(wing.side, BlackRook);
}

// Calls visit(row, column) for every square the piece on (row, column) attacks, whatever
// stands there: a slider's ray ends at the first occupied square.
template <typename Visit>
void forEachAttack(const Board& board, int row, int column, Visit visit) {
    // The square must hold a piece. Empty is 12, the last index of the letters in describe, and 12
    // % 6 is 0, the pawn's kind, so an empty square would be taken for a pawn.
    const PieceCode piece = at(board, row, column);
    const auto steps = [&](const auto& list) {
        for (const Step step : list) {
            if (onBoard(row + step.row, column + step.column)) {
                visit(row + step.row, column + step.column);
            }
        }
    };
    const auto lines = [&](const auto& list) {
        for (const Step step : list) {
            for (int r = row + step.row, c = column + step.column; onBoard(r, c);
                 r += step.row, c += step.column) {
                // The visit comes before the test for a blocker, so the first occupied square
                // counts as attacked and the ones behind it do not.
                visit(r, c);
                if (at(board, r, c) != Empty) {
                    break;
                }
            }
        }
    };
    switch (piece % 6) {
        case BlackPawn:
            // A pawn attacks its two forward diagonals whether or not there is anything to take;
            // ruleMoves adds the condition that an enemy stands there.
            for (const int side : {-1, 1}) {
                if (onBoard(row + forwardOf(pieceSide(piece)), column + side)) {
                    visit(row + forwardOf(pieceSide(piece)), column + side);
                }
            }
            break;
        case BlackKnight:
            steps(KNIGHT_STEPS);
            break;
        case BlackBishop:
            lines(BISHOP_LINES);
            break;
        case BlackRook:
            lines(ROOK_LINES);
            break;
        case BlackQueen:
            lines(BISHOP_LINES);
            lines(ROOK_LINES);
            break;
        case BlackKing:
            steps(KING_STEPS);
            break;
    }
}

// How many pieces of `side` attack each square not held by one of its own pieces.
ControlCounts controlOf(const Board& board, Side side) {
    ControlCounts counts{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        if (pieceSide(board[square]) != side) {
            continue;
        }
        forEachAttack(board, rowOf(square), columnOf(square), [&](int row, int column) {
            // A square held by the side's own piece keeps the count 0, even when other pieces
            // defend it. The enemy king's square is counted, which is what checkPosition reads to
            // decide on check.
            if (pieceSide(at(board, row, column)) != side) {
                ++counts[squareIndex(row, column)];
            }
        });
    }
    return counts;
}

// The square of the side's only king; the board has been checked to have one.
int kingOf(const Board& board, Side side) {
    // With no such king the result would be 64, one past the last square, so the count of kings
    // has to be settled before this is called.
    const auto king = std::find(board.begin(), board.end(), pieceOf(side, BlackKing));
    return static_cast<int>(king - board.begin());
}

// Whether a piece of `by` attacks (row, column), looked for from the square outwards.
bool attacked(const Board& board, int row, int column, Side by) {
    const auto holds = [&](int r, int c, PieceCode blackCode) {
        return onBoard(r, c) && at(board, r, c) == pieceOf(by, blackCode);
    };
    // The attacking pawn stands one row behind, as seen from its own side.
    const int pawnRow = row - forwardOf(by);
    if (holds(pawnRow, column - 1, BlackPawn) || holds(pawnRow, column + 1, BlackPawn)) {
        return true;
    }
    const auto steps = [&](const auto& list, PieceCode blackCode) {
        return std::any_of(list.begin(), list.end(), [&](Step step) {
            return holds(row + step.row, column + step.column, blackCode);
        });
    };
    const auto lines = [&](const auto& list, PieceCode blackCode) {
        for (const Step step : list) {
            int r = row + step.row;
            int c = column + step.column;
            // Walks over empty squares and stops at the first piece or just off the board; holds
            // repeats the onBoard test, so running off the edge counts as no attacker.
            while (onBoard(r, c) && at(board, r, c) == Empty) {
                r += step.row;
                c += step.column;
            }
            if (holds(r, c, blackCode) || holds(r, c, BlackQueen)) {
                return true;
            }
        }
        return false;
    };
    return steps(KNIGHT_STEPS, BlackKnight) || steps(KING_STEPS, BlackKing) ||
           lines(ROOK_LINES, BlackRook) || lines(BISHOP_LINES, BlackBishop);
}

// The board after `move`, worked out from the rules.
Board boardAfter(const GameState& position, const Move& move) {
    Board board = position.board;
    const Side side = position.sideToMove;
    // Read before the from square is emptied below. A promotion then replaces the pawn by the new
    // piece in the mover's colour.
    PieceCode placed = at(board, move.fromRow, move.fromCol);
    for (const auto& [type, piece] : PROMOTIONS) {
        if (move.type == type) {
            placed = pieceOf(side, piece);
        }
    }
    board[squareIndex(move.fromRow, move.fromCol)] = Empty;
    board[squareIndex(move.toRow, move.toCol)] = boardCode(placed);
    if (move.type == EnPassant) {
        // The captured pawn stands beside the capturing one, on the row it came from and the
        // column it goes to, so writing the target square has not removed it.
        board[squareIndex(move.fromRow, move.toCol)] = Empty;
    }
    for (const Wing& wing : WINGS) {
        if (wing.side == side && move.type == wing.type) {
            board[squareIndex(wing.row, wing.rookColumn)] = Empty;
            // The rook lands on the square the king crosses, halfway along its path: (4 + 6) / 2 =
            // 5 on the king's side, (4 + 2) / 2 = 3 on the queen's.
            const int rookTo = (KING_HOME_COLUMN + wing.kingToColumn) / 2;
            board[squareIndex(wing.row, rookTo)] = boardCode(pieceOf(side, BlackRook));
        }
    }
    return board;
}

using MoveKey = std::tuple<int, int, int, int, int>;

// Tuples compare field by field, which gives the order that sorting and binary search rely on. The
// type is part of the key, so the four promotions on one pair of squares stay four different
// moves.
MoveKey keyOf(const Move& move) {
    return {move.fromRow, move.fromCol, move.toRow, move.toCol, move.type};
}

// The legal moves by the rules, the halfmove clock left out, in square order.
std::vector<MoveKey> ruleMoves(const GameState& position) {
    const Board& board = position.board;
    const Side side = position.sideToMove;
    const Side enemy = opponentOf(side);
    const int forward = forwardOf(side);
    // Candidates obey the way the pieces move but may leave the mover's own king attacked; the
    // last loop drops those.
    std::vector<Move> candidates;
    const auto add = [&](int fromRow, int fromColumn, int toRow, int toColumn, MoveType type) {
        candidates.emplace_back(fromRow, fromColumn, toRow, toColumn, type);
    };
    // A pawn reaching the last row promotes, to any of the four pieces.
    const auto addPawnMove = [&](int fromRow, int fromColumn, int toRow, int toColumn) {
        // One test serves both sides, since a pawn only moves forwards and so can reach only the
        // far one of the two end rows.
        if (toRow == 0 || toRow == 7) {
            for (const auto& promotion : PROMOTIONS) {
                add(fromRow, fromColumn, toRow, toColumn, promotion.first);
            }
        } else {
            add(fromRow, fromColumn, toRow, toColumn, Normal);
        }
    };
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const int row = rowOf(square);
        const int column = columnOf(square);
        if (pieceSide(board[square]) != side) {
            continue;
        }
        if (board[square] % 6 != BlackPawn) {
            forEachAttack(board, row, column, [&](int toRow, int toColumn) {
                if (pieceSide(at(board, toRow, toColumn)) != side) {
                    add(row, column, toRow, toColumn, Normal);
                }
            });
            continue;
        }
        // No pawn stands on the first or last row, so the square ahead is on the board.
        if (at(board, row + forward, column) == Empty) {
            addPawnMove(row, column, row + forward, column);
            const int startRow = side == White ? 6 : 1;
            // Nested in the test of the square ahead, so a double push needs both squares empty.
            // The start row is tested first, which keeps the second square on the board: from row
            // 6 White looks at rows 5 and 4.
            if (row == startRow && at(board, row + 2 * forward, column) == Empty) {
                add(row, column, row + 2 * forward, column, PawnDoublePush);
            }
        }
        forEachAttack(board, row, column, [&](int toRow, int toColumn) {
            if (pieceSide(at(board, toRow, toColumn)) == enemy) {
                addPawnMove(row, column, toRow, toColumn);
            }
        });
    }
    if (position.enPassantValid) {
        // The stored square is that of the pawn that was pushed, not the one it crossed. Capturing
        // pawns therefore stand on this same row, and they land one row further forward.
        const int row = position.enPassantRow;
        const int column = position.enPassantCol;
        for (const int from : {column - 1, column + 1}) {
            if (onBoard(row, from) && at(board, row, from) == pieceOf(side, BlackPawn)) {
                add(row, from, row + forward, column, EnPassant);
            }
        }
    }
    // The squares between king and rook empty; the king not in check, and neither the
    // square it crosses nor the one it lands on attacked.
    for (const Wing& wing : WINGS) {
        if (wing.side != side || !(position.*wing.right)) {
            continue;
        }
        const int step = wing.rookColumn > KING_HOME_COLUMN ? 1 : -1;
        bool allowed = true;
        // Covers all squares up to the rook: columns 5 and 6 on the king's side, 3, 2 and 1 on the
        // queen's.
        for (int column = KING_HOME_COLUMN + step; column != wing.rookColumn; column += step) {
            allowed = allowed && at(board, wing.row, column) == Empty;
        }
        // Covers the king's path including both ends: columns 4, 5 and 6, or 4, 3 and 2. Column 1
        // has to be empty but may be attacked. The king still stands at home here and could hide a
        // square behind it from a rook or queen, but such a piece already attacks column 4.
        for (int column = KING_HOME_COLUMN; column != wing.kingToColumn + step; column += step) {
            allowed = allowed && !attacked(board, wing.row, column, enemy);
        }
        if (allowed) {
            add(wing.row, KING_HOME_COLUMN, wing.row, wing.kingToColumn, wing.type);
        }
    }
    std::vector<MoveKey> legal;
    for (const Move& move : candidates) {
        // Playing the move out and then looking for the king handles pins, king moves and the two
        // pawns that leave one row in an en passant capture, with no special case for them. The
        // king is looked up on the new board because it may be the piece that moved.
        const Board after = boardAfter(position, move);
        const int king = kingOf(after, side);
        if (!attacked(after, rowOf(king), columnOf(king), enemy)) {
            legal.push_back(keyOf(move));
        }
    }
    std::sort(legal.begin(), legal.end());
    return legal;
}

// For a move from row 6, column 4 to row 4, column 4 this gives "e2e4/" and the number of its
// type, which tells promotions and special moves apart.
std::string moveText(const MoveKey& key) {
    const auto [fromRow, fromColumn, toRow, toColumn, type] = key;
    std::string text = {static_cast<char>('a' + fromColumn), static_cast<char>('8' - fromRow),
                        static_cast<char>('a' + toColumn), static_cast<char>('8' - toRow)};
    return text + "/" + std::to_string(type);
}

// The moves of one list missing from the other, for the report.
std::string difference(const std::vector<MoveKey>& from, const std::vector<MoveKey>& other) {
    std::string text;
    for (const MoveKey& key : from) {
        // The list searched must be sorted, and only presence counts: a move listed twice in one
        // list does not show up as a difference.
        if (!std::binary_search(other.begin(), other.end(), key)) {
            text += " " + moveText(key);
        }
    }
    return text.empty() ? " none" : text;
}

// The position field by field, safe for a broken one.
std::string describe(const GameState& position) {
    constexpr std::string_view LETTERS = "pnbrqkPNBRQK.";
    std::string text;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const int code = position.board[square];
        // The range is tested before the letter is looked up, since this also prints positions
        // whose board failed the check of its codes.
        text += code >= 0 && code <= Empty ? LETTERS[static_cast<std::size_t>(code)] : '?';
        text += square % 8 == 7 && square != 63 ? "/" : "";
    }
    text += " side " + std::to_string(position.sideToMove) + " castling ";
    for (const Wing& wing : WINGS) {
        text += position.*wing.right ? '1' : '0';
    }
    text += " ep " + std::to_string(position.enPassantValid) + "@" +
            std::to_string(position.enPassantRow) + "," + std::to_string(position.enPassantCol);
    text += " clock " + std::to_string(position.halfMoveClock);
    text += " checks " + std::to_string(position.playerCheck) + std::to_string(position.enemyCheck);
    return text;
}

}  // namespace

void fail(std::string_view what, const GameState& position) {
    // A string_view need not end in a null byte, so its length is passed along with its pointer.
    std::fprintf(stderr, "position check failed: %.*s\n  position: %s\n",
                 static_cast<int>(what.size()), what.data(), describe(position).c_str());
    std::abort();
}

// The en-passant square is compared only when it is valid; coordinates left over in a position
// without one make no difference.
bool samePosition(const GameState& left, const GameState& right) {
    const auto fields = [](const GameState& p) {
        return std::tie(p.board, p.sideToMove, p.squareControl, p.enemyControl, p.playerCheck,
                        p.enemyCheck, p.losingState, p.halfMoveClock, p.castleWhiteQueenSide,
                        p.castleBlackQueenSide, p.castleWhiteKingSide, p.castleBlackKingSide,
                        p.enPassantValid);
    };
    return fields(left) == fields(right) &&
           (!left.enPassantValid ||
            (left.enPassantRow == right.enPassantRow && left.enPassantCol == right.enPassantCol));
}

std::string_view boardFault(const Board& board, Side sideToMove) {
    std::array<int, 2> kings{};
    std::array<int, 2> pieces{};
    std::array<int, 2> pawns{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const Side side = pieceSide(board[square]);
        // Skipped before the counting: the arrays have slots for White and Black only, and Empty %
        // 6 would pass for a pawn.
        if (side == NoSide) {
            continue;
        }
        ++pieces[side];
        kings[side] += board[square] % 6 == BlackKing;
        if (board[square] % 6 == BlackPawn) {
            ++pawns[side];
            if (rowOf(square) == 0 || rowOf(square) == 7) {
                return "a pawn on the first or last rank";
            }
        }
    }
    for (const Side side : {White, Black}) {
        // This has to be settled for both sides before the king is looked up below.
        if (kings[side] != 1) {
            return "not one king a side";
        }
        if (pieces[side] > 16 || pawns[side] > 8) {
            return "more than 16 pieces or 8 pawns a side";
        }
    }
    // A king that the side to move could take means that the last move was not legal.
    const Side other = opponentOf(sideToMove);
    const int king = kingOf(board, other);
    if (attacked(board, rowOf(king), columnOf(king), sideToMove)) {
        return "the side not to move in check";
    }
    return "";
}

std::string_view pieceSetFault(const Board& board) {
    for (const Side side : {White, Black}) {
        int pawns = 0;
        int extra = 0;
        // Queens, rooks, bishops, knights, and how many of each a side starts with.
        const std::array<std::array<int, 2>, 4> kinds = {{{4, 1}, {3, 2}, {2, 2}, {1, 2}}};
        for (const auto& [kind, atStart] : kinds) {
            int count = 0;
            for (const std::int8_t code : board) {
                count += code != Empty && pieceSide(code) == side && code % 6 == kind;
            }
            // Missing pieces do not offset extra ones: two queens and no rooks still make one
            // promoted piece. Three queens give 2 extra, which fits with 6 pawns (8 in all) but
            // not with 7. The squares of bishops are not looked at, so two on the same colour
            // count as a normal pair.
            extra += count > atStart ? count - atStart : 0;
        }
        for (const std::int8_t code : board) {
            pawns += code != Empty && pieceSide(code) == side && code % 6 == BlackPawn;
        }
        if (extra + pawns > 8) {
            return "more promoted pieces than pawns missing";
        }
    }
    return "";
}

void checkPosition(const GameState& position) {
    // The order of the checks matters: the side and the piece codes are used by boardFault, and
    // its single king a side is what kingOf needs further down.
    require(position.sideToMove == White || position.sideToMove == Black, "no side to move",
            position);
    for (const std::int8_t code : position.board) {
        require(code >= 0 && code <= Empty, "a square holds no piece code", position);
    }
    const Board& board = position.board;
    const Side side = position.sideToMove;
    const std::string_view fault = boardFault(board, side);
    require(fault.empty(), fault, position);
    const ControlCounts own = controlOf(board, side);
    const ControlCounts enemy = controlOf(board, opponentOf(side));
    require(position.squareControl == own, "squareControl is not the mover's attacks", position);
    require(position.enemyControl == enemy, "enemyControl is not the other side's attacks",
            position);
    require(position.playerCheck == (enemy[kingOf(board, side)] > 0), "playerCheck is wrong",
            position);
    require(!position.enemyCheck, "enemyCheck set", position);
    require(!position.losingState, "losingState set", position);
    require(position.halfMoveClock >= 0, "negative halfmove clock", position);
    for (const Wing& wing : WINGS) {
        // Works in one direction only: a king and rook at home without the right are a normal
        // position.
        require(!(position.*wing.right) || atHome(board, wing),
                "a castling right without its king and rook at home", position);
    }
    if (position.enPassantValid) {
        // The pawn that has just moved two squares, the square it crossed and the one it
        // left: both of those empty.
        const int row = position.enPassantRow;
        const int column = position.enPassantCol;
        // With White to move the pushed pawn is Black's, on row 3, having crossed row 2 from row
        // 1; with Black to move the rows are 4, 5 and 6. Row and column are compared first, so the
        // board is not read at a square outside it.
        const int pushedRow = side == White ? 3 : 4;
        require(row == pushedRow && column >= 0 && column <= 7 &&
                    at(board, row, column) == pieceOf(opponentOf(side), BlackPawn) &&
                    at(board, row + forwardOf(side), column) == Empty &&
                    at(board, row + 2 * forwardOf(side), column) == Empty,
                "an en-passant square with no pawn just pushed two squares", position);
    }
}

// Goes from position to text, back to a position and to text again; both the positions and the two
// texts must agree.
void checkFenRoundTrip(const GameState& position) {
    const std::string fen = formatFen(position);
    const auto parsed = parseFen(fen);
    if (const FenError* error = std::get_if<FenError>(&parsed)) {
        fail("parseFen refuses formatFen's \"" + fen + "\": " + error->message, position);
    }
    const GameState& back = std::get<GameState>(parsed);
    if (!samePosition(back, position)) {
        fail("\"" + fen + "\" reads back to another position", position);
    }
    if (formatFen(back) != fen) {
        fail("\"" + fen + "\" reads back and formats differently", position);
    }
}

// Expects a position that checkPosition has accepted. It goes one move deep: successors are
// checked as positions, but their own moves are not generated.
void checkMoves(const GameState& position) {
    const MoveList engineList = legalMovesIgnoringClock(position);
    std::vector<MoveKey> found;
    for (const Move& move : engineList) {
        found.push_back(keyOf(move));
    }
    // Only the keys are sorted; engineList keeps the engine's order for the comparison with
    // legalMoves below.
    std::sort(found.begin(), found.end());
    // Tested before the comparison with the rules, whose report would show a repeated move as
    // nothing missing and nothing extra.
    require(std::adjacent_find(found.begin(), found.end()) == found.end(), "a move listed twice",
            position);
    const std::vector<MoveKey> expected = ruleMoves(position);
    if (found != expected) {
        fail("legal moves differ from the rules; missing:" + difference(expected, found) +
                 "; extra:" + difference(found, expected),
             position);
    }
    require(hasLegalMoveIgnoringClock(position) == !expected.empty(),
            "hasLegalMoveIgnoringClock disagrees with the list", position);
    // Both parts are needed: without legal moves but not in check it is stalemate, which is not
    // lost.
    require(isLost(position) == (position.playerCheck && expected.empty()), "isLost is not mate",
            position);

    const MoveList playable = legalMoves(position);
    // From the limit on, legalMoves has to be empty even where the rules still allow moves, so
    // there is nothing to play out.
    if (position.halfMoveClock >= HALFMOVE_LIMIT) {
        require(playable.empty(), "moves at the halfmove limit", position);
        return;
    }
    // The order has to match too, not just the set of moves.
    require(std::equal(playable.begin(), playable.end(), engineList.begin(), engineList.end()),
            "legalMoves is not the list without the clock", position);

    const Side side = position.sideToMove;
    for (const Move& move : playable) {
        const std::string text = formatMove(move);
        const auto check = [&](bool holds, std::string_view what) {
            if (!holds) {
                fail(text + ": " + std::string(what), position);
            }
        };
        check(isLegalMove(position, move), "isLegalMove refuses it");
        try {
            check(parseUserMove(text, position) == move, "its text reads as another move");
        } catch (const std::exception&) {
            check(false, "its text is refused");
        }

        const GameState next = makeMove(position, move);
        check(next.board == boardAfter(position, move), "moves the wrong pieces");
        check(next.sideToMove == opponentOf(side), "leaves the side to move");
        for (const Wing& wing : WINGS) {
            // A right survives only if it existed before and both pieces are still at home, for
            // either side: taking the rook on h8 ends Black's king-side right as well. A rook that
            // comes back home does not restore a right already lost.
            check(next.*wing.right == (position.*wing.right && atHome(next.board, wing)),
                  "keeps or loses a castling right wrongly");
        }
        // Set after every double push, whether or not an enemy pawn stands ready to take, and it
        // names the square the pawn landed on: row 4, column 4 after e2e4.
        check(next.enPassantValid == (move.type == PawnDoublePush) &&
                  (!next.enPassantValid ||
                   (next.enPassantRow == move.toRow && next.enPassantCol == move.toCol)),
              "sets the en-passant square wrongly");
        // An en passant capture lands on an empty square, so it does not count as a capture here;
        // it resets the clock as a pawn move.
        const bool pawnMove = position.board[fromSquare(move)] % 6 == BlackPawn;
        const bool capture = position.board[toSquare(move)] != Empty;
        check(next.halfMoveClock == (pawnMove || capture ? 0 : position.halfMoveClock + 1),
              "sets the halfmove clock wrongly");
        // Also confirms that the mover's king was not left attacked, since the mover is now the
        // side not to move.
        checkPosition(next);
        checkFenRoundTrip(next);
    }
}

void checkEverything(const GameState& position) {
    // Has to run before checkMoves, which reads squares ahead of pawns and looks up kings without
    // testing for them.
    checkPosition(position);
    checkFenRoundTrip(position);
    checkMoves(position);
}

}  // namespace kestrow::fuzz
