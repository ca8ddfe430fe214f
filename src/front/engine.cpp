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

// What the engine keeps for the session, made when memory allows within a few tries.
template <typename Record>
std::unique_ptr<Record> makeRecord() {
    return withTries([] { return std::make_unique<Record>(); }, [] { holdExceptionRoom(); });
}

// The banner, and the prompt before the first line.
void greet(std::ostream& out, const EngineOptions& options) {
    writeMessage(out, BANNER);
    if (options.terminal) {
        writeMessage(out, "Type help for the commands, quit to leave.\n");
    }
    // Before the first line, whichever protocol it chooses.
    writeMessage(out, "> ");
}

// The engine's answer to running out of the memory it cannot do without, and to an interface
// that has stopped reading: the status it ends with.
template <typename Body>
int guardedRun(std::ostream& out, Body body) {
    try {
        return body();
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

std::unique_ptr<UciState> makeUciState(Game& game) {
    return withTries([] { return std::make_unique<UciState>(); }, [&game] { game.dropTable(); });
}

int run(std::istream& in, std::ostream& out, const EngineOptions& options) {
    const auto session = makeRecord<Session>();
    greet(out, options);
    Game& game = session->game;
    LineReader input(in, session->line);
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
            state = makeUciState(game);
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
    return guardedRun(out, [&] {
        if (!holdExceptionRoom()) {
            writeMessage(out, OUT_OF_MEMORY_LINE);
            return 1;
        }
        return run(in, out, options);
    });
}

struct EngineFeed::Parts {
    Session session;
    std::unique_ptr<UciState> uci;
    CecpState cecp;
};

// A step of the engine, stopping it with runEngine's status when it ends it or fails as
// runEngine would.
template <typename Step>
void EngineFeed::guarded(Step step) {
    bool goesOn = false;
    const int status = guardedRun(out_, [&] {
        goesOn = step();
        return status_;
    });
    if (!goesOn) {
        stage_ = Stage::Stopped;
        status_ = status;
    }
}

EngineFeed::EngineFeed(std::ostream& out, const EngineOptions& options)
    : out_(out), options_(options) {
    guarded([this] {
        if (!holdExceptionRoom()) {
            writeMessage(out_, OUT_OF_MEMORY_LINE);
            status_ = 1;
            return false;
        }
        parts_ = makeRecord<Parts>();
        greet(out_, options_);
        return true;
    });
}

EngineFeed::~EngineFeed() = default;

bool EngineFeed::line(std::string_view text, bool newline) {
    if (stage_ == Stage::Stopped) {
        return false;
    }
    guarded([&] {
        Game& game = parts_->session.game;
        CecpState& cecp = parts_->cecp;
        if (stage_ == Stage::First && isUciLine(text)) {
            try {
                parts_->uci = makeUciState(game);
            } catch (const std::bad_alloc&) {
                writeMessage(out_, UCI_OUT_OF_MEMORY);
                status_ = 1;
                return false;
            }
            stage_ = Stage::Uci;
            return handleUciLine("uci", out_, game, *parts_->uci, status_);
        }
        if (stage_ == Stage::Uci) {
            return handleUciLine(text, out_, game, *parts_->uci, status_);
        }
        if (stage_ == Stage::First) {
            stage_ = Stage::Cecp;
            cecp.thinkingAllowed = options_.thinking;
        }
        if (!handleCecpLine(FirstLine{text, newline}, game, cecp, out_)) {
            status_ = 0;
            return false;
        }
        // Kept on purpose: docs/architecture.md, What is fixed.
        if (!cecp.xboardMode) {
            writeMessage(out_, "> ");
        }
        return true;
    });
    return stage_ != Stage::Stopped;
}

void EngineFeed::end() {
    if (stage_ == Stage::Stopped) {
        return;
    }
    guarded([this] {
        if (stage_ == Stage::Uci) {
            endUci(out_, parts_->session.game, *parts_->uci);
        }
        status_ = 0;
        return false;
    });
}

}  // namespace kestrow
