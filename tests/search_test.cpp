/*
 * Checks the search by growing a PositionTable from a root position and then reading the nodes,
 * scores and counters it leaves behind. A score is seen from the side to move, so a parent is
 * worth the negation of its lowest child, and most of the expectations rest on that. Where exact
 * ties or orders matter, the root is expanded first and its children's evaluations are overwritten
 * before a one-ply search reads them. The later tests compare the search's count with perft and
 * follow the report's lines back through the same table. The position given to the search is the
 * one its table was built on.
 */
#include "search/search.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "movegen/perft.h"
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
    // A position that the table does not hold gives null and is passed over without creating a
    // node.
    if (SearchNode* node = table.findNode(position)) {
        table.expand(*node);
    }
}

// White: king a1 and pawn a2; the only moves are a3, a4, Kb1 and Kb2.
constexpr std::string_view FOUR_MOVES_FEN = "k7/8/8/8/8/8/P7/K7 w - - 0 1";

// The node must have at least one child, since the first one seeds the minimum. The result is from
// the view of the side to move in the children, so callers negate it to compare it with the
// parent's score.
double lowestChildScore(const SearchNode& node) {
    double lowest = node.children.front().node->score.value();
    for (const ChildEntry& child : node.children) {
        lowest = child.node->score.value() < lowest ? child.node->score.value() : lowest;
    }
    return lowest;
}

// A new table already holds its root, scored and counted as one created node. Depth 0 therefore
// has nothing to add, and the root must not be expanded.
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

// The order of the children matters as well as their number: equal scores are settled by place in
// the list, so a reordered list could change the chosen move.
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
            EXPECT_TRUE(samePosition(child.node->position(), expected)) << "entry " << index;
            // Different moves from one position lead to different positions, so the root's entry
            // is the one reference to each child. That is also why the table below holds exactly
            // one new node per move.
            EXPECT_EQ(child.node->refCount, 1) << "entry " << index;
            EXPECT_EQ(child.node->score.value(), evaluate(expected).value()) << "entry " << index;
            EXPECT_TRUE(child.node->children.empty()) << "entry " << index;
        }
        EXPECT_EQ(node.score.value(), -lowestChildScore(node));
        EXPECT_EQ(table.nodesCreated(), 1 + moves.size());
        expectConsistentTable(table);
    }
}

// Mate, stalemate and the halfmove limit all end the game, so the root gets no children and keeps
// its static evaluation. In the limit cases pieces could still move, but a clock of 100 leaves the
// search no moves to expand.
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
        // The greater depth shows that plies left over at a finished position are not spent on
        // anything.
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
    // Here the rook on a1 checks the king on e1, which can still step up to the second rank. It is
    // the clock that ends the game, so being in check without children must not count as mate.
    EXPECT_NE(evaluate(fromFen(cases[4].fen)).value(), LOST_SCORE);
}

// The mated side is to move in the child, so the child is worth LOST_SCORE and the root its
// negation. At depth 2 the mated child has a ply left but no moves, so it must stay without
// children and still be chosen over siblings that were searched further.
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
            // bestChild is given the same depth as the search, so that it ranks the children by
            // the values that search used.
            const ChildEntry* best = bestChild(table.current(), depth);
            ASSERT_NE(best, nullptr);
            EXPECT_EQ(best->move, legalMove(root, test.mate));
            EXPECT_EQ(best->node->score.value(), LOST_SCORE);
            EXPECT_TRUE(best->node->children.empty());
            EXPECT_EQ(table.current().score.value(), -LOST_SCORE);
        }
    }
}

TEST(Search, ChoosesTheFirstOfTheLowestChildren) {
    // With 5, -3, -3, 7 the lowest value stands at indexes 1 and 2; the first is chosen and the
    // root becomes 3. The last case needs fractions to count: rounded to whole numbers all four
    // would be 2 and index 0 would win instead of 1.9 at index 2.
    const struct {
        std::array<double, 4> scores;
        std::size_t best;
    } cases[] = {
        {{5, -3, -3, 7}, 1},   {{2, 2, 2, 2}, 0},    {{1, -2, -2, 0}, 1},
        {{7, 5, 3, -1}, 3},    {{-4, 0, -4, -4}, 0}, {{0, 0, LOST_SCORE, LOST_SCORE}, 2},
        {{2.1, 2, 1.9, 2}, 2},
    };
    const GameState root = fromFen(FOUR_MOVES_FEN);
    // The score arrays have four entries that are matched to the moves by index, so the position
    // must give exactly four moves.
    ASSERT_EQ(legalMoves(root).size(), 4u);
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.scores[0] << ", " << test.scores[1] << ", "
                                        << test.scores[2] << ", " << test.scores[3]);
        PositionTable table(root);
        // The children have to exist before their evaluations can be replaced. The search then
        // finds the root expanded and uses the planted values, which the loop after it confirms
        // were not computed afresh.
        expandPosition(table, root);
        SearchNode& node = table.current();
        ASSERT_EQ(node.children.size(), 4u);
        for (std::size_t index = 0; index < 4; ++index) {
            node.children[index].node->evaluation = Score(test.scores[index]);
        }
        // One ply: the children are leaves, worth their evaluations as set.
        search(table, root, 1);
        for (std::size_t index = 0; index < 4; ++index) {
            EXPECT_EQ(node.children[index].node->evaluation.value(), test.scores[index]);
        }
        // Comparing addresses identifies the entry itself; comparing scores could not tell tied
        // children apart.
        EXPECT_EQ(bestChild(node, 1), &node.children[test.best]);
        EXPECT_EQ(node.score.value(), -test.scores[test.best]);
    }
}

// Callers have to test for null before they read a move, as a leaf or a finished game has nothing
// to choose from.
TEST(Search, NodeWithoutChildrenHasNoBestChild) {
    PositionTable table{GameState()};
    EXPECT_EQ(bestChild(table.current(), 1), nullptr);
}

TEST(Search, ExpandLeavesUnknownAndExpandedPositionsAlone) {
    const GameState root = GameState();
    PositionTable table(root);
    // The position after e2e4 is not in the table yet, because the root has not been expanded, so
    // this call must leave the single root node as it is.
    expandPosition(table, afterMoves(root, {"e2e4"}));
    EXPECT_EQ(table.nodesCreated(), 1u);
    EXPECT_TRUE(table.current().children.empty());

    expandPosition(table, root);
    ASSERT_EQ(table.current().children.size(), 20u);
    // The entries are copied so that the nodes seen after the second expansion can be compared
    // with those from the first.
    const std::vector<ChildEntry> first(table.current().children.begin(),
                                        table.current().children.end());
    expandPosition(table, root);
    EXPECT_EQ(table.nodesCreated(), 21u);
    ASSERT_EQ(table.current().children.size(), 20u);
    for (std::size_t index = 0; index < first.size(); ++index) {
        EXPECT_EQ(table.current().children[index].node, first[index].node);
        // A second expansion that linked the children again would raise this count to 2, even if
        // it reused the same nodes.
        EXPECT_EQ(first[index].node->refCount, 1);
    }
}

TEST(Search, SearchingAgainCreatesNothingAndRewritesTheSameScores) {
    const GameState root = GameState();
    PositionTable table(root);
    search(table, root, 2);
    const std::uint64_t created = table.nodesCreated();
    const std::uint64_t expanded = table.nodesExpanded();
    // Scores are keyed by node address, so the comparison below also notices a node that was
    // replaced by another one for the same position.
    std::unordered_map<const SearchNode*, double> scores;
    table.positions().forEachNode(
        [&scores](const SearchNode* node) { scores[node] = node->score.value(); });

    search(table, root, 2);
    EXPECT_EQ(table.nodesCreated(), created);
    EXPECT_EQ(table.nodesExpanded(), expanded);
    EXPECT_EQ(table.positions().size(), scores.size());
    std::size_t changed = 0;
    table.positions().forEachNode([&scores, &changed](const SearchNode* node) {
        // The count test comes first because indexing the map with an unknown node would insert a
        // zero score. Together with the equal sizes checked above, zero changes means the same
        // nodes with the same scores.
        changed += scores.count(node) == 1 && scores[node] == node->score.value() ? 0 : 1;
    });
    EXPECT_EQ(changed, 0u);
}

// The start position gives 20 first moves with 20 replies each, so the upper levels can be checked
// by exact numbers. Only the third ply has transpositions, and its nodes are therefore gathered in
// a set.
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
                // A leaf reached along several paths is inserted once, so the set's size counts
                // positions and not paths.
                leaves.insert(third.node);
            }
        }
        EXPECT_EQ(first.node->score.value(), -lowestChildScore(*first.node));
    }
    EXPECT_EQ(node.score.value(), -lowestChildScore(node));

    // The leaves keep their evaluations and are not expanded.
    std::size_t expandedLeaves = 0;
    // Mismatches are tallied over the thousands of leaves and checked once, which keeps a failure
    // to one message.
    std::size_t rescoredLeaves = 0;
    for (const SearchNode* leaf : leaves) {
        expandedLeaves += leaf->children.empty() ? 0 : 1;
        rescoredLeaves += leaf->score.value() == evaluate(leaf->position()).value() ? 0 : 1;
    }
    EXPECT_EQ(expandedLeaves, 0u);
    EXPECT_EQ(rescoredLeaves, 0u);
    // 8,902 paths of three plies lead to fewer positions: transpositions share a node.
    EXPECT_LT(leaves.size(), 8902u);
    // The levels can be added up because they share no position: after three plies Black has
    // already moved, so none of those positions can equal one from the first ply.
    EXPECT_EQ(table.positions().size(), 1 + 20 + 400 + leaves.size());
    EXPECT_EQ(table.nodesCreated(), table.positions().size());
    // The root, the 20 first-ply nodes and the 400 second-ply nodes make 421 expansions; the
    // leaves add none.
    EXPECT_EQ(table.nodesExpanded(), 1u + 20u + 400u);
    expectConsistentTable(table);
}

// ---------------------------------------------------------------------------------------
// The search's count and its report.

// The search is called once on every path of up to `depth` plies, however many of them
// lead to one position: perft(0) + ... + perft(depth).
TEST(SearchCount, IsTheSumOfThePerftCounts) {
    // From the start position at depth 3 the sum is 1 + 20 + 400 + 8,902 = 9,323, more than the
    // nodes created, because a shared node counts once for each path to it. The stalemate gives 1
    // at depth 3: the root is counted and has no moves below it.
    const struct {
        std::string_view fen;
        int depth;
    } cases[] = {
        {"startpos", 0},
        {"startpos", 1},
        {"startpos", 2},
        {"startpos", 3},
        {KIWIPETE_FEN, 2},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3},
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 3},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.fen << ", depth " << test.depth);
        const GameState root = fromFen(test.fen);
        std::uint64_t paths = 0;
        for (int plies = 0; plies <= test.depth; ++plies) {
            paths += perft(root, plies);
        }
        PositionTable table(root);
        EXPECT_EQ(search(table, root, test.depth), paths);
        // The same again in the table the first search grew.
        EXPECT_EQ(search(table, root, test.depth), paths);
    }
}

// The root's children with the scores of ChoosesTheFirstOfTheLowestChildren as their
// evaluations, searched one ply.
SearchReport reportWithChildScores(PositionTable& table, const std::array<double, 4>& scores,
                                   std::size_t lineCount, std::span<const Move> rootMoves = {}) {
    // The table must have been built on this same position. Otherwise the expansion finds no such
    // node, and the root read below is not the one whose four children are indexed.
    const GameState root = fromFen(FOUR_MOVES_FEN);
    expandPosition(table, root);
    SearchNode& node = table.current();
    for (std::size_t index = 0; index < 4; ++index) {
        node.children[index].node->evaluation = Score(scores[index]);
    }
    // An empty rootMoves puts no limit on the root, so all four moves are searched.
    return searchAndReport(table, root, 1, lineCount, rootMoves);
}

// The order of the lines: best score first, exact ties in move-list order, so that line 1
// is bestChild's move.
TEST(SearchReport, SortsByScoreWithTiesInMoveListOrder) {
    // Child scores are the opponent's, so the lowest child gives the best line. For -4, 0, -4, -4
    // the three tied children keep their list order 0, 2, 3 and index 1 comes last, with line
    // scores 4, 4, 4 and 0.
    const struct {
        std::array<double, 4> scores;
        std::array<std::size_t, 4> order;
    } cases[] = {
        {{5, -3, -3, 7}, {1, 2, 0, 3}},
        {{2, 2, 2, 2}, {0, 1, 2, 3}},
        {{7, 5, 3, -1}, {3, 2, 1, 0}},
        {{-4, 0, -4, -4}, {0, 2, 3, 1}},
        {{0, 0, LOST_SCORE, LOST_SCORE}, {2, 3, 0, 1}},
        {{2.1, 2, 1.9, 2}, {2, 1, 3, 0}},
    };
    const GameState root = fromFen(FOUR_MOVES_FEN);
    const MoveList moves = legalMoves(root);
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.scores[0] << ", " << test.scores[1] << ", "
                                        << test.scores[2] << ", " << test.scores[3]);
        PositionTable table(root);
        const SearchReport report = reportWithChildScores(table, test.scores, 4);
        ASSERT_EQ(report.lines.size(), 4u);
        for (std::size_t rank = 0; rank < 4; ++rank) {
            const std::size_t index = test.order[rank];
            const SearchLine& line = report.lines[rank];
            // After one ply a line has no replies, so its pv is just the root move.
            EXPECT_EQ(std::vector<Move>(line.pv.begin(), line.pv.end()),
                      std::vector<Move>{moves[index]})
                << "line " << rank;
            EXPECT_EQ(report.lines[rank].score.value(), -test.scores[index]) << "line " << rank;
        }
        EXPECT_EQ(report.lines.front().pv.front(), bestChild(table.current(), 1)->move);
        // The root and its four children make five.
        EXPECT_EQ(report.nodes, 5u);
        EXPECT_EQ(report.depth, 1);

        // A smaller line count must cut the list after sorting: the two lines kept are the best
        // two, not the first two moves. A table of its own keeps this search apart from the one
        // above.
        PositionTable fewer(root);
        const SearchReport two = reportWithChildScores(fewer, test.scores, 2);
        ASSERT_EQ(two.lines.size(), 2u);
        EXPECT_EQ(two.lines[0].pv, report.lines[0].pv);
        EXPECT_EQ(two.lines[1].pv, report.lines[1].pv);
    }
}

// Only the moves asked for are searched and reported, in the same order; the root and their
// subtrees are counted.
TEST(SearchReport, RootMovesLimitTheSearch) {
    const GameState root = fromFen(FOUR_MOVES_FEN);
    const MoveList moves = legalMoves(root);
    PositionTable table(root);
    // The moves are given in reverse list order to show that the report sorts by score. Their
    // children score 7 and 5, so the lines are worth -7 and -5 and moves[0] comes first. The
    // better children at -3 were not asked for and must not appear, although four lines are
    // allowed.
    const std::array<Move, 2> chosen = {moves[3], moves[0]};
    const SearchReport report = reportWithChildScores(table, {5, -3, -3, 7}, 4, chosen);
    ASSERT_EQ(report.lines.size(), 2u);
    EXPECT_EQ(report.lines[0].pv.front(), moves[0]);
    EXPECT_EQ(report.lines[1].pv.front(), moves[3]);
    EXPECT_EQ(report.nodes, 3u);

    const GameState start = GameState();
    PositionTable deeper(start);
    const Move e4 = legalMove(start, "e2e4");
    // The span refers to the local e4, which has to outlive the call.
    const SearchReport one = searchAndReport(deeper, start, 3, 1, std::span(&e4, 1));
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.lines[0].pv.front(), e4);
    const GameState afterE4 = afterMoves(start, {"e2e4"});
    // The root and e4 count one each, followed by 20 replies and 600 paths of two plies, 622 in
    // all. The other 19 root moves add nothing.
    EXPECT_EQ(one.nodes, 1 + 1 + perft(afterE4, 1) + perft(afterE4, 2));
}

// Each line's pv is the chain of best children below its move, one move per ply searched,
// or fewer where a position has no move.
TEST(SearchReport, PvFollowsTheBestChildrenAsDeepAsTheSearch) {
    // In the last position White has only h2h3 and h2h4, and Black can answer either with mate by
    // b3b2. At depth 3 its lines therefore stop after two plies, which exercises the short pv.
    for (const std::string_view fen : {std::string_view("startpos"), std::string_view(KIWIPETE_FEN),
                                       std::string_view("8/8/8/8/8/1q6/2k4P/K7 w - - 0 1")}) {
        for (const int depth : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << fen << ", depth " << depth);
            const GameState root = fromFen(fen);
            PositionTable table(root);
            // The limit of 256 is above the number of legal moves in these positions, so no line
            // is cut off and each root move can be checked.
            const SearchReport report = searchAndReport(table, root, depth, 256);
            ASSERT_EQ(report.lines.size(), legalMoves(root).size());
            EXPECT_EQ(report.lines.front().pv.front(), bestChild(table.current(), depth)->move);
            for (const SearchLine& line : report.lines) {
                const SearchNode* node = &table.current();
                for (std::size_t ply = 0; ply < line.pv.size(); ++ply) {
                    // Each step down the line leaves one ply less, and bestChild must be asked
                    // with that remainder to pick the child the search picked there.
                    const int left = depth - static_cast<int>(ply);
                    const ChildEntry* entry = ply == 0 ? nullptr : bestChild(*node, left);
                    if (ply == 0) {
                        for (const ChildEntry& child : node->children) {
                            // Lines after the first do not start with the best child, so the
                            // root's entry is looked up by its move.
                            entry = child.move == line.pv[0] ? &child : entry;
                        }
                        ASSERT_NE(entry, nullptr);
                        // One ply is spent on the root move, so the child is valued at depth - 1,
                        // and the sign turns because the other side is to move there.
                        EXPECT_EQ(line.score.value(), -valueAt(*entry->node, depth - 1).value());
                    }
                    ASSERT_NE(entry, nullptr);
                    EXPECT_EQ(entry->move, line.pv[ply]) << "ply " << ply;
                    node = entry->node;
                }
                const bool full = line.pv.size() == static_cast<std::size_t>(depth);
                // The walk has ended on the pv's last position, so a line shorter than the depth
                // is accepted only if no legal move follows.
                EXPECT_TRUE(full || (line.pv.size() < static_cast<std::size_t>(depth) &&
                                     legalMoves(node->position()).empty()));
            }
        }
    }
}

TEST(SearchReport, MateDistanceCountsThePlies) {
    // The distance depends on the score and the length of the pv, so any move will do as filler.
    const Move move{};
    // Plies turn into moves of the side the score belongs to. A win in 3 plies takes that side's
    // first and third, giving 2; a loss in 2 plies gives -1, and in 1 ply 0, as the opponent mates
    // before it has moved again. A huge score other than the mate score gives no distance.
    const struct {
        double score;
        std::size_t plies;
        std::optional<int> mate;
    } cases[] = {
        {-LOST_SCORE, 1, 1},
        {-LOST_SCORE, 3, 2},
        {-LOST_SCORE, 2, 1},
        {LOST_SCORE, 2, -1},
        {-LOST_SCORE, 3, 2},
        {LOST_SCORE, 1, 0},
        {999'999'999.0, 1, std::nullopt},
        {0, 3, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.score << ", " << test.plies << " plies");
        SearchLine line{Score(test.score), {}};
        for (std::size_t ply = 0; ply < test.plies; ++ply) {
            line.pv.push_back(move);
        }
        EXPECT_EQ(mateDistance(line), test.mate);
    }
}

// Black is stalemated, so there is no move to open a line with, and the count holds the root
// alone. Code that reads the first line of a report has to allow for an empty list.
TEST(SearchReport, NoLinesWithoutALegalMove) {
    const GameState root = fromFen("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1");
    PositionTable table(root);
    const SearchReport report = searchAndReport(table, root, 3, 4);
    EXPECT_TRUE(report.lines.empty());
    EXPECT_EQ(report.nodes, 1u);
}

}  // namespace
}  // namespace kestrow
