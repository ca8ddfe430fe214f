// Perft counts of the standard test positions (perft_positions.txt), small enough for every
// build of the suite. The deeper counts are in the slow suite.

#include <gtest/gtest.h>

#include "perft_cases.h"

namespace kestrow {
namespace {

using namespace perft_cases;

class Perft : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft, CountsTheKnownNumberOfLeaves) {
    expectKnownCount(GetParam());
}

INSTANTIATE_TEST_SUITE_P(StandardPositions, Perft, testing::ValuesIn(cases(false)), caseName);

}  // namespace
}  // namespace kestrow
