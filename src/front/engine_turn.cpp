/*
 * Searches for the engine's move, announces it and plays it, and separately reports a finished
 * game. Both work on the shared context: playing a move changes the position there, so the end
 * check has to come after the move it is to judge.
 */
#include "front/engine_turn.h"

#include <cassert>
#include <ostream>
#include <string>
#include <string_view>

#include "front/move_text.h"
#include "front/protocol_output.h"
#include "movegen/legal_moves.h"
#include "search/search.h"

namespace kestrow {
namespace {

// The protocol's mate scores: 100000 and the moves to mate, negative when mated.
constexpr long MATE_SCORE = 100'000;

}  // namespace

std::string thinkingLine(const SearchReport& report) {
    assert(!report.lines.empty());
    const SearchLine& line = report.lines.front();
    long score = centipawns(line);
    if (const std::optional<int> mate = mateDistance(line)) {
        // Mate in 3 gives 100003; being mated in 2, a distance of -2, gives -100002.
        score = *mate > 0 ? MATE_SCORE + *mate : -(MATE_SCORE - *mate);
    }
    std::string text = std::to_string(report.depth) + " " + std::to_string(score) + " " +
                       std::to_string(report.elapsed.count() / 10) + " " +
                       std::to_string(report.nodes);
    for (const Move& move : line.pv) {
        text.append(" ").append(formatMove(move));
    }
    return text + "\n";
}

void engineTurn(EngineContext& context, std::ostream& out) {
    const SearchReport report =
        searchAndReport(gameTable(context), context.currentPosition, context.searchDepth, 1);
    // Without a line there is no move to take, so nothing is written and the game stays unchanged.
    if (report.lines.empty()) {
        return;
    }
    const Move best = report.lines.front().pv.front();
    if (context.thinkingAllowed && context.post) {
        writeMessage(out, thinkingLine(report));
    }
    // Written before it is played, which frees what the game left behind.
    writeMessage(out, "move " + formatMove(best) + "\n");
    // The history takes the move before the table does, so a move already announced survives
    // memory running out here.
    playMove(context, best);
}

void reportGameEnd(const EngineContext& context, std::ostream& out) {
    const GameState& position = context.currentPosition;
    if (!legalMoves(position).empty()) {
        return;
    }
    std::string_view line = "1/2-1/2 (Draw game)\n";
    // With no legal move left, a draw stands unless the side to move has lost: Black to move then
    // gives 1-0.
    if (isLost(position)) {
        line = position.sideToMove == Black ? "1-0 (White wins)\n" : "0-1 (Black wins)\n";
    }
    writeMessage(out, line);
}

}  // namespace kestrow
