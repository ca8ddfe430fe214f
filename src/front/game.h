// The game in progress, as both protocols play it: where it began, the moves since, the
// position on the board and the table its searches grow; playing, taking back, setting up,
// searching within the memory there is, and how the game stands.
//
// When memory runs out. The game itself never needs memory once it is made: the history
// has room for a whole game, a position is a value, and the table is derived data that goes
// when it cannot follow a move (the next search builds it again). So playing, taking back and
// setting up always succeed, and the game is always the one the interface sees. A search
// that runs out drops its table and does what its Shortfall says: a CECP engine gives the
// move up (and resigns), a UCI engine tries again shallower, down to one ply, and then takes
// the first legal move, found without a table, since every "go" needs its bestmove. Other
// work that needs memory (reading a FEN, for one) goes through withRoom, which tries it again
// with the table dropped; what still fails after that is the protocol's to tell.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "model/game_state.h"
#include "model/move.h"
#include "search/position_table.h"
#include "search/search.h"

namespace kestrow {

// Holds memory back for the exception that reports memory running out, and has a failing
// allocation give it back before it throws. The C++ runtime takes an exception's storage from
// the heap, and from a pool of its own, made at start-up, only when the heap has none; under a
// tight address-space limit that pool may never have been made, and a bad_alloc thrown then
// would end the program. Taken again whenever the table goes. False when it cannot be had:
// the engine then cannot go on safely, and stops.
bool holdExceptionRoom();

// How often work that needs memory is tried when memory runs out.
inline constexpr int MEMORY_TRIES = 4;

// `work()`, tried MEMORY_TRIES times in all when memory runs out, with `between()` before each
// try after the first (which frees what it can); the last failure passes on. The work must
// change nothing before its last allocation.
template <typename Work, typename Between>
auto withTries(Work work, Between between) -> decltype(work()) {
    for (int tries = 1;; ++tries) {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            if (tries == MEMORY_TRIES) {
                throw;
            }
            between();
        }
    }
}

// More halfmoves than any game can have: the halfmove limit leaves at most 50 between two
// pawn moves or captures, and 16 pawns with six steps each and 30 pieces to take allow at most
// 126 of those.
inline constexpr std::size_t MAX_GAME_HALFMOVES = 8192;

// How the game stands for the side to move.
enum class Outcome { Playing, Checkmated, FiftyMoveRule, Stalemate };

// What a search does when memory runs out.
enum class Shortfall {
    GiveUp,     // no move
    Shallower,  // the deepest shallower search that fits, else the first legal move
};

struct SearchResult {
    // The search's report, or that of the shallower search that fitted; none when the side to
    // move has no move or no search fitted.
    std::optional<SearchReport> report;
    // The move to play: the report's first, else under Shallower the first legal move (of the
    // moves searched); none when the side to move has none or under GiveUp nothing fitted.
    std::optional<Move> move;
    // The search asked for did not fit.
    bool memoryRanOut = false;
};

class Game {
  public:
    // The starting position, not started. Takes the history's room; the one step that can
    // fail for memory.
    Game();

    // A new game from `position`, with no moves played, and its table made, as far as memory
    // allows, so that the first search does not wait for fresh pages. Needs no memory.
    void start(const GameState& position);
    // Set by start, until the process ends.
    bool started() const { return started_; }

    const GameState& position() const { return position_; }
    const GameState& startPosition() const { return start_; }
    const std::vector<Move>& moves() const { return history_; }

    // Plays a legal move of the side to move. Needs no memory: should the table not follow,
    // it goes. The move is taken by value: the caller's may live in a node playing it frees.
    void play(Move move);
    // Takes back the last `halfmoves` moves; the table goes. False, and nothing changed, when
    // fewer have been played.
    bool takeBack(std::size_t halfmoves);
    Outcome outcome() const;

    // Searches the position `depth` plies deep (at most SEARCH_DEPTH) and reports its best
    // `lineCount` root moves (of `rootMoves` only, when not empty), within the memory there
    // is, as `shortfall` says. Throws nothing.
    SearchResult search(int depth, std::size_t lineCount, std::span<const Move> rootMoves,
                        Shortfall shortfall);
    // After the engine's answer, which the interface nearly always plays next: the table
    // plays it now, and frees what it leaves behind while the interface thinks; the game waits
    // for the interface. A matter of speed only: when the game goes another way, the table is
    // built again for it, and every answer stays the same.
    void playAhead(const Move& answer);

    // `work()`, tried again with the table dropped when memory runs out (see withTries).
    template <typename Work>
    auto withRoom(Work work) -> decltype(work()) {
        return withTries(work, [this] { dropTable(); });
    }
    // The table at the game's position, built ahead of a search when there is none, as far
    // as memory allows.
    void buildTable();
    // Gives the table back, and holds the exception room again; the game stays. Needs no
    // memory.
    void dropTable();
    // The table, when there is one (for tests and tools).
    const PositionTable* table() const { return table_.get(); }

  private:
    // The table at the game's position, built when there is none.
    PositionTable& gameTable();
    // Does `work` on the table; when memory runs out, the table, which may be half-way
    // through a change, goes whole.
    template <typename Work>
    void withTableOrNone(Work work) {
        try {
            work();
        } catch (const std::bad_alloc&) {
            dropTable();
        }
    }

    GameState start_;
    std::vector<Move> history_;
    GameState position_;
    std::unique_ptr<PositionTable> table_;
    // The engine's answer, when the table has played it and the game not yet (playAhead).
    std::optional<Move> tableAhead_;
    bool started_ = false;
};

}  // namespace kestrow
