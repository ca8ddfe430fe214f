#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "front/engine.h"
#include "front/line_input.h"
#include "kestrow_version.h"

int main(int argc, char** argv) {
    kestrow::EngineOptions options;
    bool version = false;
    for (int index = 1; index < argc; ++index) {
        // Other arguments are ignored, as they always were.
        const std::string_view argument(argv[index]);
        version = version || argument == "--version";
        options.thinking = options.thinking || argument == "--thinking";
    }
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
#ifdef _WIN32
    options.terminal = _isatty(_fileno(stdin)) != 0 && _isatty(_fileno(stdout)) != 0;
#else
    options.terminal = isatty(0) != 0 && isatty(1) != 0;
#endif
    if (version) {
        // The release alone, for scripts and package checks: no banner, no game.
        std::cout << "Kestrow " << kestrow::KESTROW_VERSION << '\n';
        return 0;
    }
#ifdef SIGPIPE
    // An interface that dies leaves the engine writing into a pipe nobody reads. The write
    // fails instead of killing the engine, and the engine ends as it does at the end of its
    // input, with status 0; on Windows the same write fails the same way.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(__linux__)
    // The same bytes as std::cin's, in a few system calls per line instead of one per byte.
    kestrow::LineInput lines(0);
    std::istream input(&lines);
    return kestrow::runEngine(input, std::cout, options);
#else
    return kestrow::runEngine(std::cin, std::cout, options);
#endif
}
