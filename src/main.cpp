#include <csignal>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "front/command_loop.h"

int main() {
#ifdef _WIN32
    // Lines end in a single newline, as on every other system: standard output is binary.
    // Standard input stays text, so that a Windows interface's CR LF line ends arrive as
    // plain newlines and a carriage return is never part of a command there.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Every write reaches the interface at once, and no input is read ahead of the line in
    // hand: the interface may be waiting for an answer before it sends more.
    std::setbuf(stdout, nullptr);
    std::setbuf(stdin, nullptr);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
#ifdef SIGPIPE
    // An interface that dies leaves the engine writing into a pipe nobody reads. The write
    // fails instead of killing the engine, and the engine ends as it does at the end of its
    // input, with status 0; on Windows the same write fails the same way.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return kestrow::runEngine(std::cin, std::cout);
}
