// The front end's one record of the game in progress and the engine's mode flags.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "model/game_state.h"
#include "search/position_table.h"
#include "search/search.h"

namespace kestrow {

// A board being set up square by square ("edit" mode), and the colour of the pieces placed
// next.
struct PositionEdit {
    Board board;
    Side colour = White;
};

struct EngineContext {
    // Moves of both sides are applied to it; while a table exists it equals the state of
    // the table's current node.
    GameState currentPosition;
    bool xboardMode = false;  // set by "xboard"; no prompt from then on
    Side engineSide = White;
    bool forceMode = false;  // the engine never moves by itself
    std::unique_ptr<PositionTable> positionTable;
    // Where the game began (the initial position or one set up) and every move played since;
    // taking moves back replays the rest from there.
    GameState startPosition;
    std::vector<Move> history;
    // Present between "edit" and ".".
    std::optional<PositionEdit> positionEdit;
    // Plies searched for the engine's moves and hints.
    int searchDepth = SEARCH_DEPTH;
    // Started with --thinking: the thinking line goes before each move while "post" is on.
    bool thinkingAllowed = false;
    bool post = false;

    // A game is in progress from "new", the first "go" or move, or a position set up, until
    // the process ends: exactly while it has a table.
    bool gameStarted() const { return positionTable != nullptr; }
};

// A fresh game from the starting position, the engine playing Black and waiting.
void newGame(EngineContext& context);

// The game goes on from `position` with a fresh table and an empty history. The engine's
// side and force mode stay as they are.
void startFromPosition(EngineContext& context, const GameState& position);

// Plays a legal move of the side to move through the table and records it. The move is
// taken by value: the caller's may live in a node that playing it frees.
void playMove(EngineContext& context, Move move);

// Takes back the last `halfmoves` moves: a fresh table from the starting position, with the
// moves before them replayed, so nothing of the line taken back stays in it. False, and
// nothing changed, when fewer moves have been played.
bool takeBack(EngineContext& context, std::size_t halfmoves);
// A fresh table for the game as it stands, built from its start and its history once the
// old table has gone: the current position stays, and nothing a search grew does.
void rebuildTable(EngineContext& context);

}  // namespace kestrow
