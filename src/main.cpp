#include <cstdio>
#include <iostream>

#include "front/command_loop.h"

int main() {
    // Every write reaches the interface at once, and no input is read ahead of the line in
    // hand: the interface may be waiting for an answer before it sends more.
    std::setbuf(stdout, nullptr);
    std::setbuf(stdin, nullptr);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    return kestrow::runEngine(std::cin, std::cout);
}
