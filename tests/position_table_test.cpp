#include "search/position_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/move_text.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "search/evaluation.h"
#include "search/search.h"
#include "test_allocation.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::afterMoves;
using test_support::expectConsistentTable;
using test_support::fromFen;
using test_support::legalMove;

// Searches `position`, the table's current one, on the table and on a fresh table: the table
// is left consistent and both choose the same move with the same score. The move chosen.
Move searchAsOnAFreshTable(PositionTable& table, const GameState& position) {
    search(table, position, SEARCH_DEPTH);
    expectConsistentTable(table);
    PositionTable fresh(position);
    search(fresh, position, SEARCH_DEPTH);
    const ChildEntry* best = bestChild(table.current(), SEARCH_DEPTH);
    const ChildEntry* freshBest = bestChild(fresh.current(), SEARCH_DEPTH);
    if (best == nullptr || freshBest == nullptr) {
        ADD_FAILURE() << "no move to choose";
        return Move{};
    }
    EXPECT_EQ(best->move, freshBest->move);
    EXPECT_EQ(table.current().score.value(), fresh.current().score.value());
    return best->move;
}

// Plays the moves through the table, as the front end does, and returns the position that
// the table hands back for the last one.
GameState playThrough(PositionTable& table, std::initializer_list<std::string_view> moves) {
    GameState position = table.current().position();
    for (const std::string_view text : moves) {
        position = table.applyMove(legalMove(table.current().position(), text)).position();
    }
    return position;
}

TEST(PositionHash, OpeningPositionsHashToTheirKnownValues) {
    const struct {
        std::initializer_list<std::string_view> moves;
        std::uint32_t hash;
    } cases[] = {
        {{}, 0xE800026Au},
        {{"e2e4"}, 0x6880026Au},
        // Only a Black pawn moved to an empty square: its code is a multiple of 4.
        {{"e2e4", "e7e5"}, 0x6880026Au},
        {{"e2e4", "e7e5", "g1f3"}, 0x68C00269u},
    };
    for (const auto& test : cases) {
        const GameState position = afterMoves(GameState(), test.moves);
        EXPECT_EQ(positionHash(position), test.hash) << std::hex << positionHash(position);
    }
}

// The hash as its definition reads: per 2x2 block, the sum of code times prime, modulo 4.
std::uint32_t plainHash(const GameState& position) {
    std::uint32_t hash = 0;
    for (int blockRow = 0; blockRow < 4; ++blockRow) {
        for (int blockColumn = 0; blockColumn < 4; ++blockColumn) {
            std::uint32_t sum = 0;
            for (int row = 2 * blockRow; row < 2 * blockRow + 2; ++row) {
                for (int column = 2 * blockColumn; column < 2 * blockColumn + 2; ++column) {
                    const int square = squareIndex(row, column);
                    sum +=
                        static_cast<std::uint32_t>(position.board[square]) * SQUARE_PRIMES[square];
                }
            }
            hash |= (sum % 4) << ((8 * blockRow + 2 * blockColumn + 2) % 32);
        }
    }
    return hash;
}

TEST(PositionHash, AgreesWithItsDefinitionOnEveryPositionTwoPliesDeep) {
    // Middlegame positions with every kind of piece on most squares, and every position two
    // plies below them: captures, promotions and castling change the board in every way.
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                            "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"}) {
        const GameState root = fromFen(fen);
        ASSERT_EQ(positionHash(root), plainHash(root)) << fen;
        for (const Move& first : legalMoves(root)) {
            const GameState child = makeMove(root, first);
            ASSERT_EQ(positionHash(child), plainHash(child)) << fen;
            for (const Move& second : legalMoves(child)) {
                const GameState grandchild = makeMove(child, second);
                ASSERT_EQ(positionHash(grandchild), plainHash(grandchild)) << fen;
            }
        }
    }
}

TEST(PositionTable, SameBoardWithOtherSideToMoveIsAnotherNodeWithTheSameHash) {
    const GameState whiteToMove = GameState();
    const GameState blackToMove =
        fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(positionHash(whiteToMove), positionHash(blackToMove));
    EXPECT_FALSE(samePosition(whiteToMove, blackToMove));

    PositionTable table(whiteToMove);
    SearchNode& other = table.nodeFor(blackToMove);
    EXPECT_NE(&other, &table.current());
    EXPECT_EQ(other.position().sideToMove, Black);
    EXPECT_EQ(table.positions().size(), 2u);
}

TEST(PositionTable, IdentityCoversBoardSideCastlingEnPassantAndClock) {
    // After 1.e4: en passant data set, so a change of its square counts.
    const GameState base = afterMoves(GameState(), {"e2e4"});
    ASSERT_TRUE(base.enPassantValid);
    const struct {
        const char* name;
        std::function<void(GameState&)> change;
        bool same;
    } cases[] = {
        {"board", [](GameState& s) { s.board[squareIndex(0, 0)] = Empty; }, false},
        {"side to move", [](GameState& s) { s.sideToMove = White; }, false},
        {"White queen side", [](GameState& s) { s.castleWhiteQueenSide = false; }, false},
        {"Black queen side", [](GameState& s) { s.castleBlackQueenSide = false; }, false},
        {"White king side", [](GameState& s) { s.castleWhiteKingSide = false; }, false},
        {"Black king side", [](GameState& s) { s.castleBlackKingSide = false; }, false},
        {"en passant valid", [](GameState& s) { s.enPassantValid = false; }, false},
        {"en passant row", [](GameState& s) { s.enPassantRow = 3; }, false},
        {"en passant column", [](GameState& s) { s.enPassantCol = 3; }, false},
        {"halfmove clock", [](GameState& s) { s.halfMoveClock = 1; }, false},
        // Derived or unused fields are no part of a position's identity.
        {"attack counts", [](GameState& s) { s.squareControl.fill(7); }, true},
        {"check flags", [](GameState& s) { s.playerCheck = s.enemyCheck = true; }, true},
        {"losing state", [](GameState& s) { s.losingState = true; }, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GameState changed = base;
        test.change(changed);
        EXPECT_EQ(samePosition(base, changed), test.same);
        EXPECT_EQ(samePosition(changed, base), test.same);
        PositionTable table(base);
        EXPECT_EQ(&table.nodeFor(changed) == &table.current(), test.same);
    }

    // Without en passant, what its fields hold does not matter.
    GameState quiet = afterMoves(GameState(), {"g1f3"});
    ASSERT_FALSE(quiet.enPassantValid);
    GameState stale = quiet;
    stale.enPassantRow = 4;
    stale.enPassantCol = 6;
    EXPECT_TRUE(samePosition(quiet, stale));
    PositionTable table(quiet);
    EXPECT_EQ(table.findNode(stale), &table.current());
}

TEST(PositionTable, NewTableHoldsOnlyItsEvaluatedRoot) {
    const GameState root = GameState();
    PositionTable table(root);
    EXPECT_EQ(table.positions().size(), 1u);
    EXPECT_EQ(table.nodesCreated(), 1u);
    const SearchNode& node = table.current();
    EXPECT_TRUE(samePosition(node.position(), root));
    EXPECT_EQ(node.refCount, 1);
    EXPECT_EQ(node.score.value(), evaluate(root).value());
    EXPECT_TRUE(node.children.empty());
    EXPECT_EQ(table.findNode(root), &node);
}

TEST(PositionTable, NodeForCreatesOnceAndThenReturnsTheSameNode) {
    PositionTable table{GameState()};
    const GameState afterE4 = afterMoves(GameState(), {"e2e4"});
    EXPECT_EQ(table.findNode(afterE4), nullptr);
    EXPECT_EQ(table.nodesCreated(), 1u) << "findNode must not create";

    SearchNode& first = table.nodeFor(afterE4);
    EXPECT_EQ(table.nodesCreated(), 2u);
    EXPECT_EQ(first.refCount, 0);
    EXPECT_EQ(first.score.value(), evaluate(afterE4).value());
    EXPECT_TRUE(first.children.empty());

    first.score = Score(12.5);  // a backed-up score, as a search would leave it
    SearchNode& second = table.nodeFor(afterE4);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.score.value(), 12.5) << "an existing node is not evaluated again";
    EXPECT_EQ(table.nodesCreated(), 2u);
    EXPECT_EQ(table.positions().size(), 2u);
    EXPECT_EQ(table.findNode(afterE4), &first);
}

TEST(PositionTable, ApplyingAnUnsearchedMoveCreatesTheNodeAndFreesTheOldOne) {
    PositionTable table{GameState()};
    GameState expected = GameState();
    for (const std::string_view text : {"e2e4", "e7e5", "g1f3"}) {
        SCOPED_TRACE(text);
        const GameState before = table.current().position();
        const Move move = legalMove(before, text);
        expected = makeMove(expected, move);
        SearchNode& next = table.applyMove(move);
        EXPECT_EQ(&next, &table.current());
        EXPECT_TRUE(test_support::identicalStates(next.position(), expected));
        EXPECT_EQ(next.refCount, 1);
        EXPECT_EQ(next.score.value(), evaluate(expected).value());
        EXPECT_EQ(table.findNode(before), nullptr);
        EXPECT_EQ(table.positions().size(), 1u);
        expectConsistentTable(table);
    }
    EXPECT_EQ(table.nodesCreated(), 4u);
}

TEST(PositionTable, PlayedMoveKeepsItsSearchedSubtreeAndFreesTheRest) {
    const GameState root = GameState();
    PositionTable table(root);
    search(table, root, SEARCH_DEPTH);
    expectConsistentTable(table);
    SearchNode& rootNode = table.current();
    const ChildEntry* best = bestChild(rootNode, SEARCH_DEPTH);
    ASSERT_NE(best, nullptr);
    SearchNode* played = best->node;

    std::vector<GameState> alternatives;
    for (const ChildEntry& child : rootNode.children) {
        if (child.node != played) {
            alternatives.push_back(child.node->position());
        }
    }
    ASSERT_EQ(alternatives.size(), 19u);
    struct Kept {
        GameState state;
        double score;
    };
    std::vector<Kept> kept;
    for (const ChildEntry& child : played->children) {
        kept.push_back({child.node->position(), child.node->score.value()});
        for (const ChildEntry& grandchild : child.node->children) {
            kept.push_back({grandchild.node->position(), grandchild.node->score.value()});
        }
    }
    ASSERT_FALSE(kept.empty());

    SearchNode& next = table.applyMove(best->move);
    EXPECT_EQ(&next, played);
    EXPECT_EQ(&table.current(), played);
    EXPECT_EQ(played->refCount, 1);
    EXPECT_EQ(table.findNode(root), nullptr);
    for (const GameState& state : alternatives) {
        EXPECT_EQ(table.findNode(state), nullptr);
    }
    std::size_t missing = 0;
    std::size_t rescored = 0;
    for (const Kept& node : kept) {
        const SearchNode* found = table.findNode(node.state);
        missing += found == nullptr ? 1 : 0;
        rescored += found != nullptr && found->score.value() != node.score ? 1 : 0;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(rescored, 0u);
    // Nothing else is left: every node is reachable from the new current one.
    expectConsistentTable(table);
}

// Every line of a report as the protocols print it: score, then the moves.
std::vector<std::string> reportLines(const SearchReport& report) {
    std::vector<std::string> lines{"nodes " + std::to_string(report.nodes)};
    for (const SearchLine& line : report.lines) {
        std::string text = std::to_string(line.score.value());
        for (const Move& move : line.pv) {
            text.append(" ").append(formatMove(move));
        }
        lines.push_back(text);
    }
    return lines;
}

// What a table holds from earlier searches never changes an answer: a search of every root
// move at each depth, after searches at other depths of the same position, of positions
// before it or of a line the game then left, reports what it reports on a fresh table.
TEST(PositionTable, EverySearchAnswersAsOnAFreshTable) {
    // Steps: "search N" searches the current position N plies deep, anything else is a move.
    const struct {
        const char* name;
        std::vector<std::string_view> steps;
    } cases[] = {
        {"depth 3, then 2 and 1", {"e2e4", "e7e5", "search 3", "search 2", "search 1"}},
        {"depth 2, then 3", {"e2e4", "e7e5", "search 2", "search 3"}},
        {"depth 3, a move, then 1", {"e2e4", "search 3", "e7e5", "search 1"}},
        {"depth 3, two moves, then 2", {"search 3", "g1f3", "g8f6", "search 2"}},
        {"each position at 3 then 2", {"search 3", "search 2", "d2d4", "search 3", "search 2"}},
        {"a hint, then another move", {"e2e4", "search 3", "c7c5", "search 3", "g1f3", "search 1"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PositionTable table{GameState()};
        for (const std::string_view step : test.steps) {
            const GameState position = GameState(table.current().position());
            if (!step.starts_with("search ")) {
                table.applyMove(legalMove(position, step));
                expectConsistentTable(table);
                continue;
            }
            SCOPED_TRACE(step);
            const int depth = step.back() - '0';
            PositionTable fresh(position);
            EXPECT_EQ(reportLines(searchAndReport(table, position, depth, MOVE_LIST_CAPACITY)),
                      reportLines(searchAndReport(fresh, position, depth, MOVE_LIST_CAPACITY)));
            expectConsistentTable(table);
        }
    }
}

TEST(PositionTable, TranspositionSurvivesTheReleaseOfOneParent) {
    const GameState root = GameState();
    PositionTable table(root);
    search(table, root, SEARCH_DEPTH);
    const GameState viaKingKnight = afterMoves(root, {"g1f3", "g8f6", "b1c3"});
    const GameState viaQueenKnight = afterMoves(root, {"b1c3", "g8f6", "g1f3"});
    SearchNode* shared = table.findNode(viaKingKnight);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(table.findNode(viaQueenKnight), shared);
    EXPECT_EQ(shared->refCount, 2);

    // 1.Nf3: the 1.Nc3 branch goes, and with it one of the two links.
    playThrough(table, {"g1f3"});
    EXPECT_EQ(table.findNode(afterMoves(root, {"b1c3", "g8f6"})), nullptr);
    ASSERT_EQ(table.findNode(viaKingKnight), shared);
    EXPECT_EQ(shared->refCount, 1);
    expectConsistentTable(table);

    playThrough(table, {"g8f6"});
    ASSERT_EQ(table.findNode(viaKingKnight), shared);
    EXPECT_EQ(shared->refCount, 1);

    // 2.e4 instead of 2.Nc3: the last parent goes, and the node with it.
    playThrough(table, {"e2e4"});
    EXPECT_EQ(table.findNode(viaKingKnight), nullptr);
    expectConsistentTable(table);
}

TEST(PositionTable, RookThatLeftAndCameBackDoesNotInheritCastling) {
    // After 1.Nf3 a6 the search meets 2.Ng1 a5 3.Nf3 before 2.Rg1 a5 3.Rh1: the same board,
    // but only the first keeps White's king-side castling.
    const GameState root = afterMoves(GameState(), {"g1f3", "a7a6"});
    PositionTable table(root);
    search(table, root, SEARCH_DEPTH);
    const GameState knightPath = afterMoves(root, {"f3g1", "a6a5", "g1f3"});
    ASSERT_TRUE(knightPath.castleWhiteKingSide);
    ASSERT_NE(table.findNode(knightPath), nullptr) << "the search should have met it";

    const GameState rookPath = playThrough(table, {"h1g1", "a6a5", "g1h1"});
    EXPECT_EQ(rookPath.board, knightPath.board);
    EXPECT_FALSE(rookPath.castleWhiteKingSide);
    EXPECT_TRUE(rookPath.castleWhiteQueenSide);
    expectConsistentTable(table);

    // Clear f1 and g1: castling would now be on the board if the right were still there.
    const GameState later = playThrough(table, {"h7h6", "e2e3", "h6h5", "f1e2", "h5h4"});
    EXPECT_FALSE(later.castleWhiteKingSide);
    const Move castle(7, 4, 7, 6, CastleKingSide);
    EXPECT_FALSE(isLegalMove(later, castle));
    GameState withRight = later;
    withRight.castleWhiteKingSide = true;
    EXPECT_TRUE(isLegalMove(withRight, castle)) << "the continuation does not test castling";
}

TEST(PositionTable, DoublePushKeepsEnPassantAfterTransposedMoveOrder) {
    // After 1.Nc3 d5 2.Nb1 d4 the search meets 3.e4 a6 4.Nf3 before 3.Nf3 a6 4.e4: the same
    // board, but only the second has just seen a double push.
    const GameState root = afterMoves(GameState(), {"b1c3", "d7d5", "c3b1", "d5d4"});
    PositionTable table(root);
    search(table, root, SEARCH_DEPTH);
    const GameState pushFirst = afterMoves(root, {"e2e4", "a7a6", "g1f3"});
    ASSERT_FALSE(pushFirst.enPassantValid);
    ASSERT_NE(table.findNode(pushFirst), nullptr) << "the search should have met it";

    const GameState pushLast = playThrough(table, {"g1f3", "a7a6", "e2e4"});
    EXPECT_EQ(pushLast.board, pushFirst.board);
    EXPECT_TRUE(pushLast.enPassantValid);
    EXPECT_EQ(pushLast.enPassantRow, 4);
    EXPECT_EQ(pushLast.enPassantCol, 4);
    const Move capture(4, 3, 5, 4, EnPassant);  // d4xe3
    ASSERT_TRUE(isLegalMove(pushLast, capture));

    const GameState captured = table.applyMove(capture).position();
    EXPECT_EQ(captured.board[squareIndex(4, 4)], Empty);
    EXPECT_EQ(captured.board[squareIndex(5, 4)], BlackPawn);
    expectConsistentTable(table);
}

// A pool gives back the blocks that hold no node and leaves the nodes that live elsewhere
// where they are, with their contents; its free slots then serve new nodes as before.
TEST(NodePool, TrimGivesBackEmptyBlocksAndKeepsEveryLiveNode) {
    const GameState root = GameState();
    NodePool pool;
    std::vector<SearchNode*> nodes{pool.create(root, Score(0))};
    // The first node takes one block; four blocks and a part of a fifth follow.
    const std::size_t blockBytes = pool.bytesReserved();
    const std::size_t slotsPerBlock = blockBytes / sizeof(SearchNode);
    while (nodes.size() < 4 * slotsPerBlock + slotsPerBlock * 11 / 16) {
        nodes.push_back(pool.create(root, Score(static_cast<double>(nodes.size()))));
    }
    ASSERT_EQ(pool.bytesReserved(), 5 * blockBytes);
    // Two nodes live on, in the second block; every other node goes.
    const std::vector<std::size_t> kept = {slotsPerBlock + 3, 2 * slotsPerBlock - 1};
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        if (index != kept[0] && index != kept[1]) {
            pool.destroy(nodes[index]);
        }
    }
    const std::size_t freeBefore = pool.freeSlots();
    EXPECT_EQ(freeBefore, nodes.size() - kept.size());

    pool.trim(freeBefore);  // nothing is beyond what may be kept
    EXPECT_EQ(pool.bytesReserved(), 5 * blockBytes);
    pool.trim(freeBefore - 2 * slotsPerBlock);  // two blocks go: the first and the third
    EXPECT_EQ(pool.bytesReserved(), 3 * blockBytes);
    EXPECT_EQ(pool.freeSlots(), freeBefore - 2 * slotsPerBlock);
    // The fourth goes too; the second holds the live nodes, the last one is being filled.
    pool.trim(0);
    EXPECT_EQ(pool.bytesReserved(), 2 * blockBytes);
    EXPECT_EQ(pool.freeSlots(), freeBefore - 3 * slotsPerBlock);
    for (const std::size_t index : kept) {
        EXPECT_EQ(nodes[index]->score.value(), static_cast<double>(index));
        EXPECT_TRUE(samePosition(nodes[index]->position(), root));
        EXPECT_EQ(pool.nodeAt(nodes[index]->poolIndex), nodes[index]);
    }
    // New nodes take the free slots that are left, without a new block.
    std::vector<SearchNode*> more;
    const std::size_t freeLeft = pool.freeSlots();
    for (std::size_t index = 0; index < freeLeft; ++index) {
        more.push_back(pool.create(root, Score(-1.0)));
        EXPECT_EQ(pool.nodeAt(more.back()->poolIndex), more.back());
    }
    EXPECT_EQ(pool.freeSlots(), 0u);
    EXPECT_EQ(pool.bytesReserved(), 2 * blockBytes);
    for (SearchNode* node : more) {
        EXPECT_TRUE(samePosition(node->position(), root));
        pool.destroy(node);
    }
    for (const std::size_t index : kept) {
        pool.destroy(nodes[index]);
    }
}

// Room taken ahead is free slots: the nodes that follow fill it without a new block, the
// slots a block had never used among them.
TEST(NodePool, ReservedRoomServesTheNodesThatFollow) {
    const GameState root = GameState();
    NodePool pool;
    std::vector<SearchNode*> nodes{pool.create(root, Score(0))};
    const std::size_t blockBytes = pool.bytesReserved();
    const std::size_t slotsPerBlock = blockBytes / sizeof(SearchNode);
    pool.reserve(3 * slotsPerBlock);
    EXPECT_EQ(pool.bytesReserved(), 3 * blockBytes);
    EXPECT_EQ(pool.freeSlots(), 3 * slotsPerBlock - 1) << "the first block's unused slots";
    while (nodes.size() < 3 * slotsPerBlock) {
        nodes.push_back(pool.create(root, Score(static_cast<double>(nodes.size()))));
        EXPECT_EQ(pool.nodeAt(nodes.back()->poolIndex), nodes.back());
    }
    EXPECT_EQ(pool.freeSlots(), 0u);
    EXPECT_EQ(pool.bytesReserved(), 3 * blockBytes);
    std::vector<std::uint32_t> indices;
    for (const SearchNode* node : nodes) {
        indices.push_back(node->poolIndex);
    }
    std::ranges::sort(indices);
    EXPECT_EQ(std::ranges::adjacent_find(indices), indices.end()) << "a slot given twice";
    pool.create(root, Score(-1.0));
    EXPECT_EQ(pool.bytesReserved(), 4 * blockBytes);
}

// After a large search and two moves without one, the table gives back the storage of the
// nodes the moves freed beyond the spare, keeps a consistent graph, and searches on as a
// fresh table would.
TEST(PositionTable, MoveAfterASmallSearchGivesBackWhatTheLargeOneGrew) {
    // Seven queens a side: about 580,000 positions.
    const GameState root = fromFen("1q5Q/3Q1q2/8/q5Q1/3Qq3/Q1Q4q/6q1/1QK2kq1 w - - 0 1");
    PositionTable table(root);
    search(table, root, SEARCH_DEPTH);
    const std::size_t grown = table.nodeStorageBytes();
    // The search must grow well beyond the spare for a trim to show.
    ASSERT_GT(grown, PositionTable::SPARE_FREE_BYTES * 3 / 2)
        << table.nodesCreated() << " nodes of " << sizeof(SearchNode) << " bytes";
    table.applyMove(legalMove(root, "a3a2"));
    // The search that this move ends was the large one: its storage stays for the next.
    EXPECT_EQ(table.nodeStorageBytes(), grown);
    const GameState position =
        table.applyMove(legalMove(table.current().position(), "b8a8")).position();
    // What stays: the spare, and the blocks (64 KiB) where live nodes are.
    const std::size_t live = table.positions().size();
    EXPECT_LE(table.nodeStorageBytes(),
              PositionTable::SPARE_FREE_BYTES + (live + 1) * (std::size_t{64} << 10));
    EXPECT_LT(table.nodeStorageBytes(), grown * 4 / 5);
    expectConsistentTable(table);

    searchAsOnAFreshTable(table, position);
}

// The keys of an expansion's successors are found from the parent's key and the squares
// each move changes, their rest words from the parent's and the move: both equal what is
// computed from the successors themselves.
TEST(PositionMap, SuccessorKeysEqualTheKeysOfTheSuccessors) {
    int keyed = 0;
    test_support::forEachRandomGamePosition(
        6, 80, [&](const GameState& position, const MoveList& moves) {
            const SuccessorKeys successors(position, positionKey(position));
            for (const Move& move : moves) {
                const MoveEffect effect = moveEffect(position, move);
                const Position child = positionAfter(position, move, effect);
                const std::uint32_t rest = PackedPosition::restAfter(
                    PackedPosition::restOf(position), move, position.board[fromSquare(move)],
                    position.board[toSquare(move)]);
                ASSERT_EQ(rest, PackedPosition::restOf(child)) << formatMove(move);
                const PositionKey expected = positionKey(child);
                const PositionKey key = successors.keyOf(rest, effect);
                ASSERT_EQ(key.value, expected.value) << formatMove(move);
                ++keyed;
            }
        });
    EXPECT_GT(keyed, 50000);
}

// A node stores its position packed: every field comes back as it was, the stale en-passant
// square and a clock as high as a set-up position may give included, and the packed forms
// of two positions are the same exactly when samePosition says so.
TEST(PackedPosition, GivesBackEveryFieldAndKeepsTheIdentity) {
    std::vector<GameState> positions = {
        fromFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 100000 1"),
        afterMoves(GameState(), {"e2e4", "g8f6"}),  // a stale en-passant square
    };
    test_support::forEachRandomGamePosition(
        2, 60, [&](const GameState& position, const MoveList&) { positions.push_back(position); });
    std::size_t wrong = 0;
    for (const GameState& position : positions) {
        const Position back = PackedPosition::of(position).unpacked();
        wrong += test_support::identicalStates(GameState(back), position) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u) << "positions that do not come back whole";
    std::size_t disagreeing = 0;
    for (std::size_t index = 1; index < positions.size(); ++index) {
        for (const std::size_t other : {index - 1, index}) {
            disagreeing += samePacked(PackedPosition::of(positions[index]),
                                      PackedPosition::of(positions[other])) ==
                                   samePosition(positions[index], positions[other])
                               ? 0
                               : 1;
        }
    }
    EXPECT_EQ(disagreeing, 0u);
    EXPECT_GT(positions.size(), 1000u);

    // A piece more or less on any one square, or another piece there, is another position.
    const GameState start;
    const PackedPosition packed = PackedPosition::of(start);
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (const PieceCode piece : {Empty, BlackPawn, WhiteKing}) {
            if (piece == start.board[square]) {
                continue;
            }
            GameState changed = start;
            changed.board[square] = static_cast<std::int8_t>(piece);
            EXPECT_FALSE(samePacked(PackedPosition::of(changed), packed))
                << squareName(square) << " holding " << piece;
            EXPECT_EQ(PackedPosition::of(changed).unpacked().board, changed.board);
        }
    }
}

TEST(PositionTable, DestroyingTheTableGivesBackEveryBlock) {
    const GameState root = GameState();
    const long before = test_support::liveAllocations();
    {
        PositionTable table(root);
        search(table, root, 2);
        table.applyMove(legalMove(root, "e2e4"));
        search(table, table.current().position(), 2);
        ASSERT_GT(table.positions().size(), 400u);
    }
    EXPECT_EQ(test_support::liveAllocations(), before);
}

}  // namespace
}  // namespace kestrow
