// The engine's input: a line at a time, and never a byte past the newline of the line in
// hand, since whatever follows "quit" belongs to whoever reads the input next.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <limits>
#include <streambuf>
#include <string>
#include <string_view>

namespace kestrow {

class Game;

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
#if defined(__linux__)
    // The pipe tee copies into, while the input is a pipe; -1 otherwise.
    int copy_[2] = {-1, -1};
#endif
    std::array<char, 1024> buffer_{};
};

// The one reader of commands, for both protocols: the next line, or piece of a line, from a
// stream, read a byte at a time so that nothing past its newline is taken, into a string
// whose room its owner has taken beforehand (ROOM is enough for any command).
class LineReader {
  public:
    static constexpr std::size_t WHOLE_LINE = std::numeric_limits<std::size_t>::max();
    // More than a UCI position of the longest game takes.
    static constexpr std::size_t ROOM = 64 * 1024;

    LineReader(std::istream& in, std::string& room) : in_(in), line_(room) {}

    enum class Read {
        Line,     // line() holds it, without its newline
        TooLong,  // no memory for a line this long: it was read to its end and dropped
        End,      // the input has ended and nothing was read
    };
    // Reads the next bytes: up to and including a newline, but no more than `limit` of them,
    // so that the rest of a longer line comes with the next read. Within the reader's room it
    // takes no memory; a longer line grows it, with the room of `game`'s table when there is
    // no other, and when that fails too the line is read to its end and dropped.
    Read read(std::size_t limit = WHOLE_LINE, Game* game = nullptr);
    // The rest of the line the last read stopped in, up to its newline, added to line().
    Read readRest(Game* game = nullptr);
    // The line last read.
    std::string_view line() const { return line_; }

    // What ended the last line read.
    enum class Ending { Newline, Limit, Input };
    Ending ending() const { return ending_; }

  private:
    Read readOn(std::size_t limit, Game* game);
    bool append(char byte, Game* game);

    std::istream& in_;
    std::string& line_;
    Ending ending_ = Ending::Input;
};

}  // namespace kestrow
