// Runs a program the way the end-to-end tests drive the engine: standard input, output and
// error on pipes, the input written whole and then closed, both outputs read to their end.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow::test_support {

struct EngineRun {
    std::string output;
    std::string errorOutput;
    int waitStatus = 0;
    bool timedOut = false;
};

// Starts `program`, writes `input` to its standard input and closes it, and collects both
// output streams until the program closes them. After `timeout` the program is killed and
// the run marked timed out. `arguments` follow the program's name on its command line.
EngineRun runEngine(const std::string& program, std::string_view input,
                    std::chrono::milliseconds timeout,
                    const std::vector<std::string>& arguments = {});

}  // namespace kestrow::test_support
