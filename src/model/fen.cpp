/*
 * Turns FEN text into a GameState and back. Parsing splits the text on spaces and passes the
 * fields in order to small readers that fill one shared state, each returning an error text that
 * ends the parse as a FenError. The order matters: castling rights are tested against the board,
 * and the en passant square against both the board and the side to move. The control counts and
 * check flags are computed last, and the result is refused if the side not to move is in check.
 * Formatting walks the same fields in the same order.
 */
#include "model/fen.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "model/attacks.h"
#include "model/castling.h"

namespace kestrow {
namespace {

// The fields are views into the caller's text, so they are valid only as long as it is. Runs of
// spaces count as one separator, and leading or trailing ones add no empty field; a tab is no
// separator and stays inside its field.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && text[position] == ' ') {
            ++position;
        }
        const std::size_t start = position;
        while (position < text.size() && text[position] != ' ') {
            ++position;
        }
        // Trailing spaces bring the scan to the end with nothing collected, which must not count
        // as a field.
        if (position > start) {
            fields.push_back(text.substr(start, position - start));
        }
    }
    return fields;
}

bool parseNumber(std::string_view text, int maximum, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 and is refused
    // only because the end was not reached. Empty text and a number too large for int come back as
    // errors; a minus sign is accepted, hence the test for negative values.
    return error == std::errc() && end == text.data() + text.size() && value >= 0 &&
           value <= maximum;
}

// Returns an error message, or an empty string when the placement was read.
std::string readPlacement(std::string_view placement, GameState& state) {
    int row = 0;
    int column = 0;
    for (const char letter : placement) {
        if (letter == '/') {
            if (column != 8) {
                return std::string("rank ") + rankDigit(row) + " does not have 8 squares";
            }
            ++row;
            column = 0;
            // Tested before any square is written, so a ninth rank, or a slash after the eighth,
            // never indexes past the board.
            if (row > 7) {
                return "more than 8 ranks";
            }
        } else if (letter >= '1' && letter <= '8') {
            column += letter - '0';
            if (column > 8) {
                return std::string("rank ") + rankDigit(row) + " has more than 8 squares";
            }
            // The column has already moved past the gap, so the loop counts back from it: in "3p4"
            // the 3 sets column to 3 and clears columns 0, 1 and 2. Clearing is needed because the
            // state arrives holding the starting position's pieces.
            for (int skip = letter - '0'; skip > 0; --skip) {
                state.board[squareIndex(row, column - skip)] = Empty;
            }
        } else {
            const PieceCode piece = pieceFromLetter(letter);
            if (piece == Empty) {
                return std::string("unknown piece letter '") + letter + "'";
            }
            if (column > 7) {
                return std::string("rank ") + rankDigit(row) + " has more than 8 squares";
            }
            state.board[squareIndex(row, column++)] = boardCode(piece);
        }
    }
    // The last rank has no slash after it, so its length is checked here, together with the number
    // of ranks.
    if (row != 7 || column != 8) {
        return "the board does not have 8 ranks of 8 squares";
    }
    return "";
}

// Expects a fully read board. Pawns and the king count towards the 16 pieces; whether the extra
// pieces could come from promotions is not judged here but in isReachablePieceSet.
std::string checkMaterial(const GameState& state) {
    int kings[2] = {0, 0};
    int pieces[2] = {0, 0};
    int pawns[2] = {0, 0};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const PieceCode piece = state.board[square];
        const Side side = pieceSide(piece);
        // Empty squares belong to no side and must not index the two-element counters.
        if (side == NoSide) {
            continue;
        }
        ++pieces[side];
        // A kind is expressed as the Black piece code, so this comparison counts White kings too.
        if (kindOf(piece) == BlackKing) {
            ++kings[side];
        }
        if (kindOf(piece) == BlackPawn) {
            ++pawns[side];
            const int row = rowOf(square);
            if (row == BLACK_BACK_ROW || row == WHITE_BACK_ROW) {
                return "a pawn stands on the first or last rank";
            }
        }
    }
    for (const Side side : {White, Black}) {
        const char* name = side == White ? "White" : "Black";
        if (kings[side] != 1) {
            return std::string(name) + " must have exactly one king";
        }
        if (pieces[side] > 16 || pawns[side] > 8) {
            return std::string(name) + " has more than 16 pieces or more than 8 pawns";
        }
    }
    return "";
}

// Each field reader returns an error message, or an empty string when the field was read.

std::string readSideToMove(std::string_view field, GameState& state) {
    if (field == "w") {
        state.sideToMove = White;
    } else if (field == "b") {
        state.sideToMove = Black;
    } else {
        return "the side to move must be 'w' or 'b'";
    }
    return "";
}

std::string readCastling(std::string_view field, GameState& state) {
    // A new GameState has all four rights set, so they are cleared before the letters grant any.
    // Letters may come in any order, and a repeated one changes nothing.
    for (const CastlingRule& rule : CASTLING_RULES) {
        state.*rule.right = false;
    }
    if (field != "-") {
        for (const char letter : field) {
            const auto rule = std::find_if(
                CASTLING_RULES.begin(), CASTLING_RULES.end(),
                [letter](const CastlingRule& candidate) { return candidate.fenLetter == letter; });
            if (rule == CASTLING_RULES.end()) {
                return std::string("bad castling letter '") + letter + "'";
            }
            state.*rule->right = true;
        }
    }
    // A right only stands while its king and rook are at home.
    for (const CastlingRule& rule : CASTLING_RULES) {
        const auto at = [&](int column) { return state.board[squareIndex(rule.row, column)]; };
        // The &= can take a right away but never grant one. An unsupported right is dropped
        // without an error, which positionFromBoard relies on when it sets all four.
        state.*rule.right &= at(rule.kingFromColumn) == pieceOf(rule.side, BlackKing) &&
                             at(rule.rookFromColumn) == pieceOf(rule.side, BlackRook);
    }
    return "";
}

// The target square lies behind the pawn that has just made its double push; the state
// keeps the pawn's square.
std::string readEnPassant(std::string_view square, GameState& state) {
    state.enPassantValid = false;
    state.enPassantRow = 0;
    state.enPassantCol = 0;
    if (square == "-") {
        return "";
    }
    // The pawn that passed over the target belongs to the side not to move: its start row,
    // the target one row on, the pawn itself two rows on.
    const Side pusher = opponentOf(state.sideToMove);
    // With Black to move and "e3", White pushed: start row 6, target row 5, pawn on row 4, so row
    // 4 and column 4 are stored.
    const int startRow = pawnRow(pusher);
    const int targetRow = startRow + pawnForward(pusher);
    const int doublePushRow = targetRow + pawnForward(pusher);
    const std::optional<int> target = parseSquare(square);
    const auto isTargetRow = [&](Side side) {
        return rowOf(*target) == pawnRow(side) + pawnForward(side);
    };
    // The empty optional is tested first because isTargetRow dereferences it. A row that is a
    // target for neither side is a bad square; one that suits only the wrong side, such as "e3"
    // with White to move, gets the next message.
    if (!target || (!isTargetRow(White) && !isTargetRow(Black))) {
        return "bad en passant square '" + std::string(square) + "'";
    }
    if (rowOf(*target) != targetRow) {
        return "the en passant square does not fit the side to move";
    }
    const int column = columnOf(*target);
    const auto at = [&](int row) { return state.board[squareIndex(row, column)]; };
    // The pawn must stand two rows on, with both the square it left and the one it crossed empty.
    // Whether an enemy pawn could capture there is not asked.
    if (at(doublePushRow) != pieceOf(pusher, BlackPawn) || at(targetRow) != Empty ||
        at(startRow) != Empty) {
        return "no pawn can just have made a double push to the en passant square";
    }
    state.enPassantValid = true;
    state.enPassantRow = static_cast<std::int16_t>(doublePushRow);
    state.enPassantCol = static_cast<std::int16_t>(column);
    return "";
}

// The halfmove clock; the move number is checked and not kept.
std::string readCounters(std::string_view clockField, std::string_view moveField,
                         GameState& state) {
    int clock = 0;
    int moveNumber = 0;
    if (!parseNumber(clockField, 100000, clock)) {
        return "bad halfmove clock '" + std::string(clockField) + "'";
    }
    if (!parseNumber(moveField, 100000, moveNumber) || moveNumber < 1) {
        return "bad move number '" + std::string(moveField) + "'";
    }
    // Stored only once both counters have passed.
    state.halfMoveClock = clock;
    return "";
}

}  // namespace

std::variant<GameState, FenError> parseFen(std::string_view fen) {
    const std::vector<std::string_view> fields = splitFields(fen);
    if (fields.size() < 4 || fields.size() > 6) {
        return FenError{"a FEN needs 6 fields (or 4 or 5 without the move counters), found " +
                        std::to_string(fields.size())};
    }
    // Starts as the full starting position, so each field has to be overwritten below or it would
    // keep a value from that position.
    GameState state;
    if (std::string error = readPlacement(fields[0], state); !error.empty()) {
        return FenError{"bad placement: " + error};
    }
    // Comes before the check flags are computed, so that they are worked out on a board with
    // exactly one king a side.
    if (std::string error = checkMaterial(state); !error.empty()) {
        return FenError{error};
    }
    if (std::string error = readSideToMove(fields[1], state); !error.empty()) {
        return FenError{error};
    }
    // Castling and en passant are read against the board and the side to move.
    if (std::string error = readCastling(fields[2], state); !error.empty()) {
        return FenError{error};
    }
    if (std::string error = readEnPassant(fields[3], state); !error.empty()) {
        return FenError{error};
    }
    state.halfMoveClock = 0;
    // The move number, or both counters, may be left out: a clock of 0, a first move.
    if (fields.size() >= 5) {
        // With five fields, "1" stands in for the move number and passes the same check as a
        // written one.
        const std::string_view moveNumber = fields.size() == 6 ? fields[5] : "1";
        if (std::string error = readCounters(fields[4], moveNumber, state); !error.empty()) {
            return FenError{error};
        }
    }
    state.losingState = false;
    // The constructor's counts and flags describe the starting board, so they are rebuilt now that
    // the board and side to move are final.
    updateControlAndCheckFlags(state);
    if (state.enemyCheck) {
        return FenError{"the side not to move is in check"};
    }
    return state;
}

std::string formatFen(const GameState& position) {
    std::string text;
    for (int row = 0; row < 8; ++row) {
        int empties = 0;
        for (int column = 0; column < 8; ++column) {
            const PieceCode piece = position.board[squareIndex(row, column)];
            if (piece == Empty) {
                ++empties;
                continue;
            }
            if (empties > 0) {
                text += static_cast<char>('0' + empties);
                empties = 0;
            }
            text += pieceLetter(piece);
        }
        // A gap that reaches the h-file has no piece after it to write it out: a lone White pawn
        // on the e-file gives "4P", and the final 3 is added here.
        if (empties > 0) {
            text += static_cast<char>('0' + empties);
        }
        text += row < 7 ? '/' : ' ';
    }
    text += position.sideToMove == White ? "w " : "b ";
    const std::size_t castlingStart = text.size();
    for (const CastlingRule& rule : CASTLING_RULES) {
        if (position.*rule.right) {
            text += rule.fenLetter;
        }
    }
    // No letter was added, and an empty field would vanish when the text is split, shifting the
    // later ones.
    if (text.size() == castlingStart) {
        text += '-';
    }
    text += ' ';
    // The flag decides, not the coordinates, since a later move can leave the last push's square
    // in them.
    if (position.enPassantValid) {
        // The square the pawn passed over, one row behind it as it moved.
        const int row = position.enPassantRow - pawnForward(opponentOf(position.sideToMove));
        text += squareName(squareIndex(row, position.enPassantCol));
    } else {
        text += '-';
    }
    text += ' ' + std::to_string(position.halfMoveClock) + " 1";
    return text;
}

}  // namespace kestrow
