// The UCI protocol over the game: a table of command words and a formatter of the search's
// report.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/game.h"
#include "front/line_input.h"
#include "front/protocol_output.h"
#include "model/move.h"

namespace kestrow {

// Said when a command cannot get the memory it needs.
inline constexpr std::string_view UCI_OUT_OF_MEMORY = "info string out of memory\n";

// A "bestmove" line in storage of its own: held until "stop", or written, without memory.
using BestMoveLine = TextBuffer<32>;

// What the protocol keeps beside the game: its options, a held bestmove, and the room its
// commands are read into and answered from, taken when it is made, so that no command needs
// memory but for what a search or a FEN takes.
struct UciState {
    UciState();

    std::size_t multiPv = 1;
    int searchDepth = SEARCH_DEPTH;
    // UCI_LimitStrength and UCI_Elo: when the strength is limited, the rating chooses the
    // level instead of Depth.
    bool limitStrength = false;
    int elo;
    // The bestmove of a "go infinite" or "go ponder", written on "stop" or "ponderhit".
    std::optional<BestMoveLine> heldBestMove;
    // A line's words, a position's moves (or those of searchmoves) and a message's text.
    std::vector<std::string_view> words;
    std::vector<Move> moves;
    std::string message;
};

// Answers the line "uci" that chose the protocol, then reads UCI commands, whole lines of any
// length, and answers them until "quit" or the end of input. Returns the exit status: 0, or 1
// when memory runs out so lastingly that the interface's position cannot be set up, which the
// engine says first.
int runUci(LineReader& input, std::ostream& out, Game& game, UciState& state);

// The same session for a host that hands the engine its lines as they come: each line
// (without its newline, "uci" first) answered as runUci answers it; false once the session is
// over ("quit", or the position that cannot be set up), with its exit status in `status`.
// endUci is the end of the input.
bool handleUciLine(std::string_view line, std::ostream& out, Game& game, UciState& state,
                   int& status);
void endUci(std::ostream& out, Game& game, UciState& state);

}  // namespace kestrow
