// Out of memory at every point of a scripted session: each allocation of each command, and
// each mapping of the node storage, fails once in turn. After each such run the engine has
// not aborted, still answers "ping", and holds the game the interface sees: the rest of the
// game plays on it move for move, with the bytes of a run without faults (after a
// resignation the session goes on with the next game, as an interface would).
//
// Every allocation outside the searches fails in turn; inside a command that searches, its
// first and last few dozen and a spread between them. KESTROW_FAULT_SWEEP=N makes that N at
// each end and N between, and KESTROW_FAULT_SWEEP=all fails every one (some 69,000 runs, a
// quarter of an hour with eight jobs): longer sweeps, run by hand.
//
// Each faulty run is a child process forked where the session stands before the command, so
// that an abort is seen as one and the session before it is not played again; eight run at a
// time (KESTROW_FAULT_SWEEP_JOBS=N for N).
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "front/cecp.h"
#include "front/game.h"
#include "model/make_move.h"
#include "test_allocation.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::Capture;
using test_support::identicalStates;

// The game and what the XBoard protocol keeps beside it, as the engine holds them.
struct CecpEngine {
    Game game;
    CecpState state;
};

// What an interface sends over four games. Each game begins with "new": after the engine
// resigns, the session goes on from there.
const std::vector<std::string> SCRIPT = {
    "xboard",
    "protover 2",
    // Moves answered by searches, a hint, takebacks in force mode, and "go".
    "new",
    "usermove e2e4",
    "usermove d2d4",
    "hint",
    "force",
    "usermove g1f3",
    "usermove h7h6",
    "undo",
    "remove",
    "ping 1",
    "playother",
    "usermove e7e6",
    "force",
    "usermove a7a6",
    "go",
    // A big search: a middlegame with castling, pins and en passant chances on both sides.
    "new",
    "force",
    "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "go",
    "usermove b4c3",
    "hint",
    "force",
    "remove",
    "usermove b6c4",
    "go",
    // A position set up in edit mode, the colour commands, and a move the edit refuses.
    "new",
    "force",
    "a2a3",
    "edit",
    "#",
    "Ke1",
    "Ra1",
    "Rh1",
    "Pe2",
    "usermove e2e4",
    "c",
    "Ke8",
    "Pe7",
    "Rh8",
    ".",
    "white",
    "black",
    "go",
    "usermove e1d2",
    // A game begun by a move before "go", as GNOME Chess plays, then taken back to its start.
    "new",
    "usermove e2e4",
    "usermove g1f3",
    "force",
    "remove",
    "undo",
    "usermove d7d5",
    "go",
    "ping 2",
};

const std::string OUT_OF_MEMORY_TOLD = "tellusererror " + std::string(OUT_OF_MEMORY_MESSAGE) + "\n";

// The game as the interface and the engine hold it.
struct GameRecord {
    GameState start;
    std::vector<Move> history;
    GameState position;
    bool started;
    bool forceMode;
    Side engineSide;

    explicit GameRecord(const CecpEngine& context)
        : start(context.game.startPosition()),
          history(context.game.moves()),
          position(context.game.position()),
          started(context.game.started()),
          forceMode(context.state.forceMode),
          engineSide(context.state.engineSide) {}
};

bool sameMoves(const std::vector<Move>& left, const std::vector<Move>& right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t index = 0; index < left.size(); ++index) {
        const Move& a = left[index];
        const Move& b = right[index];
        if (a.fromRow != b.fromRow || a.fromCol != b.fromCol || a.toRow != b.toRow ||
            a.toCol != b.toCol || a.type != b.type) {
            return false;
        }
    }
    return true;
}

// What differs between the engine's game and the one expected; empty when none does.
std::string gameDifference(const CecpEngine& context, const GameRecord& expected) {
    if (!identicalStates(context.game.startPosition(), expected.start)) {
        return "the game's start differs";
    }
    if (!sameMoves(context.game.moves(), expected.history)) {
        return "the history differs: " + std::to_string(context.game.moves().size()) + " moves, " +
               std::to_string(expected.history.size()) + " expected";
    }
    if (!identicalStates(context.game.position(), expected.position)) {
        return "the position differs";
    }
    if (context.game.table() &&
        !identicalStates(context.game.table()->current().position(), context.game.position())) {
        return "the table's current node is another position";
    }
    if (context.game.started() != expected.started ||
        context.state.forceMode != expected.forceMode ||
        context.state.engineSide != expected.engineSide) {
        return "the mode differs";
    }
    return "";
}

enum class FaultKind { Allocation, Mapping };

struct Fault {
    FaultKind kind;
    long index;  // within the command
};

// The run without faults: each command's output, the game after it, and how many
// allocations and mappings it made.
struct CleanRun {
    std::vector<std::string> outputs;
    std::vector<GameRecord> games;
    std::vector<long> allocations;
    std::vector<long> mappings;
};

std::string runLine(CecpEngine& context, std::ostream& out, Capture& capture,
                    std::string_view line) {
    capture.text.clear();
    if (!handleCecpCommand(line, context.game, context.state, out)) {
        return "<quit>";
    }
    return capture.text;
}

CleanRun cleanRun() {
    CleanRun run;
    CecpEngine context;
    Capture capture;
    std::ostream out(&capture);
    for (const std::string& line : SCRIPT) {
        const long allocations = test_support::allocationsMade();
        const long mappings = test_support::mappingsMade();
        run.outputs.push_back(runLine(context, out, capture, line));
        run.allocations.push_back(test_support::allocationsMade() - allocations);
        run.mappings.push_back(test_support::mappingsMade() - mappings);
        run.games.emplace_back(context);
    }
    return run;
}

// The failures to make in a command of `count` allocations (or mappings): all of them, or,
// when there are more than `edge` * 3, the first and last `edge` and `edge` spread between.
std::vector<long> faultPoints(long count, long edge, bool all) {
    std::vector<long> points;
    if (all || count <= 3 * edge) {
        for (long index = 0; index < count; ++index) {
            points.push_back(index);
        }
        return points;
    }
    for (long index = 0; index < edge; ++index) {
        points.push_back(index);
    }
    const long middle = count - 2 * edge;
    for (long step = 0; step < edge; ++step) {
        points.push_back(edge + (middle * step + middle / 2) / edge);
    }
    for (long index = count - edge; index < count; ++index) {
        points.push_back(index);
    }
    return points;
}

// The line index of the next "new" after `line`, or the end of the script.
std::size_t nextGame(std::size_t line) {
    for (std::size_t next = line + 1; next < SCRIPT.size(); ++next) {
        if (SCRIPT[next] == "new") {
            return next;
        }
    }
    return SCRIPT.size();
}

bool onlyResultsAndHints(std::string_view lost) {
    while (!lost.empty()) {
        const std::size_t end = lost.find('\n');
        const std::string_view message = lost.substr(0, end);
        if (!message.starts_with("Hint: ") && !message.ends_with(" wins)") &&
            message != "1/2-1/2 (Draw game)") {
            return false;
        }
        lost.remove_prefix(end == std::string_view::npos ? lost.size() : end + 1);
    }
    return true;
}

// The checks of one faulty run, in the child: the empty text when all hold, 'unreached'
// when the command made fewer allocations than the fault's index, else what went wrong.
std::string faultyRun(CecpEngine& context, const CleanRun& clean, std::size_t line,
                      const Fault& fault) {
    Capture capture;
    std::ostream out(&capture);
    if (fault.kind == FaultKind::Allocation) {
        test_support::failAllocation(fault.index);
    } else {
        test_support::failMapping(fault.index);
    }
    capture.text.clear();
    const bool goesOn = handleCecpCommand(SCRIPT[line], context.game, context.state, out);
    // Asks for no further failure, before the checks take memory of their own.
    const bool reached = fault.kind == FaultKind::Allocation ? test_support::allocationFailed()
                                                             : test_support::mappingFailed();
    if (!reached) {
        return "unreached";
    }
    if (!goesOn) {
        return "the engine quit";
    }
    const std::string output = capture.text;

    // Either the failure left no trace, or the output is the clean one cut short, then the
    // out-of-memory line and, when the engine could not move, its resignation.
    const std::string& expected = clean.outputs[line];
    bool resigned = false;
    if (output != expected) {
        const std::size_t told = output.find(OUT_OF_MEMORY_TOLD);
        if (told == std::string::npos) {
            return "the output differs and tells no out of memory: \"" + output + "\"";
        }
        const std::string before = output.substr(0, told);
        const std::string after = output.substr(told + OUT_OF_MEMORY_TOLD.size());
        if (expected.compare(0, before.size(), before) != 0 ||
            (after != "" && after != "resign\n")) {
            return "unexpected output \"" + output + "\" for \"" + expected + "\"";
        }
        resigned = after == "resign\n";
        const std::string lost = expected.substr(before.size());
        if (resigned != lost.starts_with("move ")) {
            return resigned ? "resigned where no move of the engine was lost: \"" + output + "\""
                            : "the engine's move was lost without resigning: \"" + output + "\"";
        }
        if (!resigned && !onlyResultsAndHints(lost)) {
            return "lost more than a hint or result: \"" + output + "\"";
        }
    }
    GameRecord game = clean.games[line];
    if (resigned) {
        // The interface has the game without the engine's move, and it is over.
        game.history.pop_back();
        game.position = game.start;
        for (const Move& move : game.history) {
            game.position = makeMove(game.position, move);
        }
        game.forceMode = true;
    }
    if (const std::string difference = gameDifference(context, game); !difference.empty()) {
        return difference + " after \"" + output + "\"";
    }
    if (const std::string pong = runLine(context, out, capture, "ping 99"); pong != "pong 99\n") {
        return "\"ping 99\" answered with \"" + pong + "\"";
    }

    // The rest of the game, or the next game after a resignation, move for move.
    const std::size_t first = resigned ? nextGame(line) : line + 1;
    const std::size_t end = first < SCRIPT.size() ? nextGame(first) : first;
    for (std::size_t next = first; next < end; ++next) {
        const std::string rest = runLine(context, out, capture, SCRIPT[next]);
        if (rest != clean.outputs[next]) {
            return "then \"" + SCRIPT[next] + "\" wrote \"" + rest + "\", not \"" +
                   clean.outputs[next] + "\"";
        }
    }
    if (end > first) {
        if (const std::string difference = gameDifference(context, clean.games[end - 1]);
            !difference.empty()) {
            return difference + " at the end of the game";
        }
    }
    return "";
}

// Inside a command that searches, the failures made: this many at its start (the user's
// move), at its end (the engine's move) and spread between (the search itself).
// The sanitizer build runs fewer: its searches are several times slower.
#ifndef KESTROW_FAULT_SWEEP_SAMPLE
#define KESTROW_FAULT_SWEEP_SAMPLE 40
#endif
constexpr long SEARCH_SAMPLE = KESTROW_FAULT_SWEEP_SAMPLE;

struct SweepFigures {
    long runs = 0;
    long unreached = 0;
    std::vector<std::string> failures;
};

// A faulty run in a child process, reporting through a pipe.
struct Child {
    pid_t pid;
    int channel;
    std::string where;
};

Child startChild(CecpEngine& context, const CleanRun& clean, std::size_t line, const Fault& fault) {
    int channel[2];
    if (pipe(channel) != 0) {
        std::abort();
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::abort();
    }
    if (pid == 0) {
        close(channel[0]);
        std::string report;
        try {
            report = faultyRun(context, clean, line, fault);
        } catch (const std::exception& error) {
            report = std::string("an exception escaped: ") + typeid(error).name();
        }
        if (!report.empty()) {
            [[maybe_unused]] const ssize_t written =
                write(channel[1], report.data(), report.size());
        }
        _exit(0);
    }
    close(channel[1]);
    return {pid, channel[0],
            "\"" + SCRIPT[line] + "\", " +
                (fault.kind == FaultKind::Allocation ? "allocation " : "mapping ") +
                std::to_string(fault.index) + ": "};
}

void finishChild(const Child& child, SweepFigures& figures) {
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(child.channel, buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(child.channel);
    int status = 0;
    waitpid(child.pid, &status, 0);
    ++figures.runs;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        figures.failures.push_back(child.where + "the engine died (status " +
                                   std::to_string(status) + ") " + report);
    } else if (report == "unreached") {
        ++figures.unreached;
    } else if (!report.empty()) {
        figures.failures.push_back(child.where + report);
    }
}

// The faults of one command, `jobs` children at a time.
void runFaults(CecpEngine& context, const CleanRun& clean, std::size_t line,
               const std::vector<Fault>& faults, std::size_t jobs, SweepFigures& figures) {
    for (std::size_t first = 0; first < faults.size(); first += jobs) {
        std::vector<Child> children;
        for (std::size_t next = first; next < faults.size() && next < first + jobs; ++next) {
            children.push_back(startChild(context, clean, line, faults[next]));
        }
        for (const Child& child : children) {
            finishChild(child, figures);
        }
    }
}

TEST(FaultSweep, EveryAllocationFailingOnceLeavesThePlayableGameOfTheInterface) {
    const char* mode = std::getenv("KESTROW_FAULT_SWEEP");
    const bool all = mode != nullptr && std::string_view(mode) == "all";
    const long sample = mode != nullptr && !all ? std::strtol(mode, nullptr, 10) : SEARCH_SAMPLE;
    ASSERT_GT(sample, 0);
    const char* jobsText = std::getenv("KESTROW_FAULT_SWEEP_JOBS");
    const std::size_t jobs = jobsText != nullptr ? std::strtoul(jobsText, nullptr, 10) : 8;
    ASSERT_GT(jobs, 0u);
    const CleanRun clean = cleanRun();
    for (std::size_t line = 0; line < SCRIPT.size(); ++line) {
        ASSERT_EQ(clean.outputs[line].find("Illegal"), std::string::npos) << SCRIPT[line];
        ASSERT_EQ(clean.outputs[line].find("unknown"), std::string::npos) << SCRIPT[line];
    }

    SweepFigures figures;
    long allocationFaults = 0;
    long mappingFaults = 0;
    CecpEngine context;
    Capture capture;
    std::ostream out(&capture);
    for (std::size_t line = 0; line < SCRIPT.size(); ++line) {
        std::vector<Fault> faults;
        for (const long index : faultPoints(clean.allocations[line], sample, all)) {
            faults.push_back({FaultKind::Allocation, index});
        }
        allocationFaults += static_cast<long>(faults.size());
        if (test_support::mappingFaultsAvailable()) {
            for (const long index : faultPoints(clean.mappings[line], (sample + 3) / 4, all)) {
                faults.push_back({FaultKind::Mapping, index});
                ++mappingFaults;
            }
        }
        const auto started = std::chrono::steady_clock::now();
        runFaults(context, clean, line, faults, jobs, figures);
        if (std::getenv("KESTROW_FAULT_SWEEP_TRACE") != nullptr) {
            std::cerr
                << SCRIPT[line] << ": " << clean.allocations[line] << " allocations, "
                << clean.mappings[line] << " mappings, " << faults.size() << " runs, "
                << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
                << " s\n";
        }
        // The session itself goes on without faults, as the clean run did.
        ASSERT_EQ(runLine(context, out, capture, SCRIPT[line]), clean.outputs[line])
            << SCRIPT[line];
    }

    long allocations = 0;
    long mappings = 0;
    for (std::size_t line = 0; line < SCRIPT.size(); ++line) {
        allocations += clean.allocations[line];
        mappings += clean.mappings[line];
    }
    std::cout << "fault sweep: " << SCRIPT.size() << " commands making " << allocations
              << " allocations and " << mappings << " mappings; " << allocationFaults
              << " allocation and " << mappingFaults << " mapping failures run, "
              << figures.unreached << " not reached, " << figures.failures.size() << " wrong\n";
    EXPECT_LT(figures.unreached, figures.runs / 10) << "the clean run's counts do not hold";
    for (std::size_t index = 0; index < figures.failures.size() && index < 20; ++index) {
        ADD_FAILURE() << figures.failures[index];
    }
    EXPECT_TRUE(figures.failures.empty()) << figures.failures.size() << " faulty runs went wrong";
}

}  // namespace
}  // namespace kestrow
