// Positions given by the interface instead of played to: a board set up piece by piece
// ("edit") or a FEN ("setboard").
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "front/engine_context.h"
#include "model/game_state.h"

namespace kestrow {

// One line of edit mode: "#" clears the board, "c" changes the colour of the pieces placed
// next, a piece letter and a square ("Pa4", "ke8") puts a piece there, "x" and a square
// empties it. False, and nothing changed, for any other line ("." included).
bool editBoard(PositionEdit& edit, std::string_view line);

// Whether a game can bring both sides' pieces together: per side at most 16 pieces and 8
// pawns, no pawn on the first or last rank, and no more pieces beyond the first queen, the
// first two rooks, bishops and knights than pawns have gone to promote them.
bool isReachablePieceSet(const Board& board);

// A line of edit mode that names pieces in hand: a piece letter and two characters that are
// no square ("P_8", "Pj1").
bool isHoldingsLine(std::string_view line);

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
