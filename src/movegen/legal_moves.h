// The legal move list in its fixed order, and what it tells about the end of a game.
#pragma once

#include <cstdint>

#include "model/attack_sets.h"
#include "model/game_state.h"
#include "model/move.h"
#include "movegen/bit_count.h"
#include "movegen/move_list.h"

namespace kestrow {

// Fifty moves of each side without a capture or a pawn move: the game is drawn and no move
// is generated any more.
inline constexpr int HALFMOVE_LIMIT = 100;

// The legal moves of the side to move: the pieces' moves from a8 to h1, then en passant,
// promotions and castling, without those that leave the mover's king attacked. Empty when
// the side to move is mated or stalemated, or when the halfmove clock has reached its limit.
// Only the board, the side to move, the rights and the clock are read: the derived fields
// of a GameState are not needed.
MoveList legalMoves(const Position& state);
// The same list with the halfmove clock left out: what the rules allow on the board.
MoveList legalMovesIgnoringClock(const Position& state);
// The same, counting squares and finding the sliders' reach with `Count`
// (movegen/bit_count.h): legalMovesIgnoringClock chooses the way for the processor it runs
// on, and the tests check the other copies with this.
template <typename Count>
MoveList legalMovesIgnoringClockWith(const Position& state);
template <>
MoveList legalMovesIgnoringClockWith<bit_count::Portable>(const Position& state);
// Whether that list has a move, found without building it: the test stops at the first.
bool hasLegalMoveIgnoringClock(const Position& state);
// The length of legalMoves, found without building the list.
std::uint64_t countLegalMoves(const Position& state);
// The same for a position whose piece sets are known: `sets` is pieceSets(state.board).
std::uint64_t countLegalMoves(const Position& state, const PieceSets& sets);
// The same, counting squares with `Count` (movegen/bit_count.h): countLegalMoves chooses the
// way for the processor it runs on, and the tests check the other copies with this.
template <typename Count>
std::uint64_t countLegalMovesWith(const Position& state);
template <>
std::uint64_t countLegalMovesWith<bit_count::Portable>(const Position& state);
#if defined(KESTROW_SLIDER_TABLES)
// Only where processorExtracts() says so.
template <>
MoveList legalMovesIgnoringClockWith<bit_count::PextInstruction>(const Position& state);
template <>
std::uint64_t countLegalMovesWith<bit_count::PextInstruction>(const Position& state);
#endif

// True when `move` equals an entry of legalMoves in all five fields.
bool isLegalMove(const Position& state, const Move& move);

// The side to move is in check and has no legal move, whatever the halfmove clock says:
// a mate on the fiftieth move is still a mate.
bool isLost(const GameState& position);

}  // namespace kestrow
