#include "model/game_state.h"

#include "model/attacks.h"

namespace kestrow {

GameState::GameState()
    : board(INITIAL_BOARD),
      sideToMove(White),
      squareControl{},
      enemyControl{},
      playerCheck(false),
      enemyCheck(false),
      losingState(false),
      halfMoveClock(0),
      castleWhiteQueenSide(true),
      castleBlackQueenSide(true),
      castleWhiteKingSide(true),
      castleBlackKingSide(true),
      enPassantValid(false),
      enPassantRow(0),
      enPassantCol(0) {
    // The counts depend on the side to move, so they come after it is set.
    updateControlAndCheckFlags(*this);
}

}  // namespace kestrow
