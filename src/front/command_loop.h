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
inline constexpr std::string_view BANNER_NAME = "Kestrow (r19)";
inline constexpr std::string_view BANNER_CREDITS =
    "a small full-width chess engine for XBoard and WinBoard";

// Told to the user, after "tellusererror ", when a search cannot get the memory it needs.
inline constexpr std::string_view OUT_OF_MEMORY_MESSAGE =
    "Kestrow has run out of memory: this position needs more than the engine can have.";

// Writes the banner.
void writeBanner(std::ostream& out);

// Handles one line of input (without its newline). Returns false once the engine is to
// stop ("quit").
bool handleCommand(std::string_view line, EngineContext& context, std::ostream& out);

// After a command ran out of memory: everything the table grew is freed and the game as
// it stands is rebuilt, the user is told, and the engine resigns when the move was its own.
void recoverFromExhaustedMemory(EngineContext& context, std::ostream& out);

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
// ends or a write fails because the interface has stopped reading.
int runEngine(std::istream& in, std::ostream& out, const EngineOptions& options = {});

}  // namespace kestrow
