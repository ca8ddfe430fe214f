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

// The board as the first field of a FEN. Boards are written out and read back so that a
// board set up meets exactly the checks and gets the derived fields of every other position.
std::string placement(const Board& board) {
    std::string text;
    for (int row = 0; row < 8; ++row) {
        int empties = 0;
        for (int column = 0; column < 8; ++column) {
            const PieceCode piece = board[squareIndex(row, column)];
            if (piece == Empty) {
                ++empties;
                continue;
            }
            if (empties > 0) {
                text += static_cast<char>('0' + empties);
                empties = 0;
            }
            const char letter = PIECE_LETTERS[static_cast<std::size_t>(piece % 6)];
            text += pieceSide(piece) == White ? letter : static_cast<char>(letter - 'A' + 'a');
        }
        if (empties > 0) {
            text += static_cast<char>('0' + empties);
        }
        if (row < 7) {
            text += '/';
        }
    }
    return text;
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
    // The reader keeps only the rights whose king and rook are at home.
    return positionFromFen(placement(board) + (sideToMove == White ? " w" : " b") + " KQkq - 0 1");
}

std::optional<GameState> withSideToMove(const GameState& position, Side sideToMove) {
    std::string castling;
    castling += position.castleWhiteKingSide ? "K" : "";
    castling += position.castleWhiteQueenSide ? "Q" : "";
    castling += position.castleBlackKingSide ? "k" : "";
    castling += position.castleBlackQueenSide ? "q" : "";
    return positionFromFen(placement(position.board) + (sideToMove == White ? " w " : " b ") +
                           (castling.empty() ? "-" : castling) + " - 0 1");
}

std::optional<GameState> positionFromFen(std::string_view fen) {
    auto parsed = parseFen(fen);
    if (const GameState* position = std::get_if<GameState>(&parsed)) {
        return *position;
    }
    return std::nullopt;
}

}  // namespace kestrow
