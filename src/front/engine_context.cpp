#include "front/engine_context.h"

#include <new>

#include "model/make_move.h"

namespace kestrow {
namespace {

// Room a game's table takes when it is made, before the interface asks for a move: about
// what an opening search stores (2 MiB of nodes), so that the first reply of a process does
// not wait for fresh pages. Larger searches take the rest as they go.
constexpr std::size_t RESERVED_NODES = 16'384;

// The game's start and the same position as the fresh table's root, with nothing else of a
// game.
void resetGame(EngineContext& context, const GameState& start) {
    // The old game's table goes before the new one is built.
    context.positionTable.reset();
    context.tableAhead.reset();
    context.startPosition = start;
    context.currentPosition = start;
    context.history.clear();
    context.started = true;
    gameTable(context);
}

}  // namespace

void newGame(EngineContext& context) {
    context.forceMode = false;
    context.engineSide = Black;
    context.positionEdit.reset();
    resetGame(context, GameState());
}

void startFirstGame(EngineContext& context) {
    context.engineSide = Black;
    context.positionEdit.reset();
    resetGame(context, GameState());
}

void startFromPosition(EngineContext& context, const GameState& position) {
    resetGame(context, position);
}

void playMove(EngineContext& context, Move move) {
    // Recorded first: should memory run out while the table plays it, the game rebuilt from
    // the history has it too.
    context.history.push_back(move);
    if (context.tableAhead) {
        if (*context.tableAhead == move) {
            context.tableAhead.reset();
            context.currentPosition = context.positionTable->current().state;
            return;
        }
        // The game went another way than the table: it is rebuilt when a search needs it.
        dropTable(context);
    }
    if (context.positionTable) {
        context.currentPosition = context.positionTable->applyMove(move).state;
    } else {
        context.currentPosition = makeMove(context.currentPosition, move);
    }
}

void playAheadInTable(EngineContext& context, const Move& answer) {
    if (!context.positionTable || context.tableAhead) {
        return;
    }
    try {
        context.positionTable->applyMove(answer);
        context.tableAhead = answer;
    } catch (const std::bad_alloc&) {
        // The table may have moved on without freeing all it left: it goes, and the game
        // does not need it.
        dropTable(context);
    }
}

bool takeBack(EngineContext& context, std::size_t halfmoves) {
    if (halfmoves > context.history.size()) {
        return false;
    }
    context.history.resize(context.history.size() - halfmoves);
    // The taken-back game is complete without the table, which is rebuilt from it.
    dropTable(context);
    gameTable(context);
    return true;
}

PositionTable& gameTable(EngineContext& context) {
    if (context.tableAhead) {
        // The game stayed where the engine answered: the table that went on holds another
        // position.
        dropTable(context);
    }
    if (!context.positionTable) {
        // A position is the same whatever the way to it, so the table starts from the one
        // on the board.
        auto table = std::make_unique<PositionTable>(context.currentPosition);
        table->reserve(RESERVED_NODES);
        context.positionTable = std::move(table);
    }
    return *context.positionTable;
}

void dropTable(EngineContext& context) {
    context.positionTable.reset();
    context.tableAhead.reset();
    if (context.started) {
        GameState position = context.startPosition;
        for (const Move& move : context.history) {
            position = makeMove(position, move);
        }
        context.currentPosition = position;
    }
}

}  // namespace kestrow
