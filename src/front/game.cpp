#include "front/game.h"

#include <cstdlib>

#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {
namespace {

// Room a game's table takes when it is made, before the interface asks for a move: what
// most middlegame searches store (4 MiB of nodes), so that the first reply of a process does
// not wait for fresh pages. Larger searches take the rest as they go.
constexpr std::size_t RESERVED_NODES = 65'536;

constexpr std::size_t EXCEPTION_ROOM_BYTES = 16 * 1024;
void* exceptionRoom = nullptr;

// Called by a failing operator new: the room goes back to the heap, and the failure is thrown
// into it.
void giveExceptionRoomBack() {
    std::free(exceptionRoom);
    exceptionRoom = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

bool holdExceptionRoom() {
    if (exceptionRoom == nullptr) {
        exceptionRoom = std::malloc(EXCEPTION_ROOM_BYTES);
    }
    if (exceptionRoom == nullptr) {
        return false;
    }
    std::set_new_handler(&giveExceptionRoomBack);
    return true;
}

Game::Game() {
    history_.reserve(MAX_GAME_HALFMOVES);
}

void Game::start(const GameState& position) {
    // The old game's table goes before the new one is built.
    dropTable();
    start_ = position;
    position_ = position;
    history_.clear();
    started_ = true;
    buildTable();
}

void Game::play(Move move) {
    // Recorded first, in room taken beforehand: a move the interface has played is always
    // the game's too.
    history_.push_back(move);
    position_ = makeMove(position_, move);
    if (tableAhead_) {
        if (*tableAhead_ == move) {
            tableAhead_.reset();
            return;
        }
        // The game went another way than the table: it is built again when a search needs it.
        dropTable();
    }
    if (table_) {
        withTableOrNone([&] { table_->applyMove(move); });
    }
}

bool Game::takeBack(std::size_t halfmoves) {
    if (halfmoves > history_.size()) {
        return false;
    }
    history_.resize(history_.size() - halfmoves);
    // Nothing of the line taken back stays in the table.
    dropTable();
    position_ = start_;
    for (const Move& move : history_) {
        position_ = makeMove(position_, move);
    }
    buildTable();
    return true;
}

Outcome Game::outcome() const {
    if (!legalMoves(position_).empty()) {
        return Outcome::Playing;
    }
    if (isLost(position_)) {
        return Outcome::Checkmated;
    }
    return position_.halfMoveClock >= HALFMOVE_LIMIT ? Outcome::FiftyMoveRule : Outcome::Stalemate;
}

SearchResult Game::search(int depth, std::size_t lineCount, std::span<const Move> rootMoves,
                          Shortfall shortfall) {
    SearchResult result;
    const MoveList moves = legalMoves(position_);
    if (moves.empty()) {
        return result;
    }
    for (int tried = depth; tried >= 1; --tried) {
        try {
            // Before any game there is no table to search in; a scratch one leaves none.
            std::unique_ptr<PositionTable> scratch;
            if (!started_) {
                scratch = std::make_unique<PositionTable>(position_);
            }
            PositionTable& table = scratch ? *scratch : gameTable();
            result.report = searchAndReport(table, position_, tried, lineCount, rootMoves);
            result.move = result.report->lines.front().pv.front();
            return result;
        } catch (const std::bad_alloc&) {
            // The table may be half-way through growing a node: it goes whole.
            result.memoryRanOut = true;
            dropTable();
            if (shortfall == Shortfall::GiveUp) {
                return result;
            }
        }
    }
    result.move = rootMoves.empty() ? moves[0] : rootMoves.front();
    return result;
}

void Game::playAhead(const Move& answer) {
    if (!table_ || tableAhead_) {
        return;
    }
    withTableOrNone([&] {
        table_->applyMove(answer);
        tableAhead_ = answer;
    });
}

void Game::dropTable() {
    table_.reset();
    tableAhead_.reset();
    holdExceptionRoom();
}

void Game::buildTable() {
    // When that fails, the first search builds it, or does without.
    withTableOrNone([this] { gameTable(); });
}

PositionTable& Game::gameTable() {
    if (tableAhead_) {
        // The game stayed where the engine answered: the table that went on holds another
        // position.
        dropTable();
    }
    if (!table_) {
        // A position is the same whatever the way to it, so the table starts from the one
        // on the board.
        auto table = std::make_unique<PositionTable>(position_);
        table->reserve(RESERVED_NODES);
        table_ = std::move(table);
    }
    return *table_;
}

}  // namespace kestrow
