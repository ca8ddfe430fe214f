// The first line of input decides the protocol the engine speaks until it exits: "uci" for
// UCI, anything else for the XBoard protocol.
#pragma once

#include <istream>
#include <streambuf>
#include <string>
#include <utility>

namespace kestrow {

struct FirstLine {
    // The bytes read, the newline included when one was read.
    std::string bytes;
    // The line is "uci", once a trailing carriage return and surrounding blanks and tabs are
    // gone.
    bool uci = false;
    // The input ended in it.
    bool ended = false;
};

// Reads the first line, but no further into it than the XBoard protocol's reader would before
// answering: once the line can no longer be "uci", reading stops at the end of the line or of
// the 1,023-byte piece the XBoard reader would be in, whichever comes first. So replaying the
// bytes to that reader splits them as it would have split the input.
FirstLine readFirstLine(std::istream& in);

// The bytes already read, then the rest of the input (none for an input that has ended), a
// byte per read.
class ReplayedInput : public std::streambuf {
  public:
    ReplayedInput(std::string replayed, std::streambuf* rest)
        : replayed_(std::move(replayed)), rest_(rest) {}

  protected:
    int_type underflow() override;

  private:
    std::string replayed_;
    bool replayDone_ = false;
    std::streambuf* rest_;
    char current_ = 0;
};

}  // namespace kestrow
