// kestrow-bench: move-generator and search measurements on the core library, with plain
// output that scripts can read.
//
//   kestrow-bench perft  FEN|startpos DEPTH
//   kestrow-bench divide FEN|startpos DEPTH
//   kestrow-bench moves  FEN|startpos
//   kestrow-bench search FEN|startpos [DEPTH]
//   kestrow-bench bench [--fixed]
//   kestrow-bench game FILE [kept|fresh]
//
// bench --fixed prints only what does not depend on the machine or the moment: every perft
// count, every search move with its score in full, and the checksum.
//
// Errors go to standard error as one line, with exit status 2.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h comes before psapi.h, which needs its types.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "front/move_text.h"
#include "model/fen.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "movegen/perft.h"
#include "perft_positions.h"
#include "position_text.h"
#include "search/search.h"

namespace {

using namespace kestrow;
using Clock = std::chrono::steady_clock;

// Returned for input that cannot be used. It stays apart from status 1, which runBench returns
// when a perft count is wrong, so a script can tell the two cases apart.
constexpr int USAGE_ERROR = 2;

// Prints the line but does not exit. Callers write `return fail(...)`, which carries the status
// back through main while destructors still run.
int fail(const std::string& message) {
    std::fprintf(stderr, "kestrow-bench: %s\n", message.c_str());
    return USAGE_ERROR;
}

// The end pointer check rejects trailing text, so "3x" fails although 3 was parsed; empty text, a
// leading space and a plus sign fail inside from_chars. With a maximum of 20, "25" returns false
// but leaves 25 in `depth`, so a caller must not use `depth` after false.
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
    // Taken before the first printf, so that output time stays out of the rate.
    const double seconds = secondsSince(start);
    std::printf("nodes: %llu\n", static_cast<unsigned long long>(nodes));
    std::printf("seconds: %.3f\n", seconds);
    std::printf("nps: %.0f\n", seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0);
    return 0;
}

int runDivide(const GameState& position, int depth) {
    // The split is by root move and the rest is counted at depth - 1. Depth 1 therefore asks perft
    // for depth 0, and depth 0 would ask for -1.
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

// The number after the move is the numeric value of its type, so renumbering that enumeration
// changes what scripts read here.
int runMoves(const GameState& position) {
    for (const Move& move : legalMoves(position)) {
        std::printf("%s %d\n", formatMove(move).c_str(), static_cast<int>(move.type));
    }
    return 0;
}

struct ChainFigures {
    std::size_t chains = 0;
    std::size_t longest = 0;
    double meanWalked = 0;  // average chain length seen by a lookup of a stored position
};

// The chains that a plain chained map with positionHash would walk: the stored positions
// grouped by their hash.
ChainFigures chainFigures(const PositionMap& map) {
    // The key is the full 32-bit hash, not a bucket index. Positions share a chain here when their
    // hashes are equal, so the figures do not depend on a bucket count.
    std::unordered_map<std::uint32_t, std::size_t> positionsPerHash;
    map.forEachNode(
        [&](const SearchNode* node) { ++positionsPerHash[positionHash(node->position())]; });
    ChainFigures figures;
    std::size_t entries = 0;
    double walked = 0;
    for (const auto& [hash, length] : positionsPerHash) {
        ++figures.chains;
        figures.longest = std::max(figures.longest, length);
        entries += length;
        // A chain is weighted by its length, because a chain of n positions is the one walked by n
        // of the lookups. Chains of 3 and 1 give (9 + 1) / 4 = 2.5, where the plain average length
        // would be 2. The whole chain counts as walked, even if the position sought stands first
        // in it.
        walked += static_cast<double>(length) * static_cast<double>(length);
    }
    figures.meanWalked = entries > 0 ? walked / static_cast<double>(entries) : 0.0;
    return figures;
}

// Nanoseconds per lookup of every stored position, repeated until it takes measurable time.
double lookupNanoseconds(const PositionTable& table) {
    std::size_t found = 0;
    std::size_t lookups = 0;
    const Clock::time_point start = Clock::now();
    // The clock is read after a full pass over the table, so a pass is never cut short and a large
    // table may run well past 0.05 seconds. The walk over the nodes is timed along with the
    // lookups and is part of the figure.
    do {
        table.positions().forEachNode([&](const SearchNode* node) {
            // Compares addresses, not positions: the lookup has to return the very node being
            // visited. Testing the tally after the loop also keeps the lookups' results in use, so
            // the optimiser cannot drop them.
            found += table.findNode(node->position()) == node ? 1 : 0;
            ++lookups;
        });
    } while (secondsSince(start) < 0.05);
    if (found != lookups) {
        std::fprintf(stderr, "kestrow-bench: a stored position was not found\n");
    }
    return secondsSince(start) * 1e9 / static_cast<double>(lookups);
}

// A high-water mark for the whole process: it does not fall when a table is freed, so it reflects
// the largest moment so far and not the latest search. On Windows a failed query gives 0.
long peakResidentKilobytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    // The call expects the structure's own size in `cb` beforehand.
    counters.cb = sizeof(counters);
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) == 0) {
        return 0;
    }
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

// The engine's choice after a search of `position`, as the bench prints and checksums it:
// the move ("none" without one) and its score in full.
struct Choice {
    std::string move;
    // The exact text that is printed and mixed into the checksum; `value` is the same number kept
    // for the bench's rounded column.
    std::string score;
    double value;
};

// Reads the result out of the table, so search() must already have run on the same table, position
// and depth. The chosen child is valued at depth - 1, the plies left once its move is made: 2
// after a search of depth 3. Without a best child the choice is "none" with a score of 0.
Choice choiceAt(PositionTable& table, const GameState& position, int depth) {
    // A search of no depth chooses nothing.
    const ChildEntry* best = depth > 0 ? bestChild(table.nodeFor(position), depth) : nullptr;
    const double value = best ? valueAt(*best->node, depth - 1).value() : 0.0;
    char score[32];
    // Seventeen significant digits tell any two different doubles apart, so a change in the last
    // bit of a score reaches the checksum. The longest such text, with sign, point and a
    // three-digit exponent, is 24 characters and fits the buffer.
    std::snprintf(score, sizeof score, "%.17g", value);
    return Choice{best ? formatMove(best->move) : "none", score, value};
}

int runSearch(const GameState& position, int depth) {
    const Clock::time_point start = Clock::now();
    // Built after the clock starts, so the reported seconds include setting up the table as well
    // as the search. The figures printed below are gathered after the clock has been read.
    PositionTable table(position);
    search(table, position, depth);
    const double seconds = secondsSince(start);
    const Choice choice = choiceAt(table, position, depth);
    std::printf("move: %s\n", choice.move.c_str());
    std::printf("score: %s\n", choice.score.c_str());
    std::printf("nodes created: %llu\n", static_cast<unsigned long long>(table.nodesCreated()));
    std::printf("nodes expanded: %llu\n", static_cast<unsigned long long>(table.nodesExpanded()));
    std::printf("seconds: %.3f\n", seconds);
    std::printf("table bytes: %zu\n", table.bytesUsed());
    std::printf("table bytes per node: %.0f\n", static_cast<double>(table.bytesUsed()) /
                                                    static_cast<double>(table.positions().size()));
    const ChainFigures chains = chainFigures(table.positions());
    std::printf("chains: %zu\n", chains.chains);
    std::printf("longest chain: %zu\n", chains.longest);
    std::printf("mean chain per lookup: %.1f\n", chains.meanWalked);
    std::printf("ns per lookup: %.1f\n", lookupNanoseconds(table));
    return 0;
}

// A fixed suite: perft of the standard positions, then the engine's search of opening,
// middlegame and endgame positions. The checksum covers every count, move and score, so a
// change in behaviour shows at once.
// The perft positions by their names in perft_positions.txt, each at the deepest depth that
// every test run checks.
constexpr const char* PERFT_SUITE[] = {"start",      "kiwipete",  "endgame",
                                       "promotions", "talkchess", "middlegame"};

// `fen` goes through positionOf, so it may be "startpos" as well as a FEN, but it has to parse.
struct SearchItem {
    const char* name;
    const char* fen;
};

// The results enter the checksum in this order, so adding, removing or reordering entries changes
// it even when the engine behaves the same.
constexpr SearchItem SEARCH_SUITE[] = {
    {"opening-start", "startpos"},
    {"opening-ruy-lopez", "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4"},
    {"opening-sicilian", "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5"},
    {"middlegame-closed", "r1bq1rk1/2p1bppp/p1np1n2/1p2p3/4P3/1BP2N1P/PP1P1PP1/RNBQR1K1 b - - 0 9"},
    {"middlegame-kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"middlegame-open", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"},
    {"endgame-rooks", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
    {"endgame-queens", "6k1/5ppp/8/8/8/8/q4PPP/3Q2K1 w - - 0 1"},
    {"endgame-pawns", "8/pp3k2/2p5/8/2P5/8/PP3K2/8 w - - 0 1"},
};

// Folds the text into the checksum byte by byte, with the multiplication wrapping at 64 bits. The
// result depends on order, so callers must mix in a fixed sequence. The cast to unsigned char
// matters where char is signed: a byte above 127 would otherwise be sign-extended and give a
// different sum than on other platforms.
std::uint64_t mix(std::uint64_t checksum, std::string_view text) {
    for (const char byte : text) {
        checksum = (checksum ^ static_cast<unsigned char>(byte)) * 0x100000001B3ULL;
    }
    return checksum;
}

// std::get throws when the parser returned an error instead of a position, so this suits the
// built-in suites. Text from the command line is checked in main, which can report what is wrong
// with it.
GameState positionOf(const char* text) {
    return std::get<GameState>(parsePosition(text));
}

// Both modes do the same perft and search work and mix the checksum before they branch on the
// output format, so the checksum is the same with and without --fixed. A wrong count does not stop
// the run: it is marked in its row and turns the final status to 1.
int runBench(bool fixedFieldsOnly) {
    std::uint64_t checksum = 0xCBF29CE484222325ULL;
    std::uint64_t perftNodes = 0;
    double perftSeconds = 0;
    bool countsRight = true;
    if (fixedFieldsOnly) {
        std::printf("%-12s %6s %12s\n", "perft", "depth", "nodes");
    } else {
        std::printf("%-12s %6s %12s %9s %14s\n", "perft", "depth", "nodes", "seconds", "nps");
    }
    for (const char* name : PERFT_SUITE) {
        const PerftPosition& item = perftPosition(name);
        const int depth = item.quickDepth;
        // The counts start at depth 1, so the one for depth 4 is at index 3. This needs a
        // quickDepth of at least 1.
        const std::uint64_t expected = item.counts[depth - 1];
        const Clock::time_point start = Clock::now();
        const std::uint64_t nodes = perft(positionOf(item.fen.c_str()), depth);
        const double seconds = secondsSince(start);
        countsRight = countsRight && nodes == expected;
        perftNodes += nodes;
        perftSeconds += seconds;
        // The count that was found is mixed in, not the expected one, so a wrong count also shows
        // in the checksum. Mixing decimal text keeps the sum independent of the machine's byte
        // order.
        checksum = mix(checksum, std::to_string(nodes));
        if (fixedFieldsOnly) {
            std::printf("%-12s %6d %12llu%s\n", name, depth, static_cast<unsigned long long>(nodes),
                        nodes == expected ? "" : "  WRONG");
            continue;
        }
        std::printf("%-12s %6d %12llu %9.3f %14.0f%s\n", name, depth,
                    static_cast<unsigned long long>(nodes), seconds,
                    static_cast<double>(nodes) / seconds, nodes == expected ? "" : "  WRONG");
    }
    if (fixedFieldsOnly) {
        const std::string title = "search (depth " + std::to_string(SEARCH_DEPTH) + ")";
        std::printf("\n%-20s %6s %s\n", title.c_str(), "move", "score");
    } else {
        std::printf("\n%-20s %6s %10s %8s %8s %9s %11s %7s %6s %6s %7s\n", "search (depth 3)",
                    "move", "score", "created", "expanded", "seconds", "nodes/s", "B/node",
                    "chains", "longest", "ns/find");
    }
    std::uint64_t created = 0;
    double searchSeconds = 0;
    double worstBytesPerNode = 0;
    for (const SearchItem& item : SEARCH_SUITE) {
        const GameState position = positionOf(item.fen);
        const Clock::time_point start = Clock::now();
        // A new table for this position, so its node counts, bytes and chains belong to this
        // search alone and nothing stored for an earlier position speeds it up.
        PositionTable table(position);
        search(table, position, SEARCH_DEPTH);
        const double seconds = secondsSince(start);
        const Choice choice = choiceAt(table, position, SEARCH_DEPTH);
        const double bytesPerNode =
            static_cast<double>(table.bytesUsed()) / static_cast<double>(table.positions().size());
        worstBytesPerNode = std::max(worstBytesPerNode, bytesPerNode);
        const ChainFigures chains = chainFigures(table.positions());
        created += table.nodesCreated();
        searchSeconds += seconds;
        checksum = mix(mix(checksum, choice.move), choice.score);
        if (fixedFieldsOnly) {
            std::printf("%-20s %6s %s\n", item.name, choice.move.c_str(), choice.score.c_str());
            // Leaves before the row below, whose arguments include the timed lookups; fixed mode
            // thus skips that extra work as well as its output.
            continue;
        }
        std::printf("%-20s %6s %10.1f %8llu %8llu %9.4f %11.0f %7.0f %6zu %6zu %7.1f\n", item.name,
                    choice.move.c_str(), choice.value,
                    static_cast<unsigned long long>(table.nodesCreated()),
                    static_cast<unsigned long long>(table.nodesExpanded()), seconds,
                    static_cast<double>(table.nodesCreated()) / seconds, bytesPerNode,
                    chains.chains, chains.longest, lookupNanoseconds(table));
    }
    if (fixedFieldsOnly) {
        std::printf("\nbench: perft_nodes=%llu counts=%s checksum=%016llx\n",
                    static_cast<unsigned long long>(perftNodes), countsRight ? "ok" : "WRONG",
                    static_cast<unsigned long long>(checksum));
        return countsRight ? 0 : 1;
    }
    std::printf("\npeak resident memory: %ld kB\n", peakResidentKilobytes());
    std::printf(
        "bench: perft_nodes=%llu perft_seconds=%.3f perft_nps=%.0f search_nodes=%llu "
        "search_seconds=%.3f search_nps=%.0f max_bytes_per_node=%.0f peak_rss_kb=%ld "
        "counts=%s checksum=%016llx\n",
        static_cast<unsigned long long>(perftNodes), perftSeconds,
        static_cast<double>(perftNodes) / perftSeconds, static_cast<unsigned long long>(created),
        searchSeconds, static_cast<double>(created) / searchSeconds, worstBytesPerNode,
        peakResidentKilobytes(), countsRight ? "ok" : "WRONG",
        static_cast<unsigned long long>(checksum));
    return countsRight ? 0 : 1;
}

// One game replayed move by move, the engine's depth-3 search run before every move of it.
// "kept" (the default) keeps one table for the whole game, as the engine does while it plays:
// the search finds the two plies below the position already stored, and applying the game's
// move frees what the game can no longer reach. "fresh" searches each position on a new table
// and frees the whole table afterwards, as a new process would. The game file lists the moves
// in coordinate notation after a line "moves:" (lines starting with '#' are comments).
bool readGameMoves(const char* path, std::vector<std::string>& moves) {
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::string line;
    bool inMoves = false;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!inMoves) {
            // Tests for the prefix alone, and the line is then left behind: moves are read from
            // the next line on, and text after "moves:" on the same line is ignored.
            inMoves = line.rfind("moves:", 0) == 0;
            continue;
        }
        // A line may hold several moves, separated by any white space.
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            moves.push_back(word);
        }
    }
    // False when no "moves:" line was found. A file with that line and no moves after it succeeds
    // with an empty list, and runGame then prints its summary for 0 plies.
    return inMoves;
}

// Takes a copy because sorting must not disturb the caller's order. An even count averages the two
// middle values: 1, 2, 3 and 10 give 2.5.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Works in two passes. The first turns all the texts into moves by playing them through, so a bad
// file is refused before a search runs or a table row is printed; the second replays the game with
// searching and timing.
int runGame(const char* path, bool fresh) {
    std::vector<std::string> moveTexts;
    if (!readGameMoves(path, moveTexts)) {
        return fail(std::string("cannot read the moves of '") + path + "'");
    }
    GameState position;
    std::vector<Move> moves;
    for (const std::string& text : moveTexts) {
        try {
            // The text is read against the position before the move, which is why the position has
            // to advance inside this loop.
            moves.push_back(parseUserMove(text, position));
        } catch (const std::exception&) {
            return fail("not a legal move of the game: " + text);
        }
        position = makeMove(position, moves.back());
    }
    std::printf("%4s %6s %10s %10s %8s %9s %7s\n", "ply", "move", "search ms", "release ms",
                "release%", "nodes", "B/node");
    std::vector<double> searches;
    std::vector<double> shares;
    double searchTotal = 0;
    double releaseTotal = 0;
    double worstBytesPerNode = 0;
    std::uint64_t checksum = 0xCBF29CE484222325ULL;
    std::uint64_t created = 0;
    PositionTable kept{GameState()};
    // The first pass left `position` at the end of the game, so it goes back to the start to match
    // `kept`.
    position = GameState();
    for (std::size_t ply = 0; ply < moves.size(); ++ply) {
        // Held by pointer so that the table can be freed inside the timed release below.
        // `searched` refers to the same table and dangles after that reset, so the choice, counts
        // and bytes are all read first.
        auto table = fresh ? std::make_unique<PositionTable>(position) : nullptr;
        PositionTable& searched = fresh ? *table : kept;
        const Clock::time_point start = Clock::now();
        search(searched, position, SEARCH_DEPTH);
        const double searchSeconds = secondsSince(start);
        const Choice choice = choiceAt(searched, position, SEARCH_DEPTH);
        // A fresh table takes its counter with it when freed, so the counts are added up here. The
        // kept table carries its own counter to the end, where the summary reads it.
        created += fresh ? searched.nodesCreated() : 0;
        checksum = mix(mix(checksum, choice.move), choice.score);
        const std::size_t stored = searched.positions().size();
        // A kept table holds on to storage blocks that an earlier, larger search reserved, so
        // its bytes per node say little about the layout; only fresh tables are counted.
        const double bytesPerNode =
            fresh ? static_cast<double>(searched.bytesUsed()) / static_cast<double>(stored) : 0.0;
        worstBytesPerNode = std::max(worstBytesPerNode, bytesPerNode);
        // The release time covers advancing the game as well: freeing the table and making the
        // move in fresh mode, or applyMove on the kept table otherwise.
        const Clock::time_point released = Clock::now();
        if (fresh) {
            table.reset();
            position = makeMove(position, moves[ply]);
        } else {
            position = kept.applyMove(moves[ply]).position();
        }
        const double releaseSeconds = secondsSince(released);
        searches.push_back(searchSeconds);
        // Release time as a fraction of search time: 2 ms after a 40 ms search gives 0.05, shown
        // as 5.0 in the row and 0.050 in the summary. The summary's total share divides the summed
        // times instead, so long searches weigh more there than in the median.
        shares.push_back(releaseSeconds / searchSeconds);
        searchTotal += searchSeconds;
        releaseTotal += releaseSeconds;
        std::printf("%4zu %6s %10.2f %10.2f %8.1f %9zu %7.0f\n", ply, choice.move.c_str(),
                    searchSeconds * 1e3, releaseSeconds * 1e3, 100 * releaseSeconds / searchSeconds,
                    stored, bytesPerNode);
    }
    std::printf(
        "game: mode=%s plies=%zu search_median_ms=%.2f search_max_ms=%.2f search_total_s=%.3f "
        "release_total_s=%.3f release_share_median=%.3f release_share_max=%.3f "
        "release_share_total=%.3f max_bytes_per_node=%.0f nodes_created=%llu peak_rss_kb=%ld "
        "checksum=%016llx\n",
        fresh ? "fresh" : "kept", moves.size(), median(searches) * 1e3,
        searches.empty() ? 0.0 : *std::max_element(searches.begin(), searches.end()) * 1e3,
        searchTotal, releaseTotal, median(shares),
        shares.empty() ? 0.0 : *std::max_element(shares.begin(), shares.end()),
        searchTotal > 0 ? releaseTotal / searchTotal : 0.0, worstBytesPerNode,
        static_cast<unsigned long long>(fresh ? created : kept.nodesCreated()),
        peakResidentKilobytes(), static_cast<unsigned long long>(checksum));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Lines end in a single newline on Windows too, so that scripts read the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // bench and game are matched before the general argument check, since "bench" alone has too
    // few arguments for it and the second argument of "game" is a file, not a position.
    if (argc == 2 && std::string_view(argv[1]) == "bench") {
        return runBench(false);
    }
    if (argc == 3 && std::string_view(argv[1]) == "bench" &&
        std::string_view(argv[2]) == "--fixed") {
        return runBench(true);
    }
    if (argc >= 3 && argc <= 4 && std::string_view(argv[1]) == "game") {
        const std::string_view mode = argc == 4 ? argv[3] : "kept";
        if (mode != "kept" && mode != "fresh") {
            return fail("game mode must be kept or fresh, not '" + std::string(mode) + "'");
        }
        return runGame(argv[2], mode == "fresh");
    }
    if (argc < 3) {
        return fail(
            "usage: kestrow-bench perft|divide|moves|search FEN|startpos [DEPTH], bench "
            "[--fixed], or game FILE [kept|fresh]");
    }
    const std::string_view command = argv[1];
    const auto parsed = parsePosition(argv[2]);
    if (const auto* error = std::get_if<FenError>(&parsed)) {
        return fail("bad FEN: " + error->message);
    }
    // A reference into `parsed`, which therefore has to live until the chosen command returns.
    const GameState& position = std::get<GameState>(parsed);

    // Used when search is given no DEPTH; perft and divide insist on one.
    int depth = 3;
    const bool needsDepth = command == "perft" || command == "divide";
    if (needsDepth && argc != 4) {
        return fail(std::string(command) + " needs FEN|startpos and DEPTH");
    }
    // Zero passes this check. runDivide refuses it with its own message, and choiceAt reports
    // "none" for it.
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
    // Also reached by a known command with the wrong number of arguments, such as "moves startpos
    // 3".
    return fail("unknown command or wrong arguments: " + std::string(command));
}
