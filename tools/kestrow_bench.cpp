// kestrow-bench: move-generator and search measurements on the core library, with plain
// output that scripts can read.
//
//   kestrow-bench perft  FEN|startpos DEPTH
//   kestrow-bench divide FEN|startpos DEPTH
//   kestrow-bench moves  FEN|startpos
//   kestrow-bench search FEN|startpos [DEPTH]
//
// Errors go to standard error as one line, with exit status 2.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "front/move_text.h"
#include "model/fen.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "movegen/perft.h"
#include "search/search.h"

namespace {

using namespace kestrow;
using Clock = std::chrono::steady_clock;

constexpr int USAGE_ERROR = 2;

int fail(const std::string& message) {
    std::fprintf(stderr, "kestrow-bench: %s\n", message.c_str());
    return USAGE_ERROR;
}

bool readDepth(std::string_view text, int maximum, int& depth) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), depth);
    return error == std::errc() && end == text.data() + text.size() && depth >= 0 &&
           depth <= maximum;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int runPerft(const GameState& position, int depth) {
    const Clock::time_point start = Clock::now();
    const std::uint64_t nodes = perft(position, depth);
    const double seconds = secondsSince(start);
    std::printf("nodes: %llu\n", static_cast<unsigned long long>(nodes));
    std::printf("seconds: %.3f\n", seconds);
    std::printf("nps: %.0f\n", seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0);
    return 0;
}

int runDivide(const GameState& position, int depth) {
    if (depth < 1) {
        return fail("divide needs a depth of at least 1");
    }
    std::uint64_t total = 0;
    for (const Move& move : legalMoves(position)) {
        const std::uint64_t nodes = perft(makeMove(position, move), depth - 1);
        total += nodes;
        std::printf("%s: %llu\n", formatMove(move).c_str(), static_cast<unsigned long long>(nodes));
    }
    std::printf("total: %llu\n", static_cast<unsigned long long>(total));
    return 0;
}

int runMoves(const GameState& position) {
    for (const Move& move : legalMoves(position)) {
        std::printf("%s %d\n", formatMove(move).c_str(), static_cast<int>(move.type));
    }
    return 0;
}

int runSearch(const GameState& position, int depth) {
    const Clock::time_point start = Clock::now();
    PositionTable table(position);
    search(table, position, depth);
    const double seconds = secondsSince(start);
    const ChildEntry* best = bestChild(table.nodeFor(position));
    std::printf("move: %s\n", best ? formatMove(best->move).c_str() : "none");
    std::printf("score: %.17g\n", best ? best->node->score.value() : 0.0);
    std::printf("nodes created: %llu\n", static_cast<unsigned long long>(table.nodesCreated()));
    std::printf("nodes expanded: %llu\n", static_cast<unsigned long long>(table.nodesExpanded()));
    std::printf("seconds: %.3f\n", seconds);
    std::printf("table bytes: %zu\n", table.bytesUsed());
    std::printf("table bytes per node: %.0f\n",
                static_cast<double>(table.bytesUsed()) /
                    static_cast<double>(table.positions().size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: kestrow-bench perft|divide|moves|search FEN|startpos [DEPTH]");
    }
    const std::string_view command = argv[1];
    const auto parsed = parsePosition(argv[2]);
    if (const auto* error = std::get_if<FenError>(&parsed)) {
        return fail("bad FEN: " + error->message);
    }
    const GameState& position = std::get<GameState>(parsed);

    int depth = 3;
    const bool needsDepth = command == "perft" || command == "divide";
    if (needsDepth && argc != 4) {
        return fail(std::string(command) + " needs FEN|startpos and DEPTH");
    }
    if (argc >= 4 && !readDepth(argv[3], 20, depth)) {
        return fail(std::string("bad depth '") + argv[3] + "'");
    }
    if (command == "perft") {
        return runPerft(position, depth);
    }
    if (command == "divide") {
        return runDivide(position, depth);
    }
    if (command == "moves" && argc == 3) {
        return runMoves(position);
    }
    if (command == "search" && argc <= 4) {
        return runSearch(position, depth);
    }
    return fail("unknown command or wrong arguments: " + std::string(command));
}
