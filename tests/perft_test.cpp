// Perft counts of the standard test positions, small enough for every build of the suite.
// The deeper counts are in the slow suite.

#include <gtest/gtest.h>

#include "perft_cases.h"

namespace kestrow {
namespace {

using namespace perft_cases;

const PerftCase CASES[] = {
    {"Start", START, 1, 20},
    {"Start", START, 2, 400},
    {"Start", START, 3, 8'902},
    {"Start", START, 4, 197'281},
    {"Start", START, 5, 4'865'609},
    {"Kiwipete", KIWIPETE, 1, 48},
    {"Kiwipete", KIWIPETE, 2, 2'039},
    {"Kiwipete", KIWIPETE, 3, 97'862},
    {"Kiwipete", KIWIPETE, 4, 4'085'603},
    {"Position3", POSITION_3, 1, 14},
    {"Position3", POSITION_3, 2, 191},
    {"Position3", POSITION_3, 3, 2'812},
    {"Position3", POSITION_3, 4, 43'238},
    {"Position3", POSITION_3, 5, 674'624},
    {"Position4", POSITION_4, 1, 6},
    {"Position4", POSITION_4, 2, 264},
    {"Position4", POSITION_4, 3, 9'467},
    {"Position4", POSITION_4, 4, 422'333},
    {"Position4Mirrored", POSITION_4_MIRRORED, 1, 6},
    {"Position4Mirrored", POSITION_4_MIRRORED, 2, 264},
    {"Position4Mirrored", POSITION_4_MIRRORED, 3, 9'467},
    {"Position4Mirrored", POSITION_4_MIRRORED, 4, 422'333},
    {"Position5", POSITION_5, 1, 44},
    {"Position5", POSITION_5, 2, 1'486},
    {"Position5", POSITION_5, 3, 62'379},
    {"Position5", POSITION_5, 4, 2'103'487},
    {"Position6", POSITION_6, 1, 46},
    {"Position6", POSITION_6, 2, 2'079},
    {"Position6", POSITION_6, 3, 89'890},
    {"Position6", POSITION_6, 4, 3'894'594},
};

class Perft : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft, CountsTheKnownNumberOfLeaves) {
    expectKnownCount(GetParam());
}

INSTANTIATE_TEST_SUITE_P(StandardPositions, Perft, testing::ValuesIn(CASES), caseName);

}  // namespace
}  // namespace kestrow
