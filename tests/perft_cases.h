// What the fast and the slow perft tests share: the cases of perft_positions.txt and the
// check of one count.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "front/move_text.h"
#include "model/fen.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "movegen/perft.h"
#include "perft_positions.h"

namespace kestrow::perft_cases {

struct PerftCase {
    const PerftPosition* position;
    int depth;
};

// Every count of the file up to each position's quick depth, or every count beyond it.
inline std::vector<PerftCase> cases(bool slow) {
    std::vector<PerftCase> selected;
    for (const PerftPosition& position : perftPositions()) {
        const int first = slow ? position.quickDepth + 1 : 1;
        const int last = slow ? static_cast<int>(position.counts.size()) : position.quickDepth;
        for (int depth = first; depth <= last; ++depth) {
            selected.push_back({&position, depth});
        }
    }
    return selected;
}

// The count below each root move, to point at the line where a wrong count comes from.
inline std::string divide(const GameState& position, int depth) {
    std::ostringstream out;
    for (const Move& move : legalMoves(position)) {
        out << formatMove(move) << " type " << static_cast<int>(move.type) << ": "
            << perft(makeMove(position, move), depth - 1) << '\n';
    }
    return out.str();
}

// Names the case in test listings instead of a dump of its bytes.
inline void PrintTo(const PerftCase& c, std::ostream* out) {
    *out << c.position->name << " depth " << c.depth;
}

// "promotions-mirrored" at depth 3 is PromotionsMirroredDepth3.
inline std::string caseName(const testing::TestParamInfo<PerftCase>& info) {
    std::string name;
    bool wordStart = true;
    for (const char letter : info.param.position->name) {
        if (std::isalnum(static_cast<unsigned char>(letter))) {
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))
                              : letter;
        }
        wordStart = !std::isalnum(static_cast<unsigned char>(letter));
    }
    return name + "Depth" + std::to_string(info.param.depth);
}

inline void expectKnownCount(const PerftCase& c) {
    const PerftPosition& known = *c.position;
    const auto parsed = parseFen(known.fen);
    ASSERT_TRUE(std::holds_alternative<GameState>(parsed)) << std::get<FenError>(parsed).message;
    const GameState& position = std::get<GameState>(parsed);
    const std::uint64_t want = known.counts[static_cast<std::size_t>(c.depth - 1)];
    const std::uint64_t nodes = perft(position, c.depth);
    EXPECT_EQ(nodes, want) << known.fen << " depth " << c.depth << "\n"
                           << (nodes == want ? "" : divide(position, c.depth));
}

}  // namespace kestrow::perft_cases
