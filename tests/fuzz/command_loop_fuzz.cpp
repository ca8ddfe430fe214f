// Feeds arbitrary bytes to the whole engine in-process, as an interface would type them:
// banner, command loop, move text, searches and the position table, until "quit" or the
// end of the input. Crashes, leaks, undefined behaviour and failed assertions are the
// findings; the engine's answers themselves are checked by the protocol tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "front/engine.h"

namespace {

// A search always ends, but in this instrumented build one can take up to a second, and a
// short input can hold hundreds of "go" lines: a slow run, not a hang, and without a bound
// the fuzzer would spend its time replaying self-play games. So the input ends after the
// command that brought the engine's fourth search (a move or a hint). That keeps every run to a few
// seconds, so that a real hang shows as a timeout, while force-mode games (no search) run as long
// as the input allows.
//
// The fast build searches one ply (KESTROW_SEARCH_DEPTH=1): a search is then a legal move
// list, and the bound is only there to keep self-play inputs short.
#ifndef KESTROW_FUZZ_ENGINE_MOVES
#define KESTROW_FUZZ_ENGINE_MOVES 4
#endif
constexpr int MAX_ENGINE_MOVES = KESTROW_FUZZ_ENGINE_MOVES;

// Discards the engine's output, counting its moves and hints, the answers that come from a
// search (UCI's "bestmove ..." among them, when the input's first line is "uci"). The engine
// writes each message in one piece, and no other message starts with "move ", "Hint: " or
// "bestmove ".
class MoveCountingSink : public std::streambuf {
  public:
    int moves() const { return moves_; }

  protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        constexpr std::string_view MOVE_PREFIX = "move ";
        constexpr std::string_view HINT_PREFIX = "Hint: ";
        constexpr std::string_view BESTMOVE_PREFIX = "bestmove ";
        const std::string_view message(text, static_cast<std::size_t>(count));
        if (message.starts_with(MOVE_PREFIX) || message.starts_with(HINT_PREFIX) ||
            message.starts_with(BESTMOVE_PREFIX)) {
            ++moves_;
        }
        return count;
    }
    int_type overflow(int_type byte) override { return traits_type::not_eof(byte); }

  private:
    int moves_ = 0;
};

// Hands the input out one byte per read, so that it can end as soon as the engine has
// made its last allowed move.
class BoundedInput : public std::streambuf {
  public:
    BoundedInput(const std::uint8_t* data, std::size_t size, const MoveCountingSink& sink)
        : next_(data), end_(data + size), sink_(sink) {}

  protected:
    int_type underflow() override {
        if (next_ == end_ || sink_.moves() >= MAX_ENGINE_MOVES) {
            return traits_type::eof();
        }
        // The get area is a copy of the one byte; the base class steps past it.
        current_ = static_cast<char>(*next_++);
        setg(&current_, &current_, &current_ + 1);
        return traits_type::to_int_type(current_);
    }

  private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    const MoveCountingSink& sink_;
    char current_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MoveCountingSink sink;
    BoundedInput source(data, size, sink);
    std::istream in(&source);
    std::ostream out(&sink);
    // The engine ends with status 0 after "quit" and at the end of input alike.
    if (kestrow::runEngine(in, out) != 0) {
        std::abort();
    }
    return 0;
}
