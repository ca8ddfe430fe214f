#include "front/command_loop.h"

#include <array>
#include <istream>
#include <ostream>
#include <string>

#include "front/engine_turn.h"
#include "front/move_text.h"
#include "front/protocol_output.h"

namespace kestrow {
namespace {

struct Session {
    EngineContext& context;
    std::ostream& out;
    std::string_view word;
    std::string_view argument;
};

constexpr std::array<std::string_view, 14> FEATURE_LINES = {
    "\nfeature analyze=0",
    "feature colors=0",
    "feature draw=0",
    "feature name=0",
    "feature pause=0",
    "feature ping=1",
    "feature reuse=0",
    "feature playother=1",
    "feature sigint=0",
    "feature sigterm=0",
    "feature time=0",
    "feature usermove=1",
    "feature variants=\"normal\"",
    "feature done=1\n",
};

enum class Next { Continue, Quit };

Next protover(Session& session) {
    std::string block;
    for (const std::string_view line : FEATURE_LINES) {
        block.append(line);
        block += '\n';
    }
    writeMessage(session.out, block);
    return Next::Continue;
}

Next newCommand(Session& session) {
    newGame(session.context);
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
    if (!context.gameStarted) {
        newGame(context);
    }
    context.engineSide = context.currentPosition.sideToMove;
    context.forceMode = false;
    engineTurn(context, session.out);
    return Next::Continue;
}

Next playother(Session& session) {
    EngineContext& context = session.context;
    context.forceMode = false;
    context.engineSide = opponentOf(context.currentPosition.sideToMove);
    return Next::Continue;
}

Next usermove(Session& session) {
    EngineContext& context = session.context;
    try {
        const Move move = parseUserMove(session.argument, context.currentPosition);
        // A move before any game starts one, as the first "go" does.
        if (!context.positionTable) {
            newGame(context);
        }
        context.currentPosition = context.positionTable->applyMove(move).state;
        reportGameEnd(context, session.out);
        if (!context.forceMode && context.currentPosition.sideToMove == context.engineSide) {
            engineTurn(context, session.out);
            reportGameEnd(context, session.out);
        }
    } catch (const IllegalMove&) {
        writeMessage(session.out, "Illegal move: " + std::string(session.argument) + "\n");
    } catch (const MoveParseError&) {
        writeMessage(session.out, "Error (unrecognized move): " + std::string(session.word) + " " +
                                      std::string(session.argument) + "\n");
    }
    return Next::Continue;
}

Next ping(Session& session) {
    writeMessage(session.out, "pong " + std::string(session.argument) + "\n");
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
constexpr std::array<Command, 19> COMMANDS = {{
    {"protover", protover}, {"new", newCommand}, {"xboard", xboard},
    {"force", force},       {"go", go},          {"playother", playother},
    {"usermove", usermove}, {"ping", ping},      {"quit", quit},
    {"accepted", ignore},   {"variant", ignore}, {"random", ignore},
    {"result", ignore},     {"post", ignore},    {"easy", ignore},
    {"hard", ignore},       {"?", ignore},       {"level", ignore},
    {"computer", ignore},
}};

// Up to and including the first newline, at most MAX_LINE_LENGTH bytes. False when nothing
// could be read.
bool readLine(std::istream& in, std::string& line) {
    line.clear();
    char byte = 0;
    while (line.size() < MAX_LINE_LENGTH && in.get(byte)) {
        line += byte;
        if (byte == '\n') {
            break;
        }
    }
    return !line.empty();
}

}  // namespace

void writeBanner(std::ostream& out) {
    std::string banner = "\n";
    banner.append(BANNER_NAME).append(" ").append(BANNER_CREDITS).append("\n\n");
    writeMessage(out, banner);
}

bool handleCommand(std::string_view line, EngineContext& context, std::ostream& out) {
    // Only the split at the first blank: tabs and carriage returns stay in the text.
    const std::size_t blank = line.find(' ');
    Session session{context, out, line.substr(0, blank),
                    blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1)};
    for (const Command& command : COMMANDS) {
        if (command.word == session.word) {
            return command.handle(session) == Next::Continue;
        }
    }
    writeMessage(out, "Error (unknown command): " + std::string(session.word) + " " +
                          std::string(session.argument) + "\n");
    return true;
}

int runCommandLoop(std::istream& in, std::ostream& out, EngineContext& context) {
    std::string line;
    while (true) {
        if (!context.xboardMode) {
            writeMessage(out, "> ");
        }
        if (!readLine(in, line)) {
            return 0;
        }
        if (line.back() == '\n') {
            line.pop_back();
        }
        if (!handleCommand(line, context, out)) {
            return 0;
        }
    }
}

int runEngine(std::istream& in, std::ostream& out) {
    EngineContext context;
    writeBanner(out);
    return runCommandLoop(in, out, context);
}

}  // namespace kestrow
