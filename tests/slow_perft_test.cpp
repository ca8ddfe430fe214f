// Deep perft counts of the standard test positions, hundreds of millions of leaves: run
// under the "slow" label.

#include <gtest/gtest.h>

#include "perft_cases.h"

namespace kestrow {
namespace {

using namespace perft_cases;

const PerftCase CASES[] = {
    {"Start", START, 6, 119'060'324},
    {"Kiwipete", KIWIPETE, 5, 193'690'690},
    {"Position3", POSITION_3, 6, 11'030'083},
    {"Position4", POSITION_4, 5, 15'833'292},
    {"Position4Mirrored", POSITION_4_MIRRORED, 5, 15'833'292},
    {"Position5", POSITION_5, 5, 89'941'194},
    {"Position6", POSITION_6, 5, 164'075'551},
};

class SlowPerft : public testing::TestWithParam<PerftCase> {};

TEST_P(SlowPerft, CountsTheKnownNumberOfLeaves) {
    expectKnownCount(GetParam());
}

INSTANTIATE_TEST_SUITE_P(StandardPositions, SlowPerft, testing::ValuesIn(CASES), caseName);

}  // namespace
}  // namespace kestrow
