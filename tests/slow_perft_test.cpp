// Deep perft counts of the standard test positions (perft_positions.txt), hundreds of
// millions of leaves: run under the "slow" label.

#include <gtest/gtest.h>

#include "perft_cases.h"

namespace kestrow {
namespace {

using namespace perft_cases;

class SlowPerft : public testing::TestWithParam<PerftCase> {};

TEST_P(SlowPerft, CountsTheKnownNumberOfLeaves) {
    expectKnownCount(GetParam());
}

INSTANTIATE_TEST_SUITE_P(StandardPositions, SlowPerft, testing::ValuesIn(cases(true)), caseName);

}  // namespace
}  // namespace kestrow
