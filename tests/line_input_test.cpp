// Standard input read a line at a time: every byte arrives in order, and nothing past the
// newline of the line in hand leaves the input.
#include "front/line_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>

namespace kestrow {
namespace {

// The input as an interface's pipe or as a file, already holding `text` (and its end, when
// `ended`). The pipe's write end is returned for writing more, or -1.
struct Input {
    int read = -1;
    int write = -1;
};

Input pipeHolding(const std::string& text, bool ended) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<long>(text.size()));
    if (ended) {
        close(ends[1]);
        ends[1] = -1;
    }
    return {ends[0], ends[1]};
}

Input fileHolding(const std::string& text) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    const int descriptor = dup(fileno(file));
    std::fclose(file);
    EXPECT_EQ(::write(descriptor, text.data(), text.size()), static_cast<long>(text.size()));
    lseek(descriptor, 0, SEEK_SET);
    return {descriptor, -1};
}

// What is still in the input, read straight from it.
std::string restOf(int descriptor) {
    std::string rest;
    char chunk[4096];
    long got = 0;
    while ((got = ::read(descriptor, chunk, sizeof chunk)) > 0) {
        rest.append(chunk, static_cast<std::size_t>(got));
    }
    return rest;
}

TEST(LineInput, ReadsTheLinesAskedForAndLeavesTheRestInTheInput) {
    const std::string longLine(3000, 'x');
    struct Case {
        const char* name;
        bool file;
        std::string text;
        int linesRead;
        std::vector<std::string> lines;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"pipe", false, "uci\nisready\nquit\ntail", 2, {"uci", "isready"}, "quit\ntail"},
        {"pipe, a line longer than a read", false, longLine + "\nquit\n", 1, {longLine}, "quit\n"},
        {"pipe, blank lines and CR LF",
         false,
         "\n\r\ngo\r\nnext\n",
         3,
         {"", "\r", "go\r"},
         "next\n"},
        {"file", true, "xboard\nnew\nquit\nafter\n", 3, {"xboard", "new", "quit"}, "after\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Input input = test.file ? fileHolding(test.text) : pipeHolding(test.text, true);
        LineInput lines(input.read);
        std::istream in(&lines);
        std::string line;
        for (int index = 0; index < test.linesRead; ++index) {
            ASSERT_TRUE(std::getline(in, line));
            EXPECT_EQ(line, test.lines[static_cast<std::size_t>(index)]);
        }
        EXPECT_EQ(restOf(input.read), test.rest);
        close(input.read);
    }
}

TEST(LineInput, ALineInPiecesComesWholeAndTheEndEndsTheStream) {
    const Input input = pipeHolding("position startpos mo", false);
    LineInput lines(input.read);
    std::istream in(&lines);
    char first[9] = {};
    ASSERT_TRUE(in.read(first, 8));
    EXPECT_EQ(std::string(first), "position");
    ASSERT_EQ(::write(input.write, "ves e2e4\ngo", 11), 11);
    close(input.write);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, " startpos moves e2e4");
    // The last line has no newline: it is read all the same, and then the input has ended.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "go");
    EXPECT_FALSE(std::getline(in, line));
    close(input.read);
}

}  // namespace
}  // namespace kestrow

#endif
