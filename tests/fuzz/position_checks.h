// What must hold of every position the engine accepts from outside and of every position a
// legal move leads to, checked against the rules worked out square by square. A check that
// fails prints what is wrong with the position's FEN and aborts, which the fuzzer reports as
// a crash with the input that led there.
#pragma once

#include <string_view>

#include "model/board.h"
#include "model/game_state.h"

namespace kestrow::fuzz {

// Prints `what` and the position, then aborts.
[[noreturn]] void fail(std::string_view what, const GameState& position);

inline void require(bool holds, std::string_view what, const GameState& position) {
    if (!holds) {
        fail(what, position);
    }
}

// Every field equal; the en-passant square only counts while it is valid.
bool samePosition(const GameState& left, const GameState& right);

// Why no game can have this board with `sideToMove` to move, as the FEN reader and the
// position editor must judge it; empty when a game can have it.
std::string_view boardFault(const Board& board, Side sideToMove);

// Why no game can reach this set of pieces although the FEN reader takes it: more pieces
// beyond a queen, two rooks, two bishops and two knights than a side has pawns missing. Empty
// when a game can reach it; the interface's positions must meet this too.
std::string_view pieceSetFault(const Board& board);

// The position is one a game can have, and its derived fields (control counts, check flags)
// are those of its board and side to move.
void checkPosition(const GameState& position);

// formatFen writes a FEN that parseFen reads back to the same position, and that position
// formats to the same FEN.
void checkFenRoundTrip(const GameState& position);

// The legal move list is the one the rules give, whatever the order; each move's text reads
// back to it; and each successor is a consistent position that moved the right pieces and
// kept the right castling rights, en-passant square and halfmove clock.
void checkMoves(const GameState& position);

// All three.
void checkEverything(const GameState& position);

}  // namespace kestrow::fuzz
