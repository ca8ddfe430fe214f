// Out of memory through a whole UCI session, as an interface would run it: from each chosen
// allocation on, one, two or three allocations in a row fail, or every one does. In each run
// the engine neither aborts nor dies of a signal; every "uci", "isready" and "go" gets its
// answer in order; every bestmove is legal in the position the interface sent, and is the
// search's own unless the engine said memory ran out; the bestmove of "go infinite" waits for
// "stop"; and the engine ends with status 0, or, when memory never comes back, with status 1
// after saying why.
//
// Each run is a child process, so that an abort shows as one. KESTROW_FAULT_SWEEP=all runs
// every allocation of the session (several thousand per kind of failure, by hand); a number N
// runs N spread over it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "front/engine.h"
#include "front/move_text.h"
#include "model/fen.h"
#include "test_allocation.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::afterMoves;
using test_support::Capture;
using test_support::fromFen;

constexpr std::string_view KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A command and, for "go", the position the interface has sent by then.
struct Step {
    std::string line;
    std::optional<GameState> position;
};

std::vector<Step> script() {
    const GameState afterNf3 = afterMoves(GameState(), {"e2e4", "e7e5", "g1f3"});
    const GameState afterBb5 = afterMoves(afterNf3, {"b8c6", "f1b5"});
    const GameState castled = afterMoves(fromFen(KIWIPETE), {"e1g1"});
    const GameState afterD4 = afterMoves(GameState(), {"d2d4"});
    return {
        {"uci", {}},
        {"isready", {}},
        {"setoption name MultiPV value 3", {}},
        {"position startpos moves e2e4 e7e5 g1f3", {}},
        {"go depth 2", afterNf3},
        {"isready", {}},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5", {}},
        {"go infinite", afterBb5},
        {"isready", {}},
        {"stop", {}},
        {"position fen " + std::string(KIWIPETE) + " moves e1g1", {}},
        {"go depth 2", castled},
        {"ucinewgame", {}},
        {"position startpos moves d2d4", {}},
        {"go searchmoves d7d5 g8f6", afterD4},
        {"isready", {}},
        {"quit", {}},
    };
}

// The answers the script asks for, in the order they come: the bestmove of "go infinite"
// after the readyok of the "isready" before its "stop".
struct Answer {
    std::string line;    // "uciok", "readyok", or "bestmove" for a bestmove
    std::size_t go = 0;  // which go, for a bestmove
    GameState position;  // where it is played, for a bestmove
};

std::vector<Answer> answersOf(const std::vector<Step>& steps) {
    std::vector<Answer> answers;
    std::optional<Answer> held;
    std::size_t goes = 0;
    for (const Step& step : steps) {
        if (step.line == "uci") {
            answers.push_back({"uciok", 0, GameState()});
        } else if (step.line == "isready") {
            answers.push_back({"readyok", 0, GameState()});
        } else if (step.line.starts_with("go")) {
            const Answer answer{"bestmove", goes++, *step.position};
            if (step.line == "go infinite") {
                held = answer;
            } else {
                answers.push_back(answer);
            }
        } else if (step.line == "stop" && held) {
            answers.push_back(*held);
            held.reset();
        }
    }
    return answers;
}

std::string inputOf(const std::vector<Step>& steps) {
    std::string input;
    for (const Step& step : steps) {
        input += step.line + "\n";
    }
    return input;
}

struct SessionRun {
    int status = 0;
    std::string output;
    long allocations = 0;
};

// The whole engine on the script, with allocations failing as asked (none when `count` is 0).
SessionRun runSession(const std::string& input, long first, long count) {
    Capture capture;
    std::ostream out(&capture);
    std::istringstream in(input);
    const long before = test_support::allocationsMade();
    if (count != 0) {
        test_support::failAllocations(first, count);
    }
    SessionRun run;
    run.status = runEngine(in, out);
    test_support::allocationFailed();
    run.allocations = test_support::allocationsMade() - before;
    run.output = capture.text;
    return run;
}

// The prompt before the first line may stand before it.
bool toldOutOfMemory(std::string_view line) {
    if (line.starts_with("> ")) {
        line.remove_prefix(2);
    }
    return line.starts_with("info string out of memory") || line.starts_with("tellusererror");
}

// What is wrong with a faulty run's output, or nothing. Each "go" writes one block of info
// lines before its bestmove (held or not): the search's lines, or the word that memory ran
// out and the move is from a shallower search or the first legal one. Only then may the
// move differ from the search's.
std::string checkRun(const SessionRun& run, const std::vector<Answer>& answers,
                     const std::vector<std::string>& cleanMoves) {
    std::istringstream lines(run.output);
    std::size_t next = 0;
    std::vector<bool> excused;  // by go, in the order their blocks come
    bool inBlock = false;
    std::string lastLine;
    for (std::string line; std::getline(lines, line);) {
        lastLine = line;
        const bool notice = line.ends_with("shallower search") || line.ends_with("first legal one");
        if (line.starts_with("info depth") || notice) {
            if (!inBlock) {
                excused.push_back(false);
                inBlock = true;
            }
            excused.back() = excused.back() || notice;
            continue;
        }
        inBlock = false;
        if (toldOutOfMemory(line) || line.empty() || line.starts_with("id ") ||
            line.starts_with("option ") || line.starts_with("Kestrow (r19)") || line == "> ") {
            continue;
        }
        if (line.starts_with("info")) {
            return "an unexpected report: " + line;
        }
        if (next == answers.size()) {
            return "more answers than asked for: " + line;
        }
        const Answer& answer = answers[next];
        if (answer.line == "bestmove") {
            if (!line.starts_with("bestmove ")) {
                return "expected a bestmove, got " + line;
            }
            const std::string move = line.substr(9, line.find(' ', 9) - 9);
            try {
                parseUserMove(move, answer.position);
            } catch (const std::exception&) {
                return "bestmove " + move + " is no move of " + formatFen(answer.position);
            }
            if (answer.go >= excused.size()) {
                return "bestmove " + move + " without info lines before it";
            }
            if (!excused[answer.go] && move != cleanMoves[answer.go]) {
                return "bestmove " + move + ", not the search's " + cleanMoves[answer.go] +
                       ", and no word of memory";
            }
        } else if (line != answer.line) {
            return "expected " + answer.line + ", got " + line;
        }
        ++next;
    }
    if (run.status == 0 && next < answers.size()) {
        return "answer " + std::to_string(next) + " (" + answers[next].line + ") is missing";
    }
    if (run.status == 1 && !toldOutOfMemory(lastLine)) {
        return "status 1 without saying why: " + lastLine;
    }
    if (run.status != 0 && run.status != 1) {
        return "status " + std::to_string(run.status);
    }
    return "";
}

// The starts of the runs: every allocation, or `sample` spread over them.
std::vector<long> startsOf(long allocations, long sample) {
    std::vector<long> starts;
    const long count = sample <= 0 || sample >= allocations ? allocations : sample;
    for (long index = 0; index < count; ++index) {
        starts.push_back(allocations * index / count);
    }
    return starts;
}

TEST(UciFaultSweep, RepeatedAndLastingFailuresLeaveEveryAnswerLegal) {
    const char* mode = std::getenv("KESTROW_FAULT_SWEEP");
    const bool all = mode != nullptr && std::string_view(mode) == "all";
    const long sample = all ? 0 : mode != nullptr ? std::strtol(mode, nullptr, 10) : 150;

    const std::vector<Step> steps = script();
    const std::vector<Answer> answers = answersOf(steps);
    const std::string input = inputOf(steps);
    const SessionRun clean = runSession(input, 0, 0);
    ASSERT_EQ(clean.status, 0);
    std::vector<std::string> cleanMoves;
    for (std::istringstream lines(clean.output); !lines.eof();) {
        std::string line;
        std::getline(lines, line);
        if (line.starts_with("bestmove ")) {
            cleanMoves.push_back(line.substr(9, line.find(' ', 9) - 9));
        }
    }
    ASSERT_EQ(cleanMoves.size(), 4u) << clean.output;
    // The clean run's bestmoves, in the order of the goes (the held one comes second).
    ASSERT_EQ(checkRun(clean, answers, cleanMoves), "");

    long runs = 0;
    std::vector<std::string> failures;
    for (const long count : {1L, 2L, 3L, test_support::LASTING}) {
        for (const long start : startsOf(clean.allocations, sample)) {
            int channel[2];
            ASSERT_EQ(pipe(channel), 0);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(channel[0]);
                const SessionRun run = runSession(input, start, count);
                std::string report = checkRun(run, answers, cleanMoves);
                if (!report.empty() && std::getenv("KESTROW_FAULT_SWEEP_TRACE") != nullptr) {
                    report += "\n" + run.output;
                }
                [[maybe_unused]] const ssize_t written =
                    write(channel[1], report.data(), report.size());
                _exit(0);
            }
            close(channel[1]);
            std::string report;
            char buffer[1024];
            for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
                report.append(buffer, static_cast<std::size_t>(got));
            }
            close(channel[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            ++runs;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                report = "the engine died (status " + std::to_string(status) + ") " + report;
            }
            if (!report.empty()) {
                failures.push_back("from allocation " + std::to_string(start) + ", " +
                                   (count == test_support::LASTING
                                        ? std::string("lasting")
                                        : std::to_string(count) + " in a row") +
                                   ": " + report);
            }
        }
    }
    std::cout << "UCI fault sweep: " << clean.allocations << " allocations in the session, " << runs
              << " runs, " << failures.size() << " wrong\n";
    for (std::size_t index = 0; index < failures.size() && index < 20; ++index) {
        ADD_FAILURE() << failures[index];
    }
}

}  // namespace
}  // namespace kestrow
