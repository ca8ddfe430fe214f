// The standard perft positions and what the fast and the slow perft tests share.
#pragma once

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

namespace kestrow::perft_cases {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    std::uint64_t nodes;
};

inline constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
inline constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
inline constexpr const char* POSITION_3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
inline constexpr const char* POSITION_4 =
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
inline constexpr const char* POSITION_4_MIRRORED =
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1";
inline constexpr const char* POSITION_5 =
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
inline constexpr const char* POSITION_6 =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// The count below each root move, to point at the line where a wrong count comes from.
inline std::string divide(const GameState& position, int depth) {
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
inline void PrintTo(const PerftCase& c, std::ostream* out) {
    *out << c.name << " depth " << c.depth;
}

inline std::string caseName(const testing::TestParamInfo<PerftCase>& info) {
    return std::string(info.param.name) + "Depth" + std::to_string(info.param.depth);
}

inline void expectKnownCount(const PerftCase& c) {
    const auto parsed = parseFen(c.fen);
    ASSERT_TRUE(std::holds_alternative<GameState>(parsed)) << std::get<FenError>(parsed).message;
    const GameState& position = std::get<GameState>(parsed);
    const std::uint64_t nodes = perft(position, c.depth);
    EXPECT_EQ(nodes, c.nodes) << c.fen << " depth " << c.depth << "\n"
                              << (nodes == c.nodes ? "" : divide(position, c.depth));
}

}  // namespace kestrow::perft_cases
