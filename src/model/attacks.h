// Attacks read straight from the board with square sets: the control counts and check
// flags that travel with every position.
#pragma once

#include "model/board.h"
#include "model/game_state.h"

namespace kestrow {

// Rebuilds squareControl, enemyControl, playerCheck and enemyCheck from the board and the
// side to move. A square's count is how many pieces of a side attack it: a pawn's two
// diagonal squares, a knight's or king's steps, a slider's empty squares and the first
// occupied one on each ray, never a square held by one of the side's own pieces. The side
// to move is in check when its king's square is counted for the other side; enemyCheck says
// the same of the other king, which in a successor means the move left its king attacked.
void updateControlAndCheckFlags(GameState& state);

// The squares holding `piece`.
SquareSet squaresOf(const Board& board, PieceCode piece);

}  // namespace kestrow
