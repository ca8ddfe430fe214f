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

// More halfmoves than any game can have: the halfmove limit leaves at most 50 between two
// pawn moves or captures, and 16 pawns with six steps each and 30 pieces to take allow at most
// 126 of those.
inline constexpr std::size_t MAX_GAME_HALFMOVES = 8192;

struct EngineContext {
    // The history's room for a whole game is taken here, so that recording a move never
    // needs memory: a move the interface has played is always the engine's too.
    EngineContext() { history.reserve(MAX_GAME_HALFMOVES); }

    // Moves of both sides are applied to it; while a table exists it equals the state of
    // the table's current node, but for the engine's answer that the table may have played
    // ahead (tableAhead).
    GameState currentPosition;
    bool xboardMode = false;  // set by "xboard"; no prompt from then on
    Side engineSide = White;
    bool forceMode = false;  // the engine never moves by itself
    // The table of the game, or none before any game and after memory ran out: the game is
    // its start and history, and the table is rebuilt from them before the next search.
    std::unique_ptr<PositionTable> positionTable;
    // The engine's answer, when the table has played it before the game has (see
    // playAheadInTable).
    std::optional<Move> tableAhead;
    // Where the game began (the initial position or one set up) and every move played since;
    // taking moves back replays the rest from there.
    GameState startPosition;
    std::vector<Move> history;
    // Present between "edit" and ".".
    std::optional<PositionEdit> positionEdit;
    // Set by "new", the first "go" or move, or a position set up, until the process ends.
    bool started = false;
    // Plies searched for the engine's moves and hints.
    int searchDepth = SEARCH_DEPTH;
    // Started with --thinking: the thinking line goes before each move while "post" is on.
    bool thinkingAllowed = false;
    bool post = false;

    bool gameStarted() const { return started; }
};

// A fresh game from the starting position, the engine playing Black and waiting.
void newGame(EngineContext& context);

// The first game, begun by a move or "go" before any "new": as newGame, but force mode stays
// as the interface set it.
void startFirstGame(EngineContext& context);

// The game goes on from `position` with a fresh table and an empty history. The engine's
// side and force mode stay as they are.
void startFromPosition(EngineContext& context, const GameState& position);

// Plays a legal move of the side to move and records it, through the table when there is
// one, which frees what the game can no longer reach. The move is taken by value: the
// caller's may live in a node that playing it frees.
void playMove(EngineContext& context, Move move);

// After the engine's answer through UCI, whose interface nearly always plays it with its next
// position: the table plays it now, and frees what it leaves behind while the interface
// thinks; the game waits for the interface. A pure matter of speed: when the game goes
// another way, the table is rebuilt for it, and every answer stays the same.
void playAheadInTable(EngineContext& context, const Move& answer);

// Takes back the last `halfmoves` moves: the history is cut and the current position
// replayed from the start before anything needs memory, then a fresh table holds the moves
// before them, so nothing of the line taken back stays in it. False, and nothing changed,
// when fewer moves have been played.
bool takeBack(EngineContext& context, std::size_t halfmoves);

// The table of the game in progress, built for the position on the board when there is none
// or when it has played ahead of the game; nothing changes when that runs out of memory.
PositionTable& gameTable(EngineContext& context);

// Gives the table and everything a search grew in it back after memory ran out: the game
// stays as its start and history say, the current position replayed from them. Needs no
// memory of its own.
void dropTable(EngineContext& context);

}  // namespace kestrow
