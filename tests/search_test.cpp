#include "search/search.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "search/evaluation.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::afterMoves;
using test_support::expectConsistentTable;
using test_support::fromFen;
using test_support::KIWIPETE_FEN;
using test_support::legalMove;

// The position's node, if the table holds one, gets its children.
void expandPosition(PositionTable& table, const GameState& position) {
    if (SearchNode* node = table.findNode(position)) {
        table.expand(*node);
    }
}

// White: king a1 and pawn a2; the only moves are a3, a4, Kb1 and Kb2.
constexpr std::string_view FOUR_MOVES_FEN = "k7/8/8/8/8/8/P7/K7 w - - 0 1";

double lowestChildScore(const SearchNode& node) {
    double lowest = node.children.front().node->score.value();
    for (const ChildEntry& child : node.children) {
        lowest = child.node->score.value() < lowest ? child.node->score.value() : lowest;
    }
    return lowest;
}

TEST(Search, DepthZeroChangesNothing) {
    const GameState root = GameState();
    PositionTable table(root);
    const double score = table.current().score.value();
    search(table, root, 0);
    EXPECT_TRUE(table.current().children.empty());
    EXPECT_EQ(table.current().score.value(), score);
    EXPECT_EQ(table.nodesCreated(), 1u);
    EXPECT_EQ(table.nodesExpanded(), 0u);
}

TEST(Search, DepthOneGivesOneEvaluatedChildPerLegalMoveInListOrder) {
    const std::string_view positions[] = {
        "startpos",
        KIWIPETE_FEN,
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",  // en passant
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",                        // promotions
        "rnb1kbnr/pppp1ppp/8/4p3/7q/5P2/PPPPPKPP/RNBQ1BNR w kq - 2 3",    // in check
    };
    for (const std::string_view fen : positions) {
        SCOPED_TRACE(fen);
        const GameState root = fromFen(fen);
        const MoveList moves = legalMoves(root);
        PositionTable table(root);
        search(table, root, 1);
        const SearchNode& node = table.current();
        ASSERT_EQ(node.children.size(), moves.size());
        for (std::size_t index = 0; index < moves.size(); ++index) {
            const ChildEntry& child = node.children[index];
            const GameState expected = makeMove(root, moves[index]);
            EXPECT_EQ(child.move, moves[index]) << "entry " << index;
            EXPECT_TRUE(samePosition(child.node->state, expected)) << "entry " << index;
            EXPECT_EQ(child.node->refCount, 1) << "entry " << index;
            EXPECT_EQ(child.node->score.value(), evaluate(expected).value()) << "entry " << index;
            EXPECT_TRUE(child.node->children.empty()) << "entry " << index;
        }
        EXPECT_EQ(node.score.value(), -lowestChildScore(node));
        EXPECT_EQ(table.nodesCreated(), 1 + moves.size());
        expectConsistentTable(table);
    }
}

TEST(Search, PositionWithoutMovesKeepsItsScore) {
    const struct {
        const char* name;
        const char* fen;
    } cases[] = {
        {"White mated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"},
        {"Black mated", "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4"},
        {"Black stalemated", "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1"},
        {"halfmove limit", "4k3/8/8/8/8/8/8/R3K3 w - - 100 80"},
        {"halfmove limit in check", "4k3/8/8/8/8/8/8/r3K3 w - - 100 80"},
    };
    for (const auto& test : cases) {
        for (const int depth : {1, 3}) {
            SCOPED_TRACE(testing::Message() << test.name << ", depth " << depth);
            const GameState root = fromFen(test.fen);
            PositionTable table(root);
            search(table, root, depth);
            EXPECT_TRUE(table.current().children.empty());
            EXPECT_EQ(table.current().score.value(), evaluate(root).value());
            EXPECT_EQ(table.nodesCreated(), 1u);
        }
    }
    // The mates themselves are lost, the others are not.
    EXPECT_EQ(evaluate(fromFen(cases[0].fen)).value(), LOST_SCORE);
    EXPECT_EQ(evaluate(fromFen(cases[1].fen)).value(), LOST_SCORE);
    EXPECT_NE(evaluate(fromFen(cases[4].fen)).value(), LOST_SCORE);
}

TEST(Search, MateInOneIsFound) {
    const struct {
        const char* fen;
        const char* mate;
    } cases[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8"},
    };
    for (const auto& test : cases) {
        for (const int depth : {1, 2}) {
            SCOPED_TRACE(testing::Message() << test.fen << ", depth " << depth);
            const GameState root = fromFen(test.fen);
            PositionTable table(root);
            search(table, root, depth);
            const ChildEntry* best = bestChild(table.current());
            ASSERT_NE(best, nullptr);
            EXPECT_EQ(best->move, legalMove(root, test.mate));
            EXPECT_EQ(best->node->score.value(), LOST_SCORE);
            EXPECT_TRUE(best->node->children.empty());
            EXPECT_EQ(table.current().score.value(), -LOST_SCORE);
        }
    }
}

TEST(Search, ChoosesTheFirstOfTheLowestChildren) {
    const struct {
        std::array<double, 4> scores;
        std::size_t best;
    } cases[] = {
        {{5, -3, -3, 7}, 1},
        {{2, 2, 2, 2}, 0},
        {{1, -2, -2, 0}, 1},
        {{7, 5, 3, -1}, 3},
        {{-4, 0, -4, -4}, 0},
        {{0, 0, LOST_SCORE, LOST_SCORE}, 2},
        {{0.2, 0.1000000000000001, 0.1, 0.3}, 2},
    };
    const GameState root = fromFen(FOUR_MOVES_FEN);
    ASSERT_EQ(legalMoves(root).size(), 4u);
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.scores[0] << ", " << test.scores[1] << ", "
                                        << test.scores[2] << ", " << test.scores[3]);
        PositionTable table(root);
        expandPosition(table, root);
        SearchNode& node = table.current();
        ASSERT_EQ(node.children.size(), 4u);
        for (std::size_t index = 0; index < 4; ++index) {
            node.children[index].node->score = Score(test.scores[index]);
        }
        // One ply: the children are leaves, so their scores stay as set.
        search(table, root, 1);
        for (std::size_t index = 0; index < 4; ++index) {
            EXPECT_EQ(node.children[index].node->score.value(), test.scores[index]);
        }
        EXPECT_EQ(bestChild(node), &node.children[test.best]);
        EXPECT_EQ(node.score.value(), -test.scores[test.best]);
    }
}

TEST(Search, NodeWithoutChildrenHasNoBestChild) {
    PositionTable table{GameState()};
    EXPECT_EQ(bestChild(table.current()), nullptr);
}

TEST(Search, ExpandLeavesUnknownAndExpandedPositionsAlone) {
    const GameState root = GameState();
    PositionTable table(root);
    expandPosition(table, afterMoves(root, {"e2e4"}));
    EXPECT_EQ(table.nodesCreated(), 1u);
    EXPECT_TRUE(table.current().children.empty());

    expandPosition(table, root);
    ASSERT_EQ(table.current().children.size(), 20u);
    const std::vector<ChildEntry> first(table.current().children.begin(),
                                        table.current().children.end());
    expandPosition(table, root);
    EXPECT_EQ(table.nodesCreated(), 21u);
    ASSERT_EQ(table.current().children.size(), 20u);
    for (std::size_t index = 0; index < first.size(); ++index) {
        EXPECT_EQ(table.current().children[index].node, first[index].node);
        EXPECT_EQ(first[index].node->refCount, 1);
    }
}

TEST(Search, SearchingAgainCreatesNothingAndRewritesTheSameScores) {
    const GameState root = GameState();
    PositionTable table(root);
    search(table, root, 2);
    const std::uint64_t created = table.nodesCreated();
    const std::uint64_t expanded = table.nodesExpanded();
    std::unordered_map<const SearchNode*, double> scores;
    table.positions().forEachNode(
        [&scores](const SearchNode* node) { scores[node] = node->score.value(); });

    search(table, root, 2);
    EXPECT_EQ(table.nodesCreated(), created);
    EXPECT_EQ(table.nodesExpanded(), expanded);
    EXPECT_EQ(table.positions().size(), scores.size());
    std::size_t changed = 0;
    table.positions().forEachNode([&scores, &changed](const SearchNode* node) {
        changed += scores.count(node) == 1 && scores[node] == node->score.value() ? 0 : 1;
    });
    EXPECT_EQ(changed, 0u);
}

TEST(Search, StartPositionThreePliesDeep) {
    const GameState root = GameState();
    PositionTable table(root);
    search(table, root, SEARCH_DEPTH);
    const SearchNode& node = table.current();
    const MoveList moves = legalMoves(root);
    ASSERT_EQ(node.children.size(), 20u);

    std::unordered_set<const SearchNode*> leaves;
    for (std::size_t index = 0; index < moves.size(); ++index) {
        const ChildEntry& first = node.children[index];
        EXPECT_EQ(first.move, moves[index]);
        ASSERT_EQ(first.node->children.size(), 20u) << "entry " << index;
        for (const ChildEntry& second : first.node->children) {
            // Every second-ply node is expanded, and scores the negation of its lowest child.
            ASSERT_FALSE(second.node->children.empty());
            EXPECT_EQ(second.node->score.value(), -lowestChildScore(*second.node));
            for (const ChildEntry& third : second.node->children) {
                leaves.insert(third.node);
            }
        }
        EXPECT_EQ(first.node->score.value(), -lowestChildScore(*first.node));
    }
    EXPECT_EQ(node.score.value(), -lowestChildScore(node));

    // The leaves keep their evaluations and are not expanded.
    std::size_t expandedLeaves = 0;
    std::size_t rescoredLeaves = 0;
    for (const SearchNode* leaf : leaves) {
        expandedLeaves += leaf->children.empty() ? 0 : 1;
        rescoredLeaves += leaf->score.value() == evaluate(leaf->state).value() ? 0 : 1;
    }
    EXPECT_EQ(expandedLeaves, 0u);
    EXPECT_EQ(rescoredLeaves, 0u);
    // 8,902 paths of three plies lead to fewer positions: transpositions share a node.
    EXPECT_LT(leaves.size(), 8902u);
    EXPECT_EQ(table.positions().size(), 1 + 20 + 400 + leaves.size());
    EXPECT_EQ(table.nodesCreated(), table.positions().size());
    EXPECT_EQ(table.nodesExpanded(), 1u + 20u + 400u);
    expectConsistentTable(table);
}

}  // namespace
}  // namespace kestrow
