// Pseudo-legal moves of each piece and the special moves, in their fixed order, found square
// by square on the board: the plain generators that the reference rules (reference_rules.h)
// build on, against which the engine's legal move list is tested.
//
// The order binds: a typed move matches the first legal entry with its squares, the search
// creates children in list order, and ties go to the earliest move. Every generator appends
// to the list it is given and never reorders what is already there.
#pragma once

#include "model/game_state.h"
#include "movegen/move_list.h"

namespace kestrow {

// Which rule set the pawns follow. Moves: the moves a pawn may make, a pawn about to promote
// left to the promotion generator. Attacks: the squares a pawn attacks as well, its
// diagonal steps onto empty squares included, and a pawn before its last row treated like
// any other. The other pieces move and attack alike.
enum class MoveRules { Moves, Attacks };

// Appends the moves of the piece on (row, column) if it belongs to `side`, by its kind.
void pieceMoves(const GameState& state, int row, int column, Side side, MoveRules rules,
                MoveList& moves);
// Appends the moves of every piece of `side`, square by square from a8 to h1.
void allPieceMoves(const GameState& state, Side side, MoveRules rules, MoveList& moves);

// The five piece generators move a piece of `side` from (row, column) without looking at
// the code on that square.
void knightMoves(const GameState& state, int row, int column, Side side, MoveList& moves);
void kingMoves(const GameState& state, int row, int column, Side side, MoveList& moves);
void rookMoves(const GameState& state, int row, int column, Side side, MoveList& moves);
void bishopMoves(const GameState& state, int row, int column, Side side, MoveList& moves);
// Diagonals first, then lines.
void queenMoves(const GameState& state, int row, int column, Side side, MoveList& moves);

// Moves of the pawn on (row, column) under `rules`; its colour comes from its code.
void pawnMoves(const GameState& state, int row, int column, MoveRules rules, MoveList& moves);

void enPassantMoves(const GameState& state, MoveList& moves);
void promotionMoves(const GameState& state, MoveList& moves);
void castlingMoves(const GameState& state, MoveList& moves);
// En passant, then promotions, then castling.
void specialMoves(const GameState& state, MoveList& moves);

}  // namespace kestrow
