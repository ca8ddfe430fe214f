// Control counts, the legal move list and the validation of one move.
#pragma once

#include "model/game_state.h"
#include "movegen/move_list.h"

namespace kestrow {

// Fifty moves of each side without a capture or a pawn move: the game is drawn and no move
// is generated any more.
inline constexpr int HALFMOVE_LIMIT = 100;

// updateControl followed by updateCheckFlags, in one pass: the king squares come from the
// scan that counts the attacks.
void updateControlAndCheckFlags(GameState& state);

// Appends the moves of the piece on (row, column) if it belongs to `side`.
void pieceMoves(const GameState& state, int row, int column, Side side, bool attackMode,
                MoveList& moves);
// Appends the moves of every piece of `side`, square by square from a8 to h1.
void allPieceMoves(const GameState& state, Side side, bool attackMode, MoveList& moves);

// The legal moves of the side to move: the pieces' moves from a8 to h1, then en passant,
// promotions and castling, without those that leave the mover's king attacked. Empty when
// the side to move is mated or stalemated, or when the halfmove clock has reached its limit.
MoveList legalMoves(const GameState& state);
// The same list with the halfmove clock left out: what the rules allow on the board.
MoveList legalMovesIgnoringClock(const GameState& state);
// Whether that list has a move, found without building it: the test stops at the first.
bool hasLegalMoveIgnoringClock(const GameState& state);

// True when `move` equals an entry of legalMoves in all five fields.
bool isLegalMove(const GameState& state, const Move& move);

}  // namespace kestrow
