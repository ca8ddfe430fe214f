// The fast rules paths against the plain ones: control counts from attack-mode move lists,
// legality by making every candidate. Random games from positions full of pins, checks,
// castling, en passant and promotions visit many thousands of positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "front/move_text.h"
#include "model/attack_sets.h"
#include "model/fen.h"
#include "model/make_move.h"
#include "model/slider_tables.h"
#include "movegen/bit_count.h"
#include "movegen/legal_moves.h"
#include "perft_positions.h"
#include "reference_rules.h"
#include "test_positions.h"

namespace kestrow {
namespace {

// The perft positions, and two more.
std::vector<std::string> startingFens() {
    std::vector<std::string> fens;
    for (const PerftPosition& position : perftPositions()) {
        fens.push_back(position.fen);
    }
    // En passant that would expose the king along the rank.
    fens.push_back("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1");
    // Promotions with captures for both sides.
    fens.push_back("1r2k3/P1P5/8/8/8/8/p1p5/1R2K3 w - - 0 1");
    return fens;
}

std::string describe(const GameState& position) {
    std::string text;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        text += "pnbrqkPNBRQK."[position.board[square]];
        if (square % 8 == 7) {
            text += '/';
        }
    }
    return text + (position.sideToMove == White ? " w" : " b");
}

TEST(RulesDifferential, FastPathsAgreeWithPlainPathsOverRandomGames) {
    std::mt19937 random(20261220);
    int positions = 0;
    for (const std::string& fen : startingFens()) {
        const auto parsed = parseFen(fen);
        ASSERT_TRUE(std::holds_alternative<GameState>(parsed)) << fen;
        for (int game = 0; game < 40; ++game) {
            GameState position = std::get<GameState>(parsed);
            for (int ply = 0; ply < 120; ++ply) {
                ++positions;
                GameState plain = position;
                referenceControl(plain);
                ASSERT_EQ(plain.squareControl, position.squareControl) << describe(position);
                ASSERT_EQ(plain.enemyControl, position.enemyControl) << describe(position);

                const MoveList fast = legalMovesIgnoringClock(position);
                const MoveList reference = referenceLegalMoves(position);
                ASSERT_EQ(fast.size(), reference.size()) << describe(position);
                // Every copy lists the same moves: the portable one, and the one chosen here.
                const MoveList portable =
                    legalMovesIgnoringClockWith<bit_count::Portable>(position);
                ASSERT_TRUE(std::equal(fast.begin(), fast.end(), portable.begin(), portable.end()))
                    << describe(position);
                ASSERT_EQ(hasLegalMoveIgnoringClock(position), !reference.empty())
                    << describe(position);
                ASSERT_EQ(countLegalMoves(position), legalMoves(position).size())
                    << describe(position);
                ASSERT_EQ(countLegalMovesWith<bit_count::Portable>(position),
                          legalMoves(position).size())
                    << describe(position);
#if defined(KESTROW_SLIDER_TABLES)
                if (bit_count::processorExtracts()) {
                    ASSERT_EQ(countLegalMovesWith<bit_count::PextInstruction>(position),
                              legalMoves(position).size())
                        << describe(position);
                }
#endif
                // A position stored without its derived fields comes back whole.
                ASSERT_TRUE(test_support::identicalStates(
                    GameState(static_cast<const Position&>(position)), position))
                    << describe(position);
                for (std::size_t index = 0; index < fast.size(); ++index) {
                    ASSERT_EQ(fast[index], reference[index])
                        << describe(position) << " entry " << index << ": "
                        << formatMove(fast[index]) << " vs " << formatMove(reference[index]);
                }
                if (fast.empty()) {
                    break;
                }
                position = makeMove(position, fast[random() % fast.size()]);
            }
        }
    }
    EXPECT_GT(positions, 10000);
}

#if defined(KESTROW_SLIDER_TABLES)
// The tables give every slider on every square the reach its rays give, whatever stands
// around it: boards from nearly empty to nearly full.
TEST(RulesDifferential, TableReachEqualsTheReachAlongTheRays) {
    if (!bit_count::processorExtracts()) {
        GTEST_SKIP() << "this processor has no fast pext and pdep";
    }
    std::mt19937_64 random(20270102);
    for (int board = 0; board < 2000; ++board) {
        // An AND of one to four random words: each square taken with probability 1/2 to 1/16.
        SquareSet occupied = random();
        for (int more = board % 4; more > 0; --more) {
            occupied &= random();
        }
        for (int square = 0; square < BOARD_SQUARES; ++square) {
            ASSERT_EQ(slider_tables::rookReach(square, occupied), rookReach(square, occupied))
                << squareName(square) << " " << std::hex << occupied;
            ASSERT_EQ(slider_tables::bishopReach(square, occupied), bishopReach(square, occupied))
                << squareName(square) << " " << std::hex << occupied;
        }
    }
}
#endif

// Squares attacked many times over: sixteen White pieces (five queens, eight knights, two
// pawns and the king) on d4, and promoted pieces crowding both sides' counts.
TEST(RulesDifferential, CrowdedAttackCountsAgreeWithThePlainCount) {
    const struct {
        const char* fen;
        const char* square;
        int whiteCount;
    } cases[] = {
        {"3Q4/6Q1/2N1N3/1NK2N2/Q6Q/1NP1PN2/2N1N3/3Q3k b - - 0 1", "d4", 16},
        {"3Q4/6Q1/2N1N3/1NK2N2/Q6Q/1NP1PN2/2N1N3/3Q3k b - - 0 1", "e5", 3},
        {"qqq1k3/qqq5/qqq5/8/8/5QQQ/5QQQ/4K1QQ w - - 0 1", "g4", 3},
    };
    for (const auto& test : cases) {
        const auto parsed = parseFen(test.fen);
        ASSERT_TRUE(std::holds_alternative<GameState>(parsed)) << test.fen;
        const GameState& position = std::get<GameState>(parsed);
        GameState plain = position;
        referenceControl(plain);
        EXPECT_EQ(plain.squareControl, position.squareControl) << test.fen;
        EXPECT_EQ(plain.enemyControl, position.enemyControl) << test.fen;
        const int square = squareIndex('8' - test.square[1], test.square[0] - 'a');
        const ControlCounts& white =
            position.sideToMove == White ? position.squareControl : position.enemyControl;
        EXPECT_EQ(white[square], test.whiteCount) << test.fen << " " << test.square;
    }
}

}  // namespace
}  // namespace kestrow
