// Positions given instead of played to, held to what a game of chess can reach: a board put
// together square by square, a side to move changed, a FEN.
#pragma once

#include <optional>
#include <string_view>

#include "model/game_state.h"

namespace kestrow {

// Whether a game can bring both sides' pieces together: per side at most 16 pieces and 8
// pawns, no pawn on the first or last rank, and no more pieces beyond the first queen, the
// first two rooks, bishops and knights than pawns have gone to promote them.
bool isReachablePieceSet(const Board& board);

// The position of a board with `sideToMove` to move: castling rights for every king and rook
// still at home, no en passant, a halfmove clock of 0. None when no game can have it: not
// one king a side, a piece set no game can reach, the side not to move in check.
std::optional<GameState> positionFromBoard(const Board& board, Side sideToMove);

// The board of `position` with `sideToMove` to move, its castling rights kept, no en passant
// and a halfmove clock of 0; none when the side then not to move is in check.
std::optional<GameState> withSideToMove(const GameState& position, Side sideToMove);

// The position of a FEN, with its own castling, en passant and clock fields, under the same
// conditions; none for a text that is no FEN. The one way a position comes in from the
// interface: edit mode and the colour commands go through it too.
std::optional<GameState> positionFromFen(std::string_view fen);

}  // namespace kestrow
