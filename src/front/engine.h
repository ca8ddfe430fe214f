// The whole engine on a pair of streams: the banner, the prompt, and the protocol that the
// first line chooses.
#pragma once

#include <iosfwd>
#include <memory>
#include <string_view>

#include "front/protocol_output.h"

namespace kestrow {

// The banner line: the name and revision, a blank, the credits.
// Kept on purpose: docs/architecture.md, What is fixed.
inline constexpr char BANNER_NAME[] = "Kestrow (r19)";
inline constexpr char BANNER_CREDITS[] = "a small full-width chess engine for XBoard and WinBoard";
// The banner as it is written: an empty line, the banner line, another empty line.
inline constexpr auto BANNER = joinedText("\n", BANNER_NAME, " ", BANNER_CREDITS, "\n\n");

// What the command line asks for.
struct EngineOptions {
    // --thinking: "post" turns the thinking line on.
    bool thinking = false;
    // A person types at a terminal (no interface): the first prompt says how to get help.
    bool terminal = false;
};

// The engine until the input ends or a write fails because the interface has stopped reading
// (status 0): the banner and the prompt, then UCI when the first line is "uci" (blanks, tabs
// and a carriage return around it aside), the XBoard protocol for anything else. Should the
// engine not get the memory to start, or memory run out for good where the protocol cannot go
// on without it, it says so if it can and returns 1.
int runEngine(std::istream& in, std::ostream& out, const EngineOptions& options = {});

// The same engine for a host that hands it its input a line at a time and cannot wait for
// more, as a web page's worker does: made, it writes the banner and the prompt; each line then
// gets the answers that runEngine writes for it, and the end of the input ends it as it ends
// runEngine.
class EngineFeed {
  public:
    explicit EngineFeed(std::ostream& out, const EngineOptions& options = {});
    ~EngineFeed();
    EngineFeed(const EngineFeed&) = delete;
    EngineFeed& operator=(const EngineFeed&) = delete;

    // One line, without its newline; `newline` false for the last bytes of an input that ends
    // without one. False once the engine has stopped, and it then takes no more lines.
    bool line(std::string_view text, bool newline = true);
    void end();
    bool stopped() const { return stage_ == Stage::Stopped; }
    // What runEngine returns, once stopped.
    int status() const { return status_; }

  private:
    struct Parts;
    enum class Stage { First, Cecp, Uci, Stopped };
    template <typename Step>
    void guarded(Step step);

    std::ostream& out_;
    EngineOptions options_;
    std::unique_ptr<Parts> parts_;
    Stage stage_ = Stage::First;
    int status_ = 0;
};

}  // namespace kestrow
