// The protocol's command loop: one line read, handled completely, then the next.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

#include "front/engine_context.h"

namespace kestrow {

// One read yields at most this many bytes; a longer line arrives as several commands.
inline constexpr std::size_t MAX_LINE_LENGTH = 1023;

// The banner line: the name and revision, a blank, the credits.
// Kept on purpose: docs/architecture.md, What is fixed.
inline constexpr std::string_view BANNER_NAME = "Kestrow (r19)";
inline constexpr std::string_view BANNER_CREDITS =
    "a small full-width chess engine for XBoard and WinBoard";

// The banner as it is written: an empty line, the banner line, another empty line.
inline constexpr std::string_view BANNER =
    "\nKestrow (r19) a small full-width chess engine for XBoard and WinBoard\n\n";
static_assert(BANNER.size() == BANNER_NAME.size() + BANNER_CREDITS.size() + 4 &&
              BANNER.substr(1, BANNER_NAME.size()) == BANNER_NAME &&
              BANNER.substr(BANNER_NAME.size() + 2, BANNER_CREDITS.size()) == BANNER_CREDITS);

// Told to the user, after "tellusererror ", when a command cannot get the memory it needs.
inline constexpr std::string_view OUT_OF_MEMORY_MESSAGE =
    "Kestrow has run out of memory: this position needs more than the engine can have.";
// The whole line, written as it stands: telling the user needs no memory.
inline constexpr std::string_view OUT_OF_MEMORY_LINE =
    "tellusererror Kestrow has run out of memory: this position needs more than the engine can "
    "have.\n";
static_assert(OUT_OF_MEMORY_LINE.size() == OUT_OF_MEMORY_MESSAGE.size() + 15 &&
              OUT_OF_MEMORY_LINE.substr(0, 14) == "tellusererror " &&
              OUT_OF_MEMORY_LINE.substr(14, OUT_OF_MEMORY_MESSAGE.size()) == OUT_OF_MEMORY_MESSAGE);

// Writes the banner.
void writeBanner(std::ostream& out);

// Handles one line of input (without its newline). Returns false once the engine is to
// stop ("quit").
bool handleCommand(std::string_view line, EngineContext& context, std::ostream& out);

// After a command ran out of memory: the table and everything a search grew in it go, the
// game stays as it stands (the next search rebuilds the table), and the user is told. When
// the command asked for the engine's move and the engine is still to move, it resigns.
// Takes no memory.
void recoverFromExhaustedMemory(EngineContext& context, std::ostream& out, bool engineWasToMove);

// Prompts (until "xboard"; not again for the first read when `promptWritten`), reads and
// handles commands until "quit" or the end of input. A command that runs out of memory is
// recovered from and the loop goes on; a write that fails throws OutputClosed out of it.
// Returns the exit status, which is always 0.
int runCommandLoop(std::istream& in, std::ostream& out, EngineContext& context,
                   bool promptWritten = false);

// What the command line asks for.
struct EngineOptions {
    // --thinking: "post" turns the thinking line on.
    bool thinking = false;
};

// The whole engine on the given streams: the banner and the prompt, then the protocol the
// first line chooses (UCI for "uci", the XBoard protocol for anything else), until the input
// ends or a write fails because the interface has stopped reading (status 0). Should the
// engine not even get the memory to start, it writes the out-of-memory line if it can and
// returns 1.
int runEngine(std::istream& in, std::ostream& out, const EngineOptions& options = {});

}  // namespace kestrow
