// Standard input as the engine reads it: a line at a time, and never a byte past the newline
// of the line in hand, since whatever follows "quit" belongs to whoever reads the input next.
#pragma once

#include <array>
#include <streambuf>

namespace kestrow {

// A stream buffer over a file descriptor that reads up to the next newline and no further.
// When the input is a pipe, as it is from an interface, a few system calls read a whole
// line: tee(2) copies what waits in the pipe into a pipe of its own, leaving it in the input,
// and the line is then read to its newline exactly. Other input (a terminal, a file) and
// systems without tee are read a byte at a time, which is what unbuffered standard input
// does. Errors and the end of input both end the stream.
class LineInput : public std::streambuf {
  public:
    explicit LineInput(int descriptor);
    ~LineInput() override;
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

  protected:
    int_type underflow() override;

  private:
    // Reads the next bytes, at most to a newline, into buffer_: how many, 0 at the end.
    long readSome();
    long readCopiedLine();
    void closeCopy();

    int descriptor_;
    // The pipe tee copies into, while the input is a pipe; -1 otherwise.
    int copy_[2] = {-1, -1};
    std::array<char, 1024> buffer_{};
};

}  // namespace kestrow
