// The pieces, the sides and the squares: the types and conversions that every part of the
// engine shares.
//
// A square has three names, converted only here. Moves and the board tables use (row,
// column): row 0 is rank 8, row 7 is rank 1, column 0 is file a. The board stores squares by
// index, row * 8 + column, so a8 is 0 and h1 is 63. Text names it by file letter and rank
// digit ("e4"). Sets of squares are 64-bit masks with bit n for index n.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrow {

// A piece on a square. A White piece is the Black piece of the same kind plus 6,
// so the kind of a piece is its code modulo 6.
using PieceCode = std::int32_t;
inline constexpr PieceCode BlackPawn = 0;
inline constexpr PieceCode BlackKnight = 1;
inline constexpr PieceCode BlackBishop = 2;
inline constexpr PieceCode BlackRook = 3;
inline constexpr PieceCode BlackQueen = 4;
inline constexpr PieceCode BlackKing = 5;
inline constexpr PieceCode WhitePawn = 6;
inline constexpr PieceCode WhiteKnight = 7;
inline constexpr PieceCode WhiteBishop = 8;
inline constexpr PieceCode WhiteRook = 9;
inline constexpr PieceCode WhiteQueen = 10;
inline constexpr PieceCode WhiteKing = 11;
inline constexpr PieceCode Empty = 12;

using Side = std::int32_t;
inline constexpr Side White = 0;
inline constexpr Side Black = 1;
inline constexpr Side NoSide = 2;

// The code of the piece of `side` whose Black code is `blackCode`.
constexpr PieceCode pieceOf(Side side, PieceCode blackCode) {
    return side == White ? blackCode + 6 : blackCode;
}

namespace board_detail {

// Every code's remainder modulo 6, looked up: the move generator and the evaluation ask for
// a kind on every piece and move, and a load is cheaper than a division.
inline constexpr std::array<std::int8_t, 16> KINDS = {0, 1, 2, 3, 4, 5, 0, 1,
                                                      2, 3, 4, 5, 0, 1, 2, 3};

}  // namespace board_detail

// The Black code of a piece's kind: BlackPawn for either colour's pawn (and for Empty, as
// its code modulo 6).
constexpr PieceCode kindOf(PieceCode piece) {
    assert(piece >= 0 && piece < 16);
    return board_detail::KINDS[static_cast<std::size_t>(piece)];
}

constexpr bool onBoard(std::int32_t row, std::int32_t column) {
    return row >= 0 && row <= 7 && column >= 0 && column <= 7;
}

constexpr Side pieceSide(std::int32_t code) {
    if (code >= BlackPawn && code <= BlackKing) {
        return Black;
    }
    if (code >= WhitePawn && code <= WhiteKing) {
        return White;
    }
    return NoSide;
}

constexpr Side opponentOf(Side side) {
    return side == Black ? White : Black;
}

inline constexpr int BOARD_SQUARES = 64;
// One entry per piece code, the empty square included.
inline constexpr std::size_t PIECE_CODES = 13;

// A table whose size is a fact of the board or the piece codes, such as one entry per
// square: the initialiser must have exactly N entries. A std::array of size N would accept
// fewer and fill the rest with zeros.
template <std::size_t N, typename T, std::size_t Entries>
constexpr std::array<T, N> exactTable(const T (&entries)[Entries]) {
    static_assert(Entries == N, "the initialiser must have exactly one entry per element");
    std::array<T, N> table{};
    for (std::size_t index = 0; index < N; ++index) {
        table[index] = entries[index];
    }
    return table;
}

// The board and the control tables keep one byte a square: a piece code runs from 0 to 12,
// and no square is attacked by more than 16 pieces of one side. Values are read and computed
// as PieceCode and int; only their storage is narrow, so that a position takes few cache lines.
using Board = std::array<std::int8_t, BOARD_SQUARES>;
// How many pieces of one side attack each square.
using ControlCounts = std::array<std::int8_t, BOARD_SQUARES>;

// A piece code as the board stores it.
constexpr std::int8_t boardCode(PieceCode piece) {
    return static_cast<std::int8_t>(piece);
}
// A set of squares, bit n for square index n.
using SquareSet = std::uint64_t;

constexpr int squareIndex(int row, int column) {
    return row * 8 + column;
}
// Squares are never negative, and unsigned division needs no correction for a sign: the
// move generator and the expansion split squares on every move.
constexpr int rowOf(int square) {
    assert(square >= 0);
    return static_cast<int>(static_cast<unsigned>(square) / 8u);
}
constexpr int columnOf(int square) {
    assert(square >= 0);
    return static_cast<int>(static_cast<unsigned>(square) % 8u);
}
constexpr SquareSet squareBit(int square) {
    return SquareSet{1} << square;
}

// The rows that the rules name. White's pawns advance towards row 0, Black's towards row 7.
inline constexpr int BLACK_BACK_ROW = 0;
inline constexpr int BLACK_PAWN_ROW = 1;
inline constexpr int WHITE_PAWN_ROW = 6;
inline constexpr int WHITE_BACK_ROW = 7;

// The row of `side`'s pieces at the start, where the other side's pawns promote.
constexpr int backRow(Side side) {
    return side == White ? WHITE_BACK_ROW : BLACK_BACK_ROW;
}
// The row of `side`'s pawns at the start, from which they may advance two squares.
constexpr int pawnRow(Side side) {
    return side == White ? WHITE_PAWN_ROW : BLACK_PAWN_ROW;
}
// The row a pawn of `side` promotes on.
constexpr int promotionRow(Side side) {
    return backRow(side == White ? Black : White);
}
// The step of one row forward for a pawn of `side`.
constexpr int pawnForward(Side side) {
    return side == White ? -1 : +1;
}

// Square text: file letters a..h for columns 0..7, rank digits 8..1 for rows 0..7.
constexpr char fileLetter(int column) {
    return static_cast<char>('a' + column);
}
constexpr char rankDigit(int row) {
    return static_cast<char>('8' - row);
}
constexpr bool isFileLetter(char letter) {
    return letter >= 'a' && letter <= 'h';
}
constexpr bool isRankDigit(char digit) {
    return digit >= '1' && digit <= '8';
}
constexpr int columnOfFile(char letter) {
    return letter - 'a';
}
constexpr int rowOfRank(char digit) {
    return '8' - digit;
}

// "e4" for the square of e4.
inline std::string squareName(int square) {
    return {fileLetter(columnOf(square)), rankDigit(rowOf(square))};
}
// The index of a square's text, exactly two characters, lower-case file; none for anything
// else.
constexpr std::optional<int> parseSquare(std::string_view text) {
    if (text.size() != 2 || !isFileLetter(text[0]) || !isRankDigit(text[1])) {
        return std::nullopt;
    }
    return squareIndex(rowOfRank(text[1]), columnOfFile(text[0]));
}

// FEN's piece letters in piece-code order: Black's pieces in lower case, then White's in
// upper case. Move text and edit mode use the same letters.
inline constexpr std::string_view PIECE_LETTERS = "pnbrqkPNBRQK";
static_assert(PIECE_LETTERS.size() == Empty);

constexpr char pieceLetter(PieceCode piece) {
    return PIECE_LETTERS[static_cast<std::size_t>(piece)];
}
// The piece of a FEN letter; Empty for a letter that names none.
constexpr PieceCode pieceFromLetter(char letter) {
    const std::size_t code = PIECE_LETTERS.find(letter);
    return code == std::string_view::npos ? Empty : static_cast<PieceCode>(code);
}
// The kind (as a Black piece code) a piece letter names in either case; Empty for none.
constexpr PieceCode kindFromLetter(char letter) {
    const PieceCode piece = pieceFromLetter(letter);
    return piece == Empty ? Empty : kindOf(piece);
}

}  // namespace kestrow
