// Perft counts of the standard test positions, small enough for every build of the suite.
// The deeper counts are in the slow suite.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>

#include "model/fen.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "movegen/perft.h"

namespace kestrow {
namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    std::uint64_t nodes;
};

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* POSITION_3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
constexpr const char* POSITION_4 =
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
constexpr const char* POSITION_4_MIRRORED =
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1";
constexpr const char* POSITION_5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
constexpr const char* POSITION_6 =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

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

// The count below each root move, to point at the line where a wrong count comes from.
std::string divide(const GameState& position, int depth) {
    std::ostringstream out;
    for (const Move& move : legalMoves(position)) {
        out << static_cast<char>('a' + move.fromCol) << 8 - move.fromRow
            << static_cast<char>('a' + move.toCol) << 8 - move.toRow << " type "
            << static_cast<int>(move.type) << ": " << perft(makeMove(position, move), depth - 1)
            << '\n';
    }
    return out.str();
}

// Names the case in test listings instead of a dump of its bytes.
void PrintTo(const PerftCase& c, std::ostream* out) {
    *out << c.name << " depth " << c.depth;
}

class Perft : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft, CountsTheKnownNumberOfLeaves) {
    const PerftCase& c = GetParam();
    const auto parsed = parseFen(c.fen);
    ASSERT_TRUE(std::holds_alternative<GameState>(parsed)) << std::get<FenError>(parsed).message;
    const GameState& position = std::get<GameState>(parsed);
    const std::uint64_t nodes = perft(position, c.depth);
    EXPECT_EQ(nodes, c.nodes) << c.fen << " depth " << c.depth << "\n"
                              << (nodes == c.nodes ? "" : divide(position, c.depth));
}

INSTANTIATE_TEST_SUITE_P(StandardPositions, Perft, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<PerftCase>& testInfo) {
                             return std::string(testInfo.param.name) + "Depth" +
                                    std::to_string(testInfo.param.depth);
                         });

}  // namespace
}  // namespace kestrow
