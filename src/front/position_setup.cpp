#include "front/position_setup.h"

#include <string>
#include <variant>

#include "model/fen.h"

namespace kestrow {
namespace {

// Piece letters in piece-code order within a side: pawn, knight, bishop, rook, queen, king.
constexpr std::string_view PIECE_LETTERS = "PNBRQK";

// The square of text like "e4", as a square index; none for anything else.
std::optional<int> squareFromText(std::string_view text) {
    if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') {
        return std::nullopt;
    }
    return squareIndex('8' - text[1], text[0] - 'a');
}

char upper(char letter) {
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// A position put together from parts is written out and read back, so that it meets exactly
// the checks and gets the derived fields of every other position.
std::optional<GameState> checkedPosition(const GameState& parts) {
    return positionFromFen(formatFen(parts));
}

}  // namespace

bool editBoard(PositionEdit& edit, std::string_view line) {
    if (line == "#") {
        edit.board.fill(Empty);
        return true;
    }
    if (line == "c") {
        edit.colour = opponentOf(edit.colour);
        return true;
    }
    if (line.size() != 3) {
        return false;
    }
    const std::optional<int> square = squareFromText(line.substr(1));
    if (!square) {
        return false;
    }
    const char letter = upper(line[0]);
    if (letter == 'X') {
        edit.board[*square] = Empty;
        return true;
    }
    const std::size_t kind = PIECE_LETTERS.find(letter);
    if (kind == std::string_view::npos) {
        return false;
    }
    // Black's pieces come first among the codes, White's six places later.
    const int offset = edit.colour == White ? WhitePawn : BlackPawn;
    edit.board[*square] = boardCode(offset + static_cast<PieceCode>(kind));
    return true;
}

std::optional<GameState> positionFromBoard(const Board& board, Side sideToMove) {
    GameState parts;
    parts.board = board;
    parts.sideToMove = sideToMove;
    // Every right to start with: the reader keeps only those whose king and rook are at home.
    parts.castleWhiteKingSide = parts.castleWhiteQueenSide = true;
    parts.castleBlackKingSide = parts.castleBlackQueenSide = true;
    return checkedPosition(parts);
}

std::optional<GameState> withSideToMove(const GameState& position, Side sideToMove) {
    GameState parts = position;
    parts.sideToMove = sideToMove;
    parts.enPassantValid = false;
    parts.halfMoveClock = 0;
    return checkedPosition(parts);
}

std::optional<GameState> positionFromFen(std::string_view fen) {
    auto parsed = parseFen(fen);
    if (const GameState* position = std::get_if<GameState>(&parsed)) {
        return *position;
    }
    return std::nullopt;
}

}  // namespace kestrow
