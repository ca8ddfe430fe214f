// The standard perft positions and their known leaf counts, from tools/perft_positions.txt,
// which the build copies into the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

struct PerftPosition {
    std::string name;
    std::string fen;
    std::vector<std::uint64_t> counts;  // the leaves at depth 1, 2, ...: counts[depth - 1]
    int quickDepth = 0;  // the deepest count that every test run checks; the rest are slow
};

// Every position of the file, in its order. A malformed file throws std::runtime_error
// naming the line.
const std::vector<PerftPosition>& perftPositions();

// The position of that name; throws std::out_of_range when the file has none.
const PerftPosition& perftPosition(std::string_view name);

}  // namespace kestrow
