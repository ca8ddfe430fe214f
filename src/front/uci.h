// The UCI protocol over the same game and search as the XBoard protocol: a table of command
// words and a formatter of the search's report.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "front/engine_context.h"
#include "model/move.h"

namespace kestrow {

// Reads UCI commands, whole lines of any length, and answers them until "quit" or the end of
// input; the line "uci" that chose the protocol has been read already and is answered first.
// Returns the exit status, 0.
int runUci(std::istream& in, std::ostream& out, EngineContext& context);

}  // namespace kestrow
