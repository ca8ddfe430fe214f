#include "front/engine.h"

#include <cstdlib>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "front/cecp.h"
#include "front/game.h"
#include "front/line_input.h"
#include "front/uci.h"

namespace kestrow {
namespace {

bool isBlankOrTab(char byte) {
    return byte == ' ' || byte == '\t';
}

// The line "uci", with blanks and tabs around it and a carriage return at its end.
bool isUciLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    while (!line.empty() && isBlankOrTab(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && isBlankOrTab(line.back())) {
        line.remove_suffix(1);
    }
    return line == "uci";
}

// Whether a line that begins with `start` can still be "uci" with blanks around it.
bool couldBeUciLine(std::string_view start) {
    const std::size_t first = start.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return true;
    }
    std::string_view rest = start.substr(first);
    if (!std::string_view("uci").starts_with(rest.substr(0, 3))) {
        return false;
    }
    return rest.size() <= 3 || rest.substr(3).find_first_not_of(" \t") == std::string_view::npos;
}

// What the engine keeps for the whole session, whichever protocol it speaks: made before the
// first line is read, so that no command needs memory to be read.
struct Session {
    Session() { line.reserve(LineReader::ROOM); }
    Game game;
    std::string line;
};

int run(std::istream& in, std::ostream& out, const EngineOptions& options) {
    const auto session =
        withTries([] { return std::make_unique<Session>(); }, [] { holdExceptionRoom(); });
    Game& game = session->game;
    LineReader input(in, session->line);
    writeMessage(out, BANNER);
    if (options.terminal) {
        writeMessage(out, "Type help for the commands, quit to leave.\n");
    }
    // Before the first line, whichever protocol it chooses.
    writeMessage(out, "> ");
    // The first line, no further into it than the XBoard protocol's reader would go before
    // answering: its first piece, and the rest only while the line can still be "uci".
    if (input.read(MAX_LINE_LENGTH) == LineReader::Read::End) {
        return 0;
    }
    if (input.ending() == LineReader::Ending::Limit && couldBeUciLine(input.line())) {
        input.readRest(&game);
    }
    if (input.ending() != LineReader::Ending::Limit && isUciLine(input.line())) {
        std::unique_ptr<UciState> state;
        try {
            state = withTries([] { return std::make_unique<UciState>(); },
                              [&game] { game.dropTable(); });
        } catch (const std::bad_alloc&) {
            writeMessage(out, UCI_OUT_OF_MEMORY);
            return 1;
        }
        return runUci(input, out, game, *state);
    }
    CecpState state;
    state.thinkingAllowed = options.thinking;
    // Handed on whole: the XBoard protocol reads it in its own pieces, all of them before it
    // reads on.
    return runCecp(input, out, game, state,
                   FirstLine{input.line(), input.ending() == LineReader::Ending::Newline});
}

}  // namespace

int runEngine(std::istream& in, std::ostream& out, const EngineOptions& options) {
    try {
        if (!holdExceptionRoom()) {
            writeMessage(out, OUT_OF_MEMORY_LINE);
            return 1;
        }
        return run(in, out, options);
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
