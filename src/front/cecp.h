// The XBoard protocol (CECP, version 2) over the game: its command table, the flags it keeps
// beside the game, edit mode, and the engine's turn with its thinking line and result lines.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "front/game.h"
#include "front/line_input.h"
#include "front/protocol_output.h"
#include "model/board.h"
#include "search/search.h"

namespace kestrow {

// One command is at most this many bytes, newline included; a longer line arrives as
// several commands.
inline constexpr std::size_t MAX_LINE_LENGTH = 1023;

// Told to the user, after "tellusererror ", when a command cannot get the memory it needs.
inline constexpr char OUT_OF_MEMORY_MESSAGE[] =
    "Kestrow has run out of memory: this position needs more than the engine can have.";
// The whole line, written as it stands: telling the user needs no memory.
inline constexpr auto OUT_OF_MEMORY_LINE =
    joinedText("tellusererror ", OUT_OF_MEMORY_MESSAGE, "\n");

// A board being set up square by square ("edit" mode), and the colour of the pieces placed
// next.
struct PositionEdit {
    Board board;
    Side colour = White;
};

// What the protocol keeps beside the game.
struct CecpState {
    bool xboardMode = false;  // set by "xboard"; no prompt from then on
    // Black until told otherwise, as after "new": a game set up before any "new" is answered
    // as one after it.
    Side engineSide = Black;
    bool forceMode = false;  // the engine never moves by itself
    // Present between "edit" and ".".
    std::optional<PositionEdit> positionEdit;
    // Plies searched for the engine's moves and hints.
    int searchDepth = SEARCH_DEPTH;
    // Started with --thinking: the thinking line goes before each move while "post" is on.
    bool thinkingAllowed = false;
    bool post = false;
    // Between "analyze" and "exit" (only with --thinking).
    bool analyzing = false;
};

// One line of edit mode: "#" clears the board, "c" changes the colour of the pieces placed
// next, a piece letter and a square ("Pa4", "ke8") puts a piece there, "x" and a square
// empties it. False, and nothing changed, for any other line ("." included).
bool editBoard(PositionEdit& edit, std::string_view line);

// A line of edit mode that names pieces in hand: a piece letter and two characters that are
// no square ("P_8", "Pj1").
bool isHoldingsLine(std::string_view line);

// Handles one line of input (without its newline). Returns false once the engine is to
// stop ("quit"). A command that runs out of memory is recovered from: the table goes, the
// user is told, and the engine resigns when the command asked for its move.
bool handleCecpCommand(std::string_view line, Game& game, CecpState& state, std::ostream& out);

// The line that chose the protocol, read already: `newline` when a newline ended it.
struct FirstLine {
    std::string_view text;
    bool newline = true;
};

// A whole line read already, in the pieces of at most MAX_LINE_LENGTH bytes that the loop of
// runCecp reads it in, with the prompt between them: false once the engine is to stop.
bool handleCecpLine(FirstLine line, Game& game, CecpState& state, std::ostream& out);

// Handles `first`, when given (its prompt written already), then prompts (until "xboard"),
// reads and handles commands until "quit" or the end of input. Returns the exit status, 0.
int runCecp(LineReader& input, std::ostream& out, Game& game, CecpState& state,
            std::optional<FirstLine> first = std::nullopt);

}  // namespace kestrow
