#include "front/position_setup.h"

#include <string>
#include <variant>

#include "model/fen.h"

namespace kestrow {
namespace {

// Piece letters in PieceCode order within a side: pawn, knight, bishop, rook, queen, king.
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
    edit.board[*square] = static_cast<PieceCode>(offset + static_cast<int>(kind));
    return true;
}

std::optional<GameState> positionFromBoard(const std::array<PieceCode, BOARD_SQUARES>& board,
                                           Side sideToMove) {
    // Written out as a FEN and read back, so that a set-up board meets exactly the checks
    // and the derived fields of every other position.
    std::string fen;
    for (int row = 0; row < 8; ++row) {
        int empties = 0;
        for (int column = 0; column < 8; ++column) {
            const PieceCode piece = board[squareIndex(row, column)];
            if (piece == Empty) {
                ++empties;
                continue;
            }
            if (empties > 0) {
                fen += static_cast<char>('0' + empties);
                empties = 0;
            }
            const char letter = PIECE_LETTERS[static_cast<std::size_t>(piece % 6)];
            fen += pieceSide(piece) == White ? letter : static_cast<char>(letter - 'A' + 'a');
        }
        if (empties > 0) {
            fen += static_cast<char>('0' + empties);
        }
        fen += row < 7 ? '/' : ' ';
    }
    // The reader keeps only the rights whose king and rook are at home.
    fen += sideToMove == White ? "w KQkq - 0 1" : "b KQkq - 0 1";
    return positionFromFen(fen);
}

std::optional<GameState> positionFromFen(std::string_view fen) {
    auto parsed = parseFen(fen);
    if (const GameState* position = std::get_if<GameState>(&parsed)) {
        return *position;
    }
    return std::nullopt;
}

}  // namespace kestrow
