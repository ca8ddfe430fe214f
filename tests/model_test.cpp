/*
 * Checks that a default GameState has Black's king on index 4.
 */
#include <gtest/gtest.h>

#include "model/game_state.h"

namespace kestrow {
TEST(Placeholder, StartingBoard) {
    EXPECT_EQ(GameState().board[4], BlackKing);
}
}  // namespace kestrow
