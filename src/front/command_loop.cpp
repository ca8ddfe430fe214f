#include "front/command_loop.h"

#include <algorithm>
#include <array>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "front/engine_turn.h"
#include "front/move_text.h"
#include "front/position_setup.h"
#include "front/protocol_choice.h"
#include "front/protocol_output.h"
#include "front/uci.h"
#include "search/search.h"

namespace kestrow {
namespace {

struct Session {
    EngineContext& context;
    std::ostream& out;
    std::string_view line;
    std::string_view word;
    std::string_view argument;
    // Set once the command has asked for the engine's move: memory running out before the
    // move is played is then the engine's resignation.
    bool engineMoveAsked = false;
};

// The feature block, an empty line before and after, written as it stands: an interface
// that has read "feature done=0" waits for all of it.
constexpr std::string_view FEATURE_BLOCK =
    "\nfeature analyze=0\n"
    "feature colors=0\n"
    "feature draw=0\n"
    "feature name=0\n"
    "feature pause=0\n"
    "feature ping=1\n"
    "feature reuse=0\n"
    "feature playother=1\n"
    "feature sigint=0\n"
    "feature sigterm=0\n"
    "feature time=0\n"
    "feature usermove=1\n"
    "feature variants=\"normal\"\n"
    "feature done=1\n\n";

constexpr std::string_view ILLEGAL_POSITION = "tellusererror Illegal position\n";

enum class Next { Continue, Quit };

Next protover(Session& session) {
    writeMessage(session.out, FEATURE_BLOCK);
    return Next::Continue;
}

Next newCommand(Session& session) {
    newGame(session.context);
    // A new game is played at the full depth again, as the protocol has "new" do.
    session.context.searchDepth = SEARCH_DEPTH;
    return Next::Continue;
}

Next xboard(Session& session) {
    session.context.xboardMode = true;
    writeMessage(session.out, "feature done=0\n\n");
    return Next::Continue;
}

Next force(Session& session) {
    session.context.forceMode = true;
    return Next::Continue;
}

Next go(Session& session) {
    EngineContext& context = session.context;
    session.engineMoveAsked = true;
    if (!context.gameStarted()) {
        startFirstGame(context);
    }
    context.engineSide = context.currentPosition.sideToMove;
    context.forceMode = false;
    gameTable(context);
    engineTurn(context, session.out);
    return Next::Continue;
}

Next playother(Session& session) {
    EngineContext& context = session.context;
    context.forceMode = false;
    context.engineSide = opponentOf(context.currentPosition.sideToMove);
    return Next::Continue;
}

void notLegalNow(Session& session, std::string_view what) {
    writeMessage(session.out, {"Error (command not legal now): ", what, "\n"});
}

// Plays the user's move `text`, then the engine's reply when it is the engine's turn.
Next playUserMove(Session& session, std::string_view text) {
    EngineContext& context = session.context;
    // A move is a position changed: in edit mode the board being edited is the interface's.
    if (context.positionEdit) {
        notLegalNow(session, session.line);
        return Next::Continue;
    }
    session.engineMoveAsked = true;
    try {
        const Move move = parseUserMove(text, context.currentPosition);
        // A move before any game starts one, as the first "go" does.
        if (!context.gameStarted()) {
            startFirstGame(context);
        }
        playMove(context, move);
        reportGameEnd(context, session.out);
        if (!context.forceMode && context.currentPosition.sideToMove == context.engineSide) {
            gameTable(context);
            engineTurn(context, session.out);
            // Kept on purpose: docs/architecture.md, What is fixed.
            reportGameEnd(context, session.out);
        }
    } catch (const IllegalMove&) {
        writeMessage(session.out, {"Illegal move: ", text, "\n"});
    } catch (const MoveParseError&) {
        writeMessage(session.out, {"Error (unrecognized move): ", session.word, " ", text, "\n"});
    }
    return Next::Continue;
}

Next usermove(Session& session) {
    return playUserMove(session, session.argument);
}

// One halfmove back; the interface has put the engine in force mode first.
Next undo(Session& session) {
    if (!takeBack(session.context, 1)) {
        notLegalNow(session, session.word);
    }
    return Next::Continue;
}

// The user's last move and the engine's reply back; the engine keeps its side.
Next remove(Session& session) {
    if (!takeBack(session.context, 2)) {
        notLegalNow(session, session.word);
    }
    return Next::Continue;
}

// The board as it stands, to be changed line by line until ".".
Next edit(Session& session) {
    session.context.positionEdit = PositionEdit{session.context.currentPosition.board, White};
    return Next::Continue;
}

// A position worked out from what the interface sent. Should memory run out, the table
// goes (the game does not need it) and the work is done once more.
template <typename Work>
std::optional<GameState> positionWithRoom(Session& session, Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        dropTable(session.context);
        return work();
    }
}

// A position that no game can have is refused where the user sees it, and the game that was
// there goes on.
void setUpPosition(Session& session, const std::optional<GameState>& position) {
    if (!position) {
        writeMessage(session.out, ILLEGAL_POSITION);
        return;
    }
    startFromPosition(session.context, *position);
}

// Leaves edit mode. The side to move stays; the engine moves on the next "go" or user move.
Next leaveEdit(Session& session) {
    EngineContext& context = session.context;
    const PositionEdit edited = *context.positionEdit;
    context.positionEdit.reset();
    const Side sideToMove = context.currentPosition.sideToMove;
    setUpPosition(session, positionWithRoom(session, [&] {
                      return positionFromBoard(edited.board, sideToMove);
                  }));
    return Next::Continue;
}

Next setboard(Session& session) {
    setUpPosition(session,
                  positionWithRoom(session, [&] { return positionFromFen(session.argument); }));
    return Next::Continue;
}

// The obsolete colour commands: the side named is to move on the same board, and the engine
// plays the other. XBoard still sends "black" before "edit" when it cannot give Black the
// move with a2a3.
void setSideToMove(Session& session, Side side) {
    EngineContext& context = session.context;
    if (context.currentPosition.sideToMove == side) {
        context.engineSide = opponentOf(side);
        return;
    }
    const std::optional<GameState> position =
        positionWithRoom(session, [&] { return withSideToMove(context.currentPosition, side); });
    if (!position) {
        writeMessage(session.out, ILLEGAL_POSITION);
        return;
    }
    // The engine's side first: the position is the game's before its table is built, and that
    // may run out of memory.
    context.engineSide = opponentOf(side);
    startFromPosition(context, *position);
}

Next white(Session& session) {
    setSideToMove(session, White);
    return Next::Continue;
}

Next black(Session& session) {
    setSideToMove(session, Black);
    return Next::Continue;
}

// The move the engine would play here, from the same search.
Next hint(Session& session) {
    EngineContext& context = session.context;
    // Before any game there is no table to search in; a scratch one leaves the state alone.
    std::unique_ptr<PositionTable> scratch;
    if (!context.gameStarted()) {
        scratch = std::make_unique<PositionTable>(context.currentPosition);
    }
    PositionTable& table = scratch ? *scratch : gameTable(context);
    const SearchReport report =
        searchAndReport(table, context.currentPosition, context.searchDepth, 1);
    if (!report.lines.empty()) {
        writeMessage(session.out, {"Hint: ", formatMove(report.lines.front().pv.front()), "\n"});
    }
    return Next::Continue;
}

// A search depth of at least one ply, capped at the engine's own.
Next sd(Session& session) {
    const std::string_view text = session.argument;
    const bool digits =
        !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || text.find_first_not_of('0') == std::string_view::npos) {
        writeMessage(session.out, {"Error (bad depth): sd ", text, "\n"});
        return Next::Continue;
    }
    // More digits than the engine's depth has are more plies than it searches.
    const std::string_view significant = text.substr(text.find_first_not_of('0'));
    int depth = SEARCH_DEPTH;
    if (significant.size() == 1) {
        depth = std::min(significant[0] - '0', SEARCH_DEPTH);
    }
    session.context.searchDepth = depth;
    return Next::Continue;
}

// The thinking line is written only by an engine started with --thinking.
Next post(Session& session) {
    session.context.post = session.context.thinkingAllowed;
    return Next::Continue;
}

Next nopost(Session& session) {
    session.context.post = false;
    return Next::Continue;
}

Next ping(Session& session) {
    writeMessage(session.out, {"pong ", session.argument, "\n"});
    return Next::Continue;
}

Next quit(Session&) {
    return Next::Quit;
}

Next ignore(Session&) {
    return Next::Continue;
}

struct Command {
    std::string_view word;
    Next (*handle)(Session&);
};

// Compared in this order, by exact, case-sensitive equality.
constexpr auto COMMANDS = std::to_array<Command>({
    {"protover", protover},
    {"new", newCommand},
    {"xboard", xboard},
    {"force", force},
    {"go", go},
    {"playother", playother},
    {"usermove", usermove},
    {"ping", ping},
    {"quit", quit},
    {"accepted", ignore},
    {"variant", ignore},
    {"random", ignore},
    {"result", ignore},
    {"post", post},
    {"easy", ignore},
    {"hard", ignore},
    {"?", ignore},
    {"level", ignore},
    {"computer", ignore},
    {"undo", undo},
    {"remove", remove},
    {"edit", edit},
    {"setboard", setboard},
    {"hint", hint},
    {"rejected", ignore},
    {"white", white},
    {"black", black},
    {"sd", sd},
    {"nopost", nopost},
    // Sent by interfaces whatever the feature block says: clocks, hardware, the opponent's
    // name and rating, server play, draw offers (declined by silence), book queries.
    {"st", ignore},
    {"time", ignore},
    {"otim", ignore},
    {"memory", ignore},
    {"cores", ignore},
    {"name", ignore},
    {"rating", ignore},
    {"ics", ignore},
    {"draw", ignore},
    {"bk", ignore},
});

// The line buffer: one read, and room for nothing more, so that reading takes no memory.
using LineBuffer = std::array<char, MAX_LINE_LENGTH>;

// Up to and including the first newline, at most MAX_LINE_LENGTH bytes. None when nothing
// could be read.
std::optional<std::string_view> readLine(std::istream& in, LineBuffer& buffer) {
    std::size_t length = 0;
    char byte = 0;
    while (length < buffer.size() && in.get(byte)) {
        buffer[length++] = byte;
        if (byte == '\n') {
            break;
        }
    }
    if (length == 0) {
        return std::nullopt;
    }
    return std::string_view(buffer.data(), length);
}

Next dispatch(Session& session) {
    EngineContext& context = session.context;
    const std::string_view line = session.line;
    if (context.positionEdit) {
        if (line == ".") {
            return leaveEdit(session);
        }
        if (editBoard(*context.positionEdit, line)) {
            return Next::Continue;
        }
    }
    for (const Command& command : COMMANDS) {
        if (command.word == session.word) {
            return command.handle(session);
        }
    }
    // PyChess sends the pieces in hand after captures ("P_8"), which standard chess has none of.
    if (context.positionEdit && isHoldingsLine(line)) {
        return Next::Continue;
    }
    // A bare move, as interfaces send the move that hands Black the turn before "edit".
    if (session.argument.empty() && isMoveText(session.word)) {
        return playUserMove(session, session.word);
    }
    writeMessage(session.out,
                 {"Error (unknown command): ", session.word, " ", session.argument, "\n"});
    return Next::Continue;
}

}  // namespace

void writeBanner(std::ostream& out) {
    writeMessage(out, BANNER);
}

bool handleCommand(std::string_view line, EngineContext& context, std::ostream& out) {
    // Only the split at the first blank: tabs and carriage returns stay in the text.
    const std::size_t blank = line.find(' ');
    Session session{context, out, line, line.substr(0, blank),
                    blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1)};
    try {
        return dispatch(session) == Next::Continue;
    } catch (const std::bad_alloc&) {
        recoverFromExhaustedMemory(context, out, session.engineMoveAsked);
        return true;
    }
}

void recoverFromExhaustedMemory(EngineContext& context, std::ostream& out, bool engineWasToMove) {
    // The table may be half-way through growing a node: it goes whole, and the game as it
    // stands is replayed from its start and history.
    dropTable(context);
    writeMessage(out, OUT_OF_MEMORY_LINE);
    // The engine cannot find a move here, now or on a second try: it gives the game up, and
    // plays again from the next new game.
    if (engineWasToMove && context.gameStarted() && !context.forceMode &&
        context.currentPosition.sideToMove == context.engineSide) {
        writeMessage(out, "resign\n");
        context.forceMode = true;
    }
}

int runCommandLoop(std::istream& in, std::ostream& out, EngineContext& context,
                   bool promptWritten) {
    LineBuffer buffer;
    while (true) {
        // Kept on purpose: docs/architecture.md, What is fixed.
        if (!context.xboardMode && !promptWritten) {
            writeMessage(out, "> ");
        }
        promptWritten = false;
        std::optional<std::string_view> line = readLine(in, buffer);
        if (!line) {
            return 0;
        }
        if (line->back() == '\n') {
            line->remove_suffix(1);
        }
        if (!handleCommand(*line, context, out)) {
            return 0;
        }
    }
}

int runEngine(std::istream& in, std::ostream& out, const EngineOptions& options) {
    try {
        EngineContext context;
        context.thinkingAllowed = options.thinking;
        writeBanner(out);
        // Before the first line, whichever protocol it chooses.
        writeMessage(out, "> ");
        FirstLine first = readFirstLine(in);
        if (first.uci) {
            return runUci(in, out, context);
        }
        ReplayedInput replayed(std::move(first.bytes), first.ended ? nullptr : in.rdbuf());
        std::istream rest(&replayed);
        return runCommandLoop(rest, out, context, true);
    } catch (const OutputClosed&) {
        // The interface has gone; its end of the game is over.
        return 0;
    } catch (const std::bad_alloc&) {
        // Not even the engine's own record fits: nothing can be played.
        try {
            writeMessage(out, OUT_OF_MEMORY_LINE);
        } catch (const OutputClosed&) {
        }
        return 1;
    }
}

}  // namespace kestrow
