#include <cstdio>
#include <iostream>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "front/command_loop.h"

int main(int argc, char** argv) {
    kestrow::EngineOptions options;
    for (int index = 1; index < argc; ++index) {
        // Other arguments are ignored, as they always were.
        if (std::string_view(argv[index]) == "--thinking") {
            options.thinking = true;
        }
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
    return kestrow::runEngine(std::cin, std::cout, options);
}
