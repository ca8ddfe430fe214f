#include "front/cecp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "front/engine.h"
#include "front/game.h"
#include "front/move_text.h"
#include "front/protocol_output.h"
#include "front/uci.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "test_allocation.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::afterMoves;
using test_support::expectConsistentTable;
using test_support::identicalStates;

// The game, what the XBoard protocol keeps beside it and the room of the line read, as the
// engine holds them.
struct CecpEngine {
    CecpEngine() { line.reserve(LineReader::ROOM); }
    Game game;
    CecpState state;
    std::string line;
};

// The XBoard protocol's loop over `in`, as the engine runs it after the first line.
int runLoop(std::istream& in, std::ostream& out, CecpEngine& context) {
    LineReader input(in, context.line);
    return runCecp(input, out, context.game, context.state);
}

// Runs one command line and returns what it wrote.
std::string command(CecpEngine& context, std::string_view line) {
    std::ostringstream out;
    EXPECT_TRUE(handleCecpCommand(line, context.game, context.state, out)) << line;
    return out.str();
}

// The game position and the table's current node move together.
void expectPositionFollowsTable(const CecpEngine& context) {
    ASSERT_TRUE(context.game.table());
    EXPECT_TRUE(
        identicalStates(context.game.position(), context.game.table()->current().position()));
    expectConsistentTable(*context.game.table());
}

// The move text of a "move ..." line, which must be all that was written.
std::string engineMove(const std::string& output) {
    const std::string prefix = "move ";
    if (output.size() < prefix.size() + 5 || output.compare(0, prefix.size(), prefix) != 0 ||
        output.back() != '\n' || output.find('\n') != output.size() - 1) {
        ADD_FAILURE() << "expected one move line, got \"" << output << "\"";
        return "";
    }
    return output.substr(prefix.size(), output.size() - prefix.size() - 1);
}

TEST(CommandLoop, PositionFollowsTheTableThroughUserAndEngineMoves) {
    CecpEngine context;
    EXPECT_EQ(command(context, "new"), "");
    expectPositionFollowsTable(context);
    for (const char* userMove : {"e2e4", "d2d4"}) {
        SCOPED_TRACE(userMove);
        const GameState before = context.game.position();
        const GameState afterUser = makeMove(before, parseUserMove(userMove, before));
        const std::string reply = engineMove(command(context, std::string("usermove ") + userMove));
        expectPositionFollowsTable(context);
        // The engine played exactly the move it announced, as Black.
        ASSERT_EQ(afterUser.sideToMove, Black);
        Move played{};
        ASSERT_NO_THROW(played = parseUserMove(reply, afterUser));
        EXPECT_TRUE(samePosition(context.game.position(), makeMove(afterUser, played)));
        EXPECT_EQ(context.game.position().sideToMove, White);
        EXPECT_EQ(context.state.engineSide, Black);
    }
}

TEST(CommandLoop, NewMidGameStartsAFreshTable) {
    CecpEngine context;
    command(context, "new");
    command(context, "force");
    for (const char* line : {"usermove e2e4", "usermove e7e5", "usermove g1f3"}) {
        command(context, line);
    }
    const GameState oldPosition = context.game.position();

    EXPECT_EQ(command(context, "new"), "");
    ASSERT_TRUE(context.game.table());
    const PositionTable& table = *context.game.table();
    EXPECT_EQ(table.positions().size(), 1u);
    EXPECT_EQ(table.nodesCreated(), 1u);
    EXPECT_TRUE(table.current().children.empty());
    EXPECT_EQ(table.findNode(oldPosition), nullptr);
    EXPECT_TRUE(identicalStates(context.game.position(), GameState()));
    expectPositionFollowsTable(context);
    EXPECT_EQ(context.state.engineSide, Black);
    EXPECT_FALSE(context.state.forceMode);
    EXPECT_TRUE(context.game.started());
}

TEST(CommandLoop, PlayotherChoosesTheSideNotToMoveAndWaits) {
    CecpEngine context;
    command(context, "new");
    command(context, "force");
    EXPECT_EQ(command(context, "playother"), "");
    EXPECT_EQ(context.state.engineSide, Black);
    EXPECT_FALSE(context.state.forceMode);
    EXPECT_EQ(context.game.table()->nodesExpanded(), 0u) << "the engine searched";

    // With Black to move the engine takes White and answers Black's next move.
    command(context, "force");
    command(context, "usermove e2e4");
    EXPECT_EQ(command(context, "playother"), "");
    EXPECT_EQ(context.state.engineSide, White);
    EXPECT_FALSE(context.state.forceMode);
    const std::string reply = engineMove(command(context, "usermove e7e5"));
    EXPECT_FALSE(reply.empty());
    EXPECT_EQ(context.game.position().sideToMove, Black);
    expectPositionFollowsTable(context);
}

TEST(CommandLoop, ForceModeAppliesMovesOfBothSidesUntilGo) {
    CecpEngine context;
    command(context, "new");
    command(context, "force");
    GameState before = GameState();
    for (const char* move : {"e2e4", "e7e5", "g1f3"}) {
        EXPECT_EQ(command(context, std::string("usermove ") + move), "") << move;
        expectPositionFollowsTable(context);
        // Nothing is searched, and the table holds only the current position: each move
        // frees the one before.
        EXPECT_EQ(context.game.table()->positions().size(), 1u) << move;
        EXPECT_EQ(context.game.table()->findNode(before), nullptr) << move;
        before = afterMoves(before, {move});
    }
    EXPECT_TRUE(
        samePosition(context.game.position(), afterMoves(GameState(), {"e2e4", "e7e5", "g1f3"})));
    EXPECT_TRUE(context.state.forceMode);

    const GameState beforeGo = context.game.position();
    const std::string reply = engineMove(command(context, "go"));
    EXPECT_EQ(context.state.engineSide, Black);
    EXPECT_FALSE(context.state.forceMode);
    Move played{};
    ASSERT_NO_THROW(played = parseUserMove(reply, beforeGo));
    EXPECT_TRUE(samePosition(context.game.position(), makeMove(beforeGo, played)));
    expectPositionFollowsTable(context);
}

// What a rejected move must leave as it was.
struct Snapshot {
    GameState position;
    const PositionTable* table;
    const SearchNode* current;
    std::size_t nodes;
    std::uint64_t created;
    bool gameStarted;
    bool forceMode;
    Side engineSide;

    explicit Snapshot(const CecpEngine& context)
        : position(context.game.position()),
          table(context.game.table()),
          current(table ? &table->current() : nullptr),
          nodes(table ? table->positions().size() : 0),
          created(table ? table->nodesCreated() : 0),
          gameStarted(context.game.started()),
          forceMode(context.state.forceMode),
          engineSide(context.state.engineSide) {}

    void expectSame(const CecpEngine& context) const {
        EXPECT_TRUE(identicalStates(context.game.position(), position));
        EXPECT_EQ(context.game.table(), table);
        if (table != nullptr) {
            EXPECT_EQ(&table->current(), current);
            EXPECT_EQ(table->positions().size(), nodes);
            EXPECT_EQ(table->nodesCreated(), created);
        }
        EXPECT_EQ(context.game.started(), gameStarted);
        EXPECT_EQ(context.state.forceMode, forceMode);
        EXPECT_EQ(context.state.engineSide, engineSide);
    }
};

const struct {
    const char* line;
    const char* output;
} REJECTED_MOVES[] = {
    {"usermove e2e5", "Illegal move: e2e5\n"},
    {"usermove e2e4q", "Illegal move: e2e4q\n"},
    {"usermove E2E4", "Error (unrecognized move): usermove E2E4\n"},
    {"usermove  e2e4", "Error (unrecognized move): usermove  e2e4\n"},
    {"usermove e2e4 ", "Error (unrecognized move): usermove e2e4 \n"},
    {"usermove", "Error (unrecognized move): usermove \n"},
};

TEST(CommandLoop, RejectedMovesLeaveTheGameAsItWas) {
    CecpEngine context;
    command(context, "new");
    command(context, "force");
    command(context, "usermove d2d4");
    command(context, "usermove d7d5");
    command(context, "playother");  // the engine plays Black and would answer a move
    const Snapshot before(context);
    for (const auto& test : REJECTED_MOVES) {
        EXPECT_EQ(command(context, test.line), test.output);
        before.expectSame(context);
    }
}

TEST(CommandLoop, RejectedMoveBeforeAnyGameStartsNothing) {
    CecpEngine context;
    const Snapshot before(context);
    for (const auto& test : REJECTED_MOVES) {
        EXPECT_EQ(command(context, test.line), test.output);
        before.expectSame(context);
    }
    EXPECT_FALSE(context.game.table());
}

TEST(CommandLoop, UserMoveBeforeAnyGameStartsOneAndTheEngineReplies) {
    CecpEngine context;
    const std::string reply = engineMove(command(context, "usermove e2e4"));
    EXPECT_TRUE(context.game.started());
    EXPECT_EQ(context.state.engineSide, Black);
    EXPECT_FALSE(context.state.forceMode);
    const GameState afterUser = afterMoves(GameState(), {"e2e4"});
    Move played{};
    ASSERT_NO_THROW(played = parseUserMove(reply, afterUser));
    EXPECT_TRUE(samePosition(context.game.position(), makeMove(afterUser, played)));
    expectPositionFollowsTable(context);
}

// Taking back leaves a fresh table at the position taken back to: nothing of the searched or
// played line that was taken back stays in it.
TEST(CommandLoop, TakebackLeavesAFreshTableOfTheReplayedGame) {
    const struct {
        const char* line;
        std::size_t halfmoves;
    } takebacks[] = {{"undo", 1}, {"remove", 2}};
    for (const auto& takeback : takebacks) {
        SCOPED_TRACE(takeback.line);
        CecpEngine context;
        command(context, "new");
        const std::string first = engineMove(command(context, "usermove e2e4"));
        const std::string second = engineMove(command(context, "usermove d2d4"));
        const GameState taken = context.game.position();
        ASSERT_GT(context.game.table()->positions().size(), 1u);
        command(context, "force");

        EXPECT_EQ(command(context, takeback.line), "");
        const std::vector<std::string_view> all = {"e2e4", first, "d2d4", second};
        GameState expected = GameState();
        for (std::size_t ply = 0; ply + takeback.halfmoves < all.size(); ++ply) {
            expected = makeMove(expected, parseUserMove(all[ply], expected));
        }
        EXPECT_TRUE(identicalStates(context.game.position(), expected));
        expectPositionFollowsTable(context);
        const PositionTable& table = *context.game.table();
        EXPECT_EQ(table.positions().size(), 1u) << "the table keeps more than the current node";
        EXPECT_EQ(table.nodesCreated(), 1u);
        EXPECT_EQ(table.findNode(taken), nullptr);
        EXPECT_EQ(context.game.moves().size(), all.size() - takeback.halfmoves);
        EXPECT_TRUE(context.state.forceMode);
        EXPECT_EQ(context.state.engineSide, Black);
    }
}

// Commands that refuse what they are given leave the game exactly as it was.
TEST(CommandLoop, RefusedTakebacksAndSetupsLeaveTheGameAsItWas) {
    CecpEngine context;
    command(context, "new");
    command(context, "force");
    command(context, "usermove e2e4");
    const Snapshot before(context);
    const struct {
        const char* line;
        const char* output;
    } refused[] = {
        {"remove", "Error (command not legal now): remove\n"},
        {"setboard 8/8/8/8/8/8/8/8 w - - 0 1",
         "tellusererror Illegal position: 8/8/8/8/8/8/8/8 w - - 0 1\n"},
        {"setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1",
         "tellusererror Illegal position: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 "
         "1\n"},
        {"edit", ""},
        {"#", ""},
        {"Ke1", ""},
        {".", "tellusererror Illegal position\n"},
        {"rejected setboard", ""},
    };
    for (const auto& test : refused) {
        EXPECT_EQ(command(context, test.line), test.output) << test.line;
    }
    before.expectSame(context);
    EXPECT_EQ(context.game.moves().size(), 1u);
    EXPECT_FALSE(context.state.positionEdit);
}

// "white" with Black in check would leave the side not to move in check: refused, and the
// engine keeps its colour too.
TEST(CommandLoop, RefusedColourChangeLeavesTheEnginesSide) {
    CecpEngine context;
    command(context, "new");
    command(context, "force");
    command(context, "setboard 4k3/8/8/8/8/8/8/4K2R b K - 0 1");
    command(context, "usermove e8d8");
    command(context, "usermove h1h8");
    ASSERT_TRUE(context.game.position().playerCheck);
    const Snapshot before(context);
    EXPECT_EQ(command(context, "white"), "tellusererror Illegal position\n");
    before.expectSame(context);
    EXPECT_EQ(context.game.moves().size(), 2u);
    EXPECT_EQ(command(context, "black"), "");
    EXPECT_EQ(context.state.engineSide, White);
    EXPECT_EQ(context.game.moves().size(), 2u) << "Black was to move already";
}

// A hint searches in the game's table, so the engine's move afterwards is the hinted one,
// and it plays nothing itself.
TEST(CommandLoop, HintIsTheMoveTheEngineThenPlays) {
    CecpEngine context;
    command(context, "new");
    command(context, "force");
    command(context, "usermove e2e4");
    const GameState before = context.game.position();
    const std::string hint = command(context, "hint");
    ASSERT_EQ(hint.substr(0, 6), "Hint: ");
    EXPECT_TRUE(identicalStates(context.game.position(), before));
    EXPECT_EQ(context.game.moves().size(), 1u);
    expectPositionFollowsTable(context);
    EXPECT_EQ(engineMove(command(context, "go")), hint.substr(6, hint.size() - 7));
}

TEST(CommandLoop, HintBeforeAnyGameStartsNone) {
    CecpEngine context;
    const std::string hint = command(context, "hint");
    EXPECT_EQ(hint.substr(0, 6), "Hint: ");
    EXPECT_FALSE(context.game.table());
    EXPECT_FALSE(context.game.started());
}

// A set-up position is the game's new start: a one-node table and an empty history.
TEST(CommandLoop, SetUpPositionStartsAFreshGame) {
    const GameState expected = test_support::fromFen("4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1");
    for (const char* lines :
         {"setboard 4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1", "a2a3\nedit\n#\nKe1\nRa1\nRh1\nc\nKe8\n."}) {
        SCOPED_TRACE(lines);
        CecpEngine context;
        command(context, "new");
        command(context, "force");
        std::string_view rest = lines;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            EXPECT_EQ(command(context, rest.substr(0, end)), "");
            rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
        }
        EXPECT_TRUE(identicalStates(context.game.position(), expected));
        EXPECT_TRUE(identicalStates(context.game.startPosition(), expected));
        EXPECT_TRUE(context.game.moves().empty());
        EXPECT_EQ(context.game.table()->positions().size(), 1u);
        EXPECT_EQ(context.game.table()->nodesCreated(), 1u);
        expectPositionFollowsTable(context);
        EXPECT_TRUE(context.state.forceMode);
    }
}

TEST(CommandLoop, LoopStopsAtQuitAndAtTheEndOfInput) {
    {
        CecpEngine context;
        std::istringstream in("new\nforce\nusermove e2e4\nquit\nusermove e7e5\n");
        std::ostringstream out;
        EXPECT_EQ(runLoop(in, out, context), 0);
        EXPECT_TRUE(samePosition(context.game.position(), afterMoves(GameState(), {"e2e4"})));
        expectPositionFollowsTable(context);
    }
    {
        CecpEngine context;
        std::istringstream in("xboard\nnew\nforce\nusermove g1f3\nusermove g8f6");
        std::ostringstream out;
        EXPECT_EQ(runLoop(in, out, context), 0);
        EXPECT_TRUE(context.state.xboardMode);
        EXPECT_TRUE(
            samePosition(context.game.position(), afterMoves(GameState(), {"g1f3", "g8f6"})));
        expectPositionFollowsTable(context);
    }
}

// Runs the lines through the command loop, as the engine reads them, and returns the output.
std::string session(CecpEngine& context, const std::string& lines) {
    std::istringstream in(lines);
    std::ostringstream out;
    EXPECT_EQ(runLoop(in, out, context), 0);
    return out.str();
}

const std::string OUT_OF_MEMORY_TOLD = "tellusererror " + std::string(OUT_OF_MEMORY_MESSAGE) + "\n";

// A command whose search cannot get memory frees the table and all the search grew, keeps
// the game as it stood, tells the user, resigns when the move was the engine's own, and the
// loop goes on to the next game. The failure comes at the first allocation of the search, at
// its first few, and deep inside it.
TEST(CommandLoop, SearchOutOfMemoryResignsAndTheNextGamePlays) {
    const struct {
        const char* lines;  // the command that runs out of memory
        long failingAllocation;
        std::string output;
        std::size_t history;
        bool forceModeBefore;
    } cases[] = {
        {"go\n", 0, OUT_OF_MEMORY_TOLD + "resign\n", 2, true},
        {"go\n", 1, OUT_OF_MEMORY_TOLD + "resign\n", 2, true},
        {"go\n", 400, OUT_OF_MEMORY_TOLD + "resign\n", 2, true},
        {"usermove g1f3\n", 50, OUT_OF_MEMORY_TOLD + "resign\n", 3, false},
        {"hint\n", 30, OUT_OF_MEMORY_TOLD, 2, true},
        {"hint\n", 30, OUT_OF_MEMORY_TOLD, 2, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.lines) + " failing at allocation " +
                     std::to_string(test.failingAllocation));
        CecpEngine context;
        // The engine plays Black, so that White's user move is answered by a search.
        session(context, std::string("xboard\nnew\nforce\nusermove e2e4\nusermove e7e5\n") +
                             (test.forceModeBefore ? "" : "playother\n"));
        ASSERT_EQ(context.state.forceMode, test.forceModeBefore);

        test_support::failAllocation(test.failingAllocation);
        const std::string output = session(context, test.lines);
        ASSERT_TRUE(test_support::allocationFailed())
            << "the command made fewer allocations than the case needs";
        EXPECT_EQ(output, test.output);

        // The game as it stood, and no table: the next search builds one afresh.
        EXPECT_EQ(context.game.moves().size(), test.history);
        std::vector<std::string_view> moves = {"e2e4", "e7e5", "g1f3"};
        moves.resize(test.history);
        GameState expected = GameState();
        for (const std::string_view move : moves) {
            expected = makeMove(expected, parseUserMove(move, expected));
        }
        EXPECT_TRUE(identicalStates(context.game.position(), expected));
        EXPECT_FALSE(context.game.table());
        EXPECT_TRUE(context.game.started());
        const bool resigned = test.output.find("resign") != std::string::npos;
        EXPECT_EQ(context.state.forceMode, test.forceModeBefore || resigned);

        // Memory is there again: the engine plays on, in this game and the next.
        EXPECT_EQ(engineMove(session(context, "go\n")).size(), 4u);
        expectPositionFollowsTable(context);
        EXPECT_EQ(context.game.moves().size(), test.history + 1);
        EXPECT_EQ(engineMove(session(context, "new\nusermove d2d4\n")).size(), 4u);
    }
}

// A takeback needs no memory: when rebuilding the table runs out, the moves are still taken
// back, nothing needs telling, and the next move and search play on from there.
TEST(CommandLoop, TakebackOutOfMemoryStillTakesTheMovesBack) {
    for (const long failing : {0L, 1L, 3L, 6L}) {
        SCOPED_TRACE(failing);
        CecpEngine context;
        session(context, "xboard\nnew\nforce\nusermove e2e4\nusermove e7e5\nusermove g1f3\n");
        test_support::failAllocation(failing);
        EXPECT_EQ(session(context, "remove\n"), "");
        ASSERT_TRUE(test_support::allocationFailed());
        EXPECT_EQ(context.game.moves().size(), 1u);
        EXPECT_TRUE(identicalStates(context.game.position(), afterMoves(GameState(), {"e2e4"})));
        EXPECT_EQ(session(context, "usermove d7d5\n"), "");
        EXPECT_EQ(engineMove(session(context, "go\n")).size(), 4u);
        expectPositionFollowsTable(context);
        EXPECT_EQ(context.game.moves().size(), 3u);
    }
}

// The banner, the feature block and the answers to commands that change no game take no
// memory; an engine that cannot even make its record says so and ends with status 1.
TEST(CommandLoop, StartAndRepliesTakeNoMemory) {
    const std::string input = "protover 2\nxboard\nping 1\nfoo bar\nusermove e2e9\nundo\n";
    std::string clean;
    {
        std::istringstream in(input);
        std::ostringstream out;
        ASSERT_EQ(runEngine(in, out), 0);
        clean = out.str();
    }
    {
        // Room for the whole output, so that only the engine allocates.
        std::string room;
        room.reserve(4096);
        std::ostringstream out(std::move(room));
        std::istringstream in(input);
        const long before = test_support::allocationsMade();
        CecpEngine context;
        const long forEngine = test_support::allocationsMade() - before;
        test_support::failAllocation(0);
        writeMessage(out, BANNER);
        EXPECT_EQ(runLoop(in, out, context), 0);
        EXPECT_FALSE(test_support::allocationFailed()) << "a reply took memory";
        EXPECT_EQ(out.str(), clean);
        EXPECT_EQ(forEngine, 2) << "the game takes its history's room, the reader its line's";
    }
    // Memory that fails a few times at the start is tried again; memory that never comes
    // ends the engine before it writes anything else.
    for (const long count : {1L, 3L}) {
        std::istringstream in(input);
        std::ostringstream out;
        test_support::failAllocations(0, count);
        EXPECT_EQ(runEngine(in, out), 0);
        EXPECT_TRUE(test_support::allocationFailed());
        EXPECT_EQ(out.str(), clean) << count << " in a row";
    }
    {
        std::istringstream in(input);
        std::string room;
        room.reserve(4096);
        std::ostringstream out(std::move(room));
        test_support::failAllocations(0, test_support::LASTING);
        EXPECT_EQ(runEngine(in, out), 1);
        EXPECT_TRUE(test_support::allocationFailed());
        EXPECT_EQ(out.str(), OUT_OF_MEMORY_TOLD);
    }
}

// A hint is no move of the engine's: out of memory there only tells the user, even on the
// engine's own turn, and the game stays open for its move.
// Memory that never comes back: every ping is still answered, moves are still played and
// taken back, a set-up position that needs memory is refused with the out-of-memory line, and
// the engine resigns where it is asked for a move.
TEST(CommandLoop, LastingOutOfMemoryAnswersEveryPing) {
    CecpEngine context;
    session(context, "xboard\nnew\n");
    std::istringstream in("usermove e2e4\nping 1\nforce\nusermove e7e5\nundo\nping 2\nsetboard " +
                          std::string(test_support::KIWIPETE_FEN) +
                          "\nhint\nping 3\nnew\nusermove d2d4\nping 4\n");
    test_support::Capture output;
    std::ostream out(&output);
    LineReader input(in, context.line);
    test_support::failAllocations(0, test_support::LASTING);
    EXPECT_EQ(runCecp(input, out, context.game, context.state), 0);
    EXPECT_TRUE(test_support::allocationFailed());
    EXPECT_EQ(output.text, OUT_OF_MEMORY_TOLD + "resign\npong 1\npong 2\n" + OUT_OF_MEMORY_TOLD +
                               OUT_OF_MEMORY_TOLD + "pong 3\n" + OUT_OF_MEMORY_TOLD +
                               "resign\npong 4\n");
    EXPECT_EQ(context.game.moves().size(), 1u);
}

TEST(CommandLoop, HintOutOfMemoryOnTheEnginesTurnOnlyTells) {
    CecpEngine context;
    session(context, "xboard\nnew\nsetboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\n");
    ASSERT_EQ(context.game.position().sideToMove, context.state.engineSide);
    ASSERT_FALSE(context.state.forceMode);
    for (const long failing : {0L, 5L}) {
        // The table is made, with its room, before the fault: the fault falls in the search.
        context.game.buildTable();
        test_support::failAllocation(failing);
        EXPECT_EQ(session(context, "hint\n"), OUT_OF_MEMORY_TOLD) << failing;
        ASSERT_TRUE(test_support::allocationFailed());
        EXPECT_FALSE(context.state.forceMode);
        EXPECT_TRUE(context.game.moves().empty());
    }
    EXPECT_EQ(engineMove(session(context, "go\n")).size(), 4u);
}

// A write that fails means the interface has stopped reading: the loop ends there, with
// exit status 0, and reads no further command.
TEST(CommandLoop, LoopEndsAtTheFirstWriteThatFails) {
    const std::string input = "protover 2\nxboard\nnew\nping 1\ngo\nping 2\n";
    // A stream that takes the first bytes and then fails every write.
    class ClosingBuffer : public std::streambuf {
      public:
        explicit ClosingBuffer(std::size_t room) : room_(room) {}
        std::string taken;

      protected:
        std::streamsize xsputn(const char* bytes, std::streamsize count) override {
            if (taken.size() + static_cast<std::size_t>(count) > room_) {
                return 0;
            }
            taken.append(bytes, static_cast<std::size_t>(count));
            return count;
        }
        int overflow(int) override { return traits_type::eof(); }

      private:
        std::size_t room_;
    };
    std::string complete;
    {
        std::istringstream in(input);
        ClosingBuffer buffer(std::string::npos);
        std::ostream out(&buffer);
        ASSERT_EQ(runEngine(in, out), 0);
        complete = buffer.taken;
    }
    const struct {
        const char* failing;  // the start of the first message that cannot be written
        std::size_t linesRead;
    } cases[] = {
        {"\nKestrow", 0},
        {"> ", 0},
        {"\nfeature analyze", 1},
        {"feature done=0\n\n", 2},
        {"pong 1", 4},
        {"move ", 5},
        {"pong 2", 6},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.failing);
        const std::size_t room = complete.find(test.failing);
        ASSERT_NE(room, std::string::npos);
        std::istringstream in(input);
        ClosingBuffer buffer(room);
        std::ostream out(&buffer);
        EXPECT_EQ(runEngine(in, out), 0);
        EXPECT_EQ(buffer.taken, complete.substr(0, room));
        std::size_t consumed = 0;
        for (std::size_t line = 0; line < test.linesRead; ++line) {
            consumed = input.find('\n', consumed) + 1;
        }
        in.clear();
        EXPECT_EQ(static_cast<std::size_t>(in.tellg()), consumed);
    }
}

// At a terminal the first prompt says how to get help; an interface's pipe sees no such line.
TEST(CommandLoop, ATerminalIsToldOfHelp) {
    for (const bool terminal : {true, false}) {
        std::istringstream in("quit\n");
        std::ostringstream out;
        EngineOptions options;
        options.terminal = terminal;
        ASSERT_EQ(runEngine(in, out, options), 0);
        EXPECT_EQ(out.str(), std::string(BANNER) +
                                 (terminal ? "Type help for the commands, quit to leave.\n" : "") +
                                 "> ")
            << terminal;
    }
}

TEST(CommandLoop, OnlyTheWordQuitStopsTheLoop) {
    const struct {
        const char* line;
        bool goesOn;
    } cases[] = {
        {"quit", false},      {"quit ", false}, {"quit now", false}, {"Quit", true},
        {"quit\r", true},     {" quit", true},  {"quitting", true},  {"quit\tnow", true},
        {"protover 2", true}, {"xboard", true}, {"", true},
    };
    for (const auto& test : cases) {
        CecpEngine context;
        std::ostringstream out;
        EXPECT_EQ(handleCecpCommand(test.line, context.game, context.state, out), test.goesOn)
            << test.line;
    }
}

// Memory running out at any one point of a UCI session: every "go" still gets a bestmove with
// a legal move of its position, "isready" its readyok, and the session ends as usual. The
// search that runs out is answered from a shallower one.
TEST(UciOutOfMemory, EveryGoIsAnsweredWithALegalMove) {
    const std::string input =
        "position startpos moves e2e4\ngo\nisready\nposition startpos moves e2e4 e7e5 "
        "g1f3\ngo depth 2\nisready\n";
    const GameState afterE4 = afterMoves(GameState(), {"e2e4"});
    const GameState afterNf3 = afterMoves(GameState(), {"e2e4", "e7e5", "g1f3"});
    bool shallower = false;
    long failing = 0;
    for (bool failed = true; failed; failing += 1 + failing / 16) {
        SCOPED_TRACE("failing at allocation " + std::to_string(failing));
        std::istringstream in(input);
        test_support::Capture sink;
        std::ostream out(&sink);
        CecpEngine context;
        LineReader reader(in, context.line);
        UciState uci;
        // The UCI reader, once the first line has chosen it.
        test_support::failAllocation(failing);
        EXPECT_EQ(runUci(reader, out, context.game, uci), 0);
        failed = test_support::allocationFailed();
        const std::string output = sink.text;
        std::vector<std::string> bestMoves;
        std::size_t readies = 0;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("bestmove ")) {
                bestMoves.push_back(line.substr(9, line.find(' ', 9) - 9));
            }
            readies += line == "readyok" ? 1 : 0;
            shallower = shallower || line.find("shallower search") != std::string::npos;
        }
        EXPECT_EQ(readies, 2u) << output;
        ASSERT_EQ(bestMoves.size(), 2u) << output;
        EXPECT_NO_THROW(parseUserMove(bestMoves[0], afterE4)) << output;
        EXPECT_NO_THROW(parseUserMove(bestMoves[1], afterNf3)) << output;
        EXPECT_TRUE(failed || output.find("out of memory") == std::string::npos);
    }
    EXPECT_TRUE(shallower) << "no failure came inside a search";
}

// A position that is the last one with moves added keeps the table, and what the last search
// grew below it; any other starts afresh.
TEST(UciPosition, KeepsTheTableWhenTheGameGoesOn) {
    CecpEngine context;
    const auto run = [&context](const std::string& lines) {
        std::istringstream in(lines);
        std::ostringstream out;
        LineReader reader(in, context.line);
        UciState uci;
        EXPECT_EQ(runUci(reader, out, context.game, uci), 0);
        return out.str();
    };
    run("position startpos moves e2e4\ngo\n");
    ASSERT_TRUE(context.game.table());
    const PositionTable* table = context.game.table();
    EXPECT_TRUE(run("position startpos moves e2e4 g8f6 e4e5\n").ends_with("uciok\n"));
    EXPECT_EQ(context.game.table(), table);
    EXPECT_FALSE(context.game.table()->current().children.empty())
        << "the search from e4 expanded the position two plies below it";
    expectPositionFollowsTable(context);
    EXPECT_TRUE(identicalStates(context.game.position(),
                                afterMoves(GameState(), {"e2e4", "g8f6", "e4e5"})));

    const struct {
        const char* name;
        const char* line;
    } others[] = {
        {"another move", "position startpos moves e2e4 g8f6 d2d4\n"},
        {"fewer moves", "position startpos moves e2e4\n"},
        {"another start",
         "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 "
         "moves g8f6 e4e5\n"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        run("position startpos moves e2e4\ngo\nposition startpos moves e2e4 g8f6 e4e5\n");
        run(other.line);
        // A fresh table, replayed to the position: its current node alone.
        EXPECT_EQ(context.game.table()->positions().size(), 1u);
        expectPositionFollowsTable(context);
    }
}

// A UCI session's output without its search times, which differ from run to run.
std::string withoutTimes(const std::string& text) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        bool skipped = false;
        for (const std::string_view word : {" nps ", " time "}) {
            if (text.compare(at, word.size(), word) == 0 && at + word.size() < text.size() &&
                std::isdigit(static_cast<unsigned char>(text[at + word.size()])) != 0) {
                at += word.size();
                while (at < text.size() &&
                       std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
                    ++at;
                }
                skipped = true;
                break;
            }
        }
        if (!skipped) {
            result += text[at++];
        }
    }
    return result;
}

// The engine fed a line at a time writes what runEngine writes for the same input, and ends
// where and as it ends: each protocol, prompts and pieces of long lines, the last line without
// its newline, a stop at "quit" with input after it, a lasting memory failure.
TEST(CommandLoop, EngineFedLineByLineAnswersAsTheLoopDoes) {
    const std::string longCecp(2500, 'x');
    const std::string exactPiece(1023, 'y');
    const std::vector<std::string> inputs = {
        "",
        "\n",
        "xboard\nprotover 2\nnew\nusermove e2e4\nhint\nping 7\nquit\nusermove d2d4\n",
        "new\ne2e4\n" + longCecp + "\nundo\n" + exactPiece + "\n" + exactPiece,
        "  uci \t\r\nisready\nsetoption name MultiPV value 3\nposition startpos moves e2e4\n"
        "go depth 1\ngo infinite\nfoo\n",
        "uci\nposition startpos\ngo ponder\nquit\nisready\n",
        "uci\nposition fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 1\nisready",
        std::string(1500, ' ') + "uci\nisready\n",
    };
    for (const std::string& input : inputs) {
        std::istringstream in(input);
        std::ostringstream pulled;
        const int pulledStatus = runEngine(in, pulled);

        std::ostringstream fed;
        EngineFeed feed(fed);
        std::size_t at = 0;
        while (!feed.stopped() && at < input.size()) {
            const std::size_t newline = input.find('\n', at);
            const bool ended = newline == std::string::npos;
            const std::size_t end = ended ? input.size() : newline;
            feed.line(std::string_view(input).substr(at, end - at), !ended);
            at = end + 1;
        }
        feed.end();
        EXPECT_TRUE(feed.stopped());
        EXPECT_EQ(withoutTimes(fed.str()), withoutTimes(pulled.str())) << input.substr(0, 80);
        EXPECT_EQ(feed.status(), pulledStatus) << input.substr(0, 80);
    }
    // Memory that fails a few times at the start is tried again in both.
    std::string clean;
    {
        std::istringstream in("xboard\nping 1\n");
        std::ostringstream out;
        runEngine(in, out);
        clean = out.str();
    }
    for (const long count : {1L, 3L}) {
        std::ostringstream fed;
        test_support::failAllocations(0, count);
        EngineFeed feed(fed);
        EXPECT_TRUE(test_support::allocationFailed());
        feed.line("xboard");
        feed.line("ping 1");
        feed.end();
        EXPECT_EQ(feed.status(), 0) << count << " in a row";
        EXPECT_EQ(fed.str(), clean) << count << " in a row";
    }
    // No memory for the engine's record: both say so and end with status 1.
    for (const bool fedByLine : {false, true}) {
        std::string room;
        room.reserve(4096);
        std::ostringstream out(std::move(room));
        test_support::failAllocations(0, test_support::LASTING);
        int status = 0;
        if (fedByLine) {
            EngineFeed feed(out);
            EXPECT_FALSE(feed.line("uci"));
            status = feed.status();
        } else {
            std::istringstream in("uci\n");
            status = runEngine(in, out);
        }
        EXPECT_TRUE(test_support::allocationFailed());
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out.str(), OUT_OF_MEMORY_TOLD) << (fedByLine ? "fed" : "pulled");
    }
}

}  // namespace
}  // namespace kestrow
