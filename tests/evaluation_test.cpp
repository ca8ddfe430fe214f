#include "search/evaluation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/attacks.h"
#include "model/fen.h"
#include "model/make_move.h"
#include "movegen/bit_count.h"
#include "movegen/legal_moves.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::fromFen;
using test_support::KIWIPETE_FEN;
using test_support::square;

// A board without a single piece, its derived fields recomputed: nothing is attacked.
GameState emptyBoard(Side sideToMove) {
    GameState position;
    position.board.fill(Empty);
    position.sideToMove = sideToMove;
    position.castleWhiteQueenSide = position.castleWhiteKingSide = false;
    position.castleBlackQueenSide = position.castleBlackKingSide = false;
    updateControlAndCheckFlags(position);
    return position;
}

// The same position with the colours exchanged: the board turned upside down, White's
// pieces made Black's and back, the other side to move, the castling rights and the
// en passant square swapped with them.
std::string colourMirror(std::string_view fen) {
    std::vector<std::string> fields(1);
    for (const char letter : fen) {
        if (letter == ' ') {
            fields.emplace_back();
        } else {
            fields.back() += letter;
        }
    }
    std::vector<std::string> ranks(1);
    for (const char letter : fields[0]) {
        if (letter == '/') {
            ranks.emplace_back();
        } else {
            const auto byte = static_cast<unsigned char>(letter);
            ranks.back() +=
                static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte));
        }
    }
    std::string mirrored;
    for (auto rank = ranks.rbegin(); rank != ranks.rend(); ++rank) {
        mirrored += (mirrored.empty() ? "" : "/") + *rank;
    }
    mirrored += fields[1] == "w" ? " b " : " w ";
    std::string castling = fields[2];
    for (char& letter : castling) {
        const auto byte = static_cast<unsigned char>(letter);
        letter = static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte));
    }
    mirrored += castling == "-" ? "-" : castling;
    std::string enPassant = fields[3];
    if (enPassant != "-") {
        enPassant[1] = enPassant[1] == '3' ? '6' : '3';
    }
    mirrored += " " + enPassant;
    for (std::size_t field = 4; field < fields.size(); ++field) {
        mirrored += " " + fields[field];
    }
    return mirrored;
}

struct ScoreCase {
    const char* name;
    const char* fen;
    double expected;
};

// Material is Black's minus White's, turned to the side to move; the centre term counts the
// side to move's attacks weighted 0.7, 1.9 and 2.6 from the rim inwards.
const ScoreCase SCORE_CASES[] = {
    {"start position", "startpos", 21.8},
    {"after 1.e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 21.8},
    {"start without White's queen, White to move",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", -878.2},
    {"start without White's queen, Black to move",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - 0 1", 921.8},
    {"White mated (fool's mate)", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
     LOST_SCORE},
    {"Black mated (scholar's mate)",
     "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4", LOST_SCORE},
    {"Black mated three queens up", "4R2k/6pp/8/8/8/8/1qqq4/6K1 b - - 0 1", LOST_SCORE},
    // The kings cancel; each attacks one square of the 0.7 ring.
    {"kings in corners, White to move", "k7/8/8/8/8/8/8/7K w - - 0 1", 0.7},
    {"kings in corners, Black to move", "k7/8/8/8/8/8/8/7K b - - 0 1", 0.7},
    // Not a draw score: a queen down, and the king's attack on b7.
    {"Black stalemated", "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", -899.3},
    // A rook down, three 0.7 squares attacked, and 40 off for the check.
    {"White in check", "4k3/8/8/8/8/8/8/4K2r w - - 0 1", -537.9},
    {"Black in check", "4K3/8/8/8/8/8/8/4k2R b - - 0 1", -537.9},
};

TEST(Evaluation, ScoresFromTheSideToMovesView) {
    for (const ScoreCase& test : SCORE_CASES) {
        SCOPED_TRACE(test.name);
        EXPECT_DOUBLE_EQ(evaluate(fromFen(test.fen)).value(), test.expected);
    }
}

TEST(Evaluation, StalemateFixtureHasNoMovesAndNoCheck) {
    // The stalemate case above must really be one for its score to mean anything.
    const GameState position = fromFen("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(legalMoves(position).empty());
    EXPECT_FALSE(position.playerCheck);
}

TEST(Evaluation, EmptyBoardScoresZeroForEitherSide) {
    for (const Side side : {White, Black}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(evaluate(emptyBoard(side)).value(), 0.0);
    }
}

// Positions in which the side to move is in check and can still move, both colours.
const char* const CHECKED_POSITIONS[] = {
    "4k3/8/8/8/8/8/8/4K2r w - - 0 1",
    "4K3/8/8/8/8/8/8/4k2R b - - 0 1",
    "rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2",
    "rnb1kbnr/pppp1ppp/8/4p3/7q/5P2/PPPPPKPP/RNBQ1BNR w kq - 2 3",
};

TEST(Evaluation, CheckCostsTheSideToMoveFortyWhicheverColour) {
    for (const char* fen : CHECKED_POSITIONS) {
        SCOPED_TRACE(fen);
        const GameState checked = fromFen(fen);
        ASSERT_TRUE(checked.playerCheck);
        ASSERT_FALSE(legalMoves(checked).empty());
        GameState unchecked = checked;
        unchecked.playerCheck = false;
        EXPECT_DOUBLE_EQ(evaluate(checked).value(), evaluate(unchecked).value() - CHECK_SCORE);

        // An enemy king left in check earns 40, and is looked at before the own check.
        GameState enemyChecked = unchecked;
        enemyChecked.enemyCheck = true;
        EXPECT_DOUBLE_EQ(evaluate(enemyChecked).value(), evaluate(unchecked).value() + CHECK_SCORE);
        GameState bothChecked = checked;
        bothChecked.enemyCheck = true;
        EXPECT_DOUBLE_EQ(evaluate(bothChecked).value(), evaluate(unchecked).value() + CHECK_SCORE);
    }
}

const std::string_view MIRROR_POSITIONS[] = {
    test_support::START_FEN,
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    KIWIPETE_FEN,
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1",
    "8/4P2k/8/8/8/8/3p4/K7 w - - 0 1",
    "4R2k/6pp/8/8/8/8/1qqq4/6K1 b - - 0 1",
};

TEST(Evaluation, ColourMirroredPositionsScoreExactlyTheSame) {
    for (const std::string_view fen : MIRROR_POSITIONS) {
        const std::string mirrored = colourMirror(fen);
        SCOPED_TRACE(std::string(fen) + "  mirrored: " + mirrored);
        EXPECT_EQ(evaluate(fromFen(fen)).value(), evaluate(fromFen(mirrored)).value());
    }
}

TEST(Evaluation, OnlyTheSideToMovesAttacksOffTheRimCount) {
    const GameState start = fromFen("startpos");
    const double base = evaluate(start).value();
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            GameState enemyAttacks = start;
            enemyAttacks.enemyControl[squareIndex(row, column)] += 3;
            EXPECT_EQ(evaluate(enemyAttacks).value(), base);
            if (row == 0 || row == 7 || column == 0 || column == 7) {
                GameState rimAttacks = start;
                rimAttacks.squareControl[squareIndex(row, column)] += 3;
                EXPECT_EQ(evaluate(rimAttacks).value(), base);
            }
        }
    }
}

TEST(Evaluation, EachRingWeighsOneAttackByItsWeight) {
    const struct {
        const char* square;
        double weight;
    } cases[] = {
        {"b7", 0.7}, {"g2", 0.7}, {"b4", 0.7}, {"c6", 1.9}, {"f3", 1.9},
        {"c4", 1.9}, {"d5", 2.6}, {"e5", 2.6}, {"d4", 2.6}, {"e4", 2.6},
    };
    const GameState start = fromFen("startpos");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.square);
        GameState attacked = start;
        attacked.squareControl[square(test.square)] += 1;
        EXPECT_NEAR(evaluate(attacked).value() - evaluate(start).value(), test.weight, 1e-9);
    }
}

// Attack counts added to a position's own, square by square.
using Attacks = std::vector<std::pair<const char*, int>>;

GameState withAttacks(GameState position, const Attacks& attacks) {
    for (const auto& [name, count] : attacks) {
        position.squareControl[square(name)] =
            static_cast<std::int8_t>(position.squareControl[square(name)] + count);
    }
    return position;
}

TEST(Evaluation, EqualWeightedTotalsCompareEqual) {
    // 0.7 + 1.9 is not 2.6 in doubles, nor 19 times 0.7 the same as 7 times 1.9: summing
    // the weights as they come would let the order of the squares decide between moves.
    const struct {
        Attacks first;
        Attacks second;
    } cases[] = {
        {{{"b7", 1}, {"c6", 1}}, {{"d5", 1}}},
        {{{"b7", 1}, {"g7", 1}, {"c6", 1}}, {{"d5", 1}, {"b2", 1}}},
        {{{"b2", 19}}, {{"c3", 7}}},
        {{{"b7", 3}, {"f6", 1}, {"e4", 2}}, {{"c6", 1}, {"d5", 2}, {"g2", 3}}},
        {{{"b6", 1}, {"c3", 1}, {"b3", 1}, {"f3", 1}}, {{"d5", 1}, {"b7", 1}, {"c6", 1}}},
    };
    for (const GameState& base : {emptyBoard(White), emptyBoard(Black), fromFen("startpos")}) {
        for (const auto& test : cases) {
            const Score first = evaluate(withAttacks(base, test.first));
            const Score second = evaluate(withAttacks(base, test.second));
            EXPECT_FALSE(first < second) << first.value() << " < " << second.value();
            EXPECT_FALSE(second < first) << second.value() << " < " << first.value();
        }
    }
}

// A new node is scored from square sets, without the control tables: each score equals the
// evaluation of the complete successor, with either way of counting squares.
TEST(Evaluation, SuccessorScoresEqualTheCompleteSuccessorsScores) {
    int scored = 0;
    test_support::forEachRandomGamePosition(
        6, 80, [&](const GameState& position, const MoveList& moves) {
            const SuccessorEvaluation successors(position);
            const SuccessorEvaluation portable =
                SuccessorEvaluation::countingWith<bit_count::Portable>(position);
            for (const Move& move : moves) {
                const MoveEffect effect = moveEffect(position, move);
                const Position child = positionAfter(position, move, effect);
                const double expected = evaluate(makeMove(position, move)).value();
                ASSERT_EQ(successors.evaluate(child, effect).value(), expected)
                    << formatFen(position) << " " << formatMove(move);
                ASSERT_EQ(portable.evaluateWith<bit_count::Portable>(child, effect).value(),
                          expected)
                    << formatFen(position) << " " << formatMove(move);
                ++scored;
            }
        });
    EXPECT_GT(scored, 50000);
}

}  // namespace
}  // namespace kestrow
