#include "model/game_state.h"

#include "model/attacks.h"

namespace kestrow {

GameState::GameState()
    : Position{INITIAL_BOARD, White, 0, true, true, true, true, false, 0, 0},
      squareControl{},
      enemyControl{},
      playerCheck(false),
      enemyCheck(false),
      losingState(false) {
    // The counts depend on the side to move, so they come after it is set.
    updateControlAndCheckFlags(*this);
}

GameState::GameState(const Position& position)
    : Position(position), playerCheck(false), enemyCheck(false), losingState(false) {
    updateControlAndCheckFlags(*this);
}

}  // namespace kestrow
