/*
 * Turns piece codes, positions and moves into text for reading by eye. Rows count down from rank 8
 * and columns up from file a, so the printing functions convert with 8 - row and 'a' + column.
 */
#include "support/diagnostics.h"

#include <array>
#include <iostream>
#include <string_view>

namespace kestrow {
namespace {

// Knights are the "-K" names; kings are "KI".
constexpr std::array<std::string_view, PIECE_CODES> PIECE_NAMES =
    exactTable<PIECE_CODES, std::string_view>({
        "B-P",
        "B-K",
        "B-B",
        "B-R",
        "B-Q",
        "BKI",
        "W-P",
        "W-K",
        "W-B",
        "W-R",
        "W-Q",
        "WKI",
        "---",
    });

}  // namespace

std::string pieceName(PieceCode code) {
    if (code < 0 || code >= static_cast<PieceCode>(PIECE_NAMES.size())) {
        return "???";
    }
    return std::string(PIECE_NAMES[code]);
}

std::ostream& printPosition(const GameState& position, std::ostream& out) {
    out << "Current player: " << (position.sideToMove == White ? "WHITE" : "BLACK") << '\n';
    for (int row = 0; row < 8; ++row) {
        out << 8 - row << ' ';
        for (int column = 0; column < 8; ++column) {
            out << pieceName(position.board[squareIndex(row, column)]) << ' ';
        }
        out << '\n';
    }
    out << "   a   b   c   d   e   f   g   h\n";
    // The conversion to int keeps a flag of a character type from being printed as a character.
    out << "PlayerCheck: " << int{position.playerCheck} << '\n';
    out << "EnemyCheck: " << int{position.enemyCheck} << '\n';
    out << "LosingState: " << int{position.losingState} << '\n';
    return out;
}

std::ostream& operator<<(std::ostream& out, const Move& move) {
    // Adding to 'a' gives an int, so the cast is needed to print a letter: row 6, column 4 becomes
    // e2.
    out << "from: " << static_cast<char>('a' + move.fromCol) << 8 - move.fromRow
        << " to: " << static_cast<char>('a' + move.toCol) << 8 - move.toRow
        << " type: " << static_cast<int>(move.type) << '\n';
    return out;
}

std::ostream& printMove(const Move& move) {
    // Here the sum stays a number, so column 4 prints as 101.
    std::cout << "from: " << 8 - move.fromRow << ' ' << static_cast<int>('a' + move.fromCol)
              << " to: " << 8 - move.toRow << ' ' << static_cast<int>('a' + move.toCol)
              << " type: " << static_cast<int>(move.type) << '\n';
    return std::cout;
}

std::ostream& printPosition(const GameState& position) {
    return printPosition(position, std::cout);
}

}  // namespace kestrow
