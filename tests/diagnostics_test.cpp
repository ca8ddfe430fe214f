/*
 * Checks, character for character, the text that printPosition, printMove, the stream operator for
 * moves and pieceName produce. Calls that accept a stream write into a string stream; those bound
 * to standard output run under a CoutCapture, which must exist before the call. START_PRINT is
 * shared by the explicit-stream and default-stream tests, and MOVE_TEXTS pairs each move with its
 * two written forms.
 */
#include "support/diagnostics.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "model/move.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::fromFen;

// Collects what is written to standard output while it lives.
class CoutCapture {
  public:
    // rdbuf returns the buffer it replaces, kept here for the destructor. captured_ is declared
    // before saved_, so its buffer is already built when std::cout is pointed at it.
    CoutCapture() : saved_(std::cout.rdbuf(captured_.rdbuf())) {}
    // Runs before captured_ is destroyed, so std::cout is not left pointing at a dead buffer.
    ~CoutCapture() { std::cout.rdbuf(saved_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string text() const { return captured_.str(); }

  private:
    std::ostringstream captured_;
    std::streambuf* saved_;
};

TEST(PieceName, EveryCodeHasItsThreeCharacterName) {
    // Indexed by piece code, so the order must follow the codes.
    const char* const names[] = {"B-P", "B-K", "B-B", "B-R", "B-Q", "BKI", "W-P",
                                 "W-K", "W-B", "W-R", "W-Q", "WKI", "---"};
    for (PieceCode code = BlackPawn; code <= Empty; ++code) {
        EXPECT_EQ(pieceName(code), names[code]) << "code " << code;
    }
}

// Knights are B-K and W-K, kings BKI and WKI. Each rank line ends in a space; the line of file
// letters does not.
const std::string START_PRINT =
    "Current player: WHITE\n"
    "8 B-R B-K B-B B-Q BKI B-B B-K B-R \n"
    "7 B-P B-P B-P B-P B-P B-P B-P B-P \n"
    "6 --- --- --- --- --- --- --- --- \n"
    "5 --- --- --- --- --- --- --- --- \n"
    "4 --- --- --- --- --- --- --- --- \n"
    "3 --- --- --- --- --- --- --- --- \n"
    "2 W-P W-P W-P W-P W-P W-P W-P W-P \n"
    "1 W-R W-K W-B W-Q WKI W-B W-K W-R \n"
    "   a   b   c   d   e   f   g   h\n"
    "PlayerCheck: 0\n"
    "EnemyCheck: 0\n"
    "LosingState: 0\n";

TEST(PrintPosition, StartPositionPrintsThirteenLines) {
    std::ostringstream out;
    EXPECT_EQ(&printPosition(GameState(), out), &out);
    EXPECT_EQ(out.str(), START_PRINT);
}

TEST(PrintPosition, WritesToStandardOutputByDefault) {
    CoutCapture capture;
    EXPECT_EQ(&printPosition(GameState()), &std::cout);
    EXPECT_EQ(capture.text(), START_PRINT);
}

TEST(PrintPosition, ShowsBlackToMoveAndTheFlagsAsDigits) {
    // 1.e4 f5 2.Qh5+: Black to move and in check.
    GameState position = fromFen("rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2");
    position.enemyCheck = true;
    position.losingState = true;
    std::ostringstream out;
    printPosition(position, out);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Current player: BLACK\n");
    EXPECT_NE(text.find("\n5 --- --- --- --- --- B-P --- W-Q \n"), std::string::npos) << text;
    const std::string flags = "PlayerCheck: 1\nEnemyCheck: 1\nLosingState: 1\n";
    // Stops the test on a shorter text, for which the unsigned subtraction below would wrap
    // around.
    ASSERT_GE(text.size(), flags.size());
    EXPECT_EQ(text.substr(text.size() - flags.size()), flags);

    position.enemyCheck = false;
    std::ostringstream again;
    printPosition(position, again);
    EXPECT_NE(again.str().find("PlayerCheck: 1\nEnemyCheck: 0\nLosingState: 1\n"),
              std::string::npos);
}

// Move takes from row, from column, to row, to column and type. Row 0 is rank 8 and column 0 file
// a, so (6, 4) is e2, as 8 - 6 = 2. The printed form gives the file as its character code, 101 for
// e.
const struct {
    Move move;
    const char* streamed;
    const char* printed;
} MOVE_TEXTS[] = {
    {Move(6, 4, 4, 4, PawnDoublePush), "from: e2 to: e4 type: 7\n",
     "from: 2 101 to: 4 101 type: 7\n"},
    {Move(1, 4, 0, 4, PromoteQueen), "from: e7 to: e8 type: 6\n",
     "from: 7 101 to: 8 101 type: 6\n"},
    {Move(7, 0, 0, 7, Normal), "from: a1 to: h8 type: 0\n", "from: 1 97 to: 8 104 type: 0\n"},
    {Move(0, 4, 0, 2, CastleQueenSide), "from: e8 to: c8 type: 1\n",
     "from: 8 101 to: 8 99 type: 1\n"},
    {Move(3, 4, 2, 5, EnPassant), "from: e5 to: f6 type: 8\n", "from: 5 101 to: 6 102 type: 8\n"},
};

TEST(MoveOutput, StreamOperatorWritesSquaresAndTypeCode) {
    for (const auto& test : MOVE_TEXTS) {
        std::ostringstream out;
        EXPECT_EQ(&(out << test.move), &out);
        EXPECT_EQ(out.str(), test.streamed);
    }
}

TEST(MoveOutput, PrintMoveWritesFilesAsCharacterCodesToStandardOutput) {
    for (const auto& test : MOVE_TEXTS) {
        CoutCapture capture;
        EXPECT_EQ(&printMove(test.move), &std::cout);
        EXPECT_EQ(capture.text(), test.printed);
    }
}

}  // namespace
}  // namespace kestrow
