// The whole engine on a pair of streams: the banner, the prompt, and the protocol that the
// first line chooses.
#pragma once

#include <iosfwd>
#include <string_view>

#include "front/protocol_output.h"

namespace kestrow {

// The banner line: the name and revision, a blank, the credits.
// Kept on purpose: docs/architecture.md, What is fixed.
inline constexpr char BANNER_NAME[] = "Kestrow (r19)";
inline constexpr char BANNER_CREDITS[] = "a small full-width chess engine for XBoard and WinBoard";
// The banner as it is written: an empty line, the banner line, another empty line.
inline constexpr auto BANNER = joinedText("\n", BANNER_NAME, " ", BANNER_CREDITS, "\n\n");

// What the command line asks for.
struct EngineOptions {
    // --thinking: "post" turns the thinking line on.
    bool thinking = false;
    // A person types at a terminal (no interface): the first prompt says how to get help.
    bool terminal = false;
};

// The engine until the input ends or a write fails because the interface has stopped reading
// (status 0): the banner and the prompt, then UCI when the first line is "uci" (blanks, tabs
// and a carriage return around it aside), the XBoard protocol for anything else. Should the
// engine not get the memory to start, or memory run out for good where the protocol cannot go
// on without it, it says so if it can and returns 1.
int runEngine(std::istream& in, std::ostream& out, const EngineOptions& options = {});

}  // namespace kestrow
