// Positions and moves for the tests: FEN fixtures, squares and moves named by their
// coordinate text (read by the engine's own move text), and a check of the position table's
// bookkeeping.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "front/move_text.h"
#include "model/fen.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "perft_positions.h"
#include "position_text.h"
#include "search/position_table.h"

namespace kestrow::test_support {

inline const std::string& START_FEN = perftPosition("start").fen;
// Castling both ways, pins, en passant chances and promotions in a few plies.
inline const std::string& KIWIPETE_FEN = perftPosition("kiwipete").fen;

// The square index of a name such as "e4".
constexpr int square(std::string_view name) {
    return squareIndex('8' - name[1], name[0] - 'a');
}

// The position of a FEN, or of "startpos"; a refused text fails the test.
inline GameState fromFen(std::string_view fen) {
    auto parsed = parsePosition(fen);
    if (const FenError* error = std::get_if<FenError>(&parsed)) {
        ADD_FAILURE() << "bad fixture \"" << fen << "\": " << error->message;
        return GameState();
    }
    return std::get<GameState>(parsed);
}

// The legal move that `text` names, read as a "usermove" argument is ("e2e4", "e7e8q"). A text
// that names no legal move fails the test.
inline Move legalMove(const GameState& position, std::string_view text) {
    try {
        return parseUserMove(text, position);
    } catch (const MoveParseError&) {
        ADD_FAILURE() << "malformed move " << text;
    } catch (const IllegalMove&) {
        ADD_FAILURE() << "no legal move " << text;
    }
    return Move{};
}

// The position after playing `moves` from `position` with makeMove.
inline GameState afterMoves(GameState position, std::initializer_list<std::string_view> moves) {
    for (const std::string_view text : moves) {
        position = makeMove(position, legalMove(position, text));
    }
    return position;
}

// Every field equal, derived ones included.
inline bool identicalStates(const GameState& a, const GameState& b) {
    return a.board == b.board && a.sideToMove == b.sideToMove &&
           a.squareControl == b.squareControl && a.enemyControl == b.enemyControl &&
           a.playerCheck == b.playerCheck && a.enemyCheck == b.enemyCheck &&
           a.losingState == b.losingState && a.halfMoveClock == b.halfMoveClock &&
           a.castleWhiteQueenSide == b.castleWhiteQueenSide &&
           a.castleBlackQueenSide == b.castleBlackQueenSide &&
           a.castleWhiteKingSide == b.castleWhiteKingSide &&
           a.castleBlackKingSide == b.castleBlackKingSide && a.enPassantValid == b.enPassantValid &&
           (!a.enPassantValid ||
            (a.enPassantRow == b.enPassantRow && a.enPassantCol == b.enPassantCol));
}

// The table's bookkeeping: every node is found under its own position, every child link
// names a node of the table, each reference count is the number of links to the node plus
// one for the current node, and every node can be reached from the current one.
inline void expectConsistentTable(const PositionTable& table) {
    std::vector<const SearchNode*> nodes;
    std::size_t mapped = 0;
    table.positions().forEachNode([&](const SearchNode* node) {
        ++mapped;
        nodes.push_back(node);
    });
    ASSERT_EQ(mapped, table.positions().size());
    const std::unordered_set<const SearchNode*> members(nodes.begin(), nodes.end());
    ASSERT_EQ(members.count(&table.current()), 1u) << "the current node is not in the table";

    std::unordered_map<const SearchNode*, int> links;
    std::size_t strayLinks = 0;
    for (const SearchNode* node : nodes) {
        for (const ChildEntry& child : node->children) {
            strayLinks += members.count(child.node) == 0 ? 1 : 0;
            ++links[child.node];
        }
    }
    EXPECT_EQ(strayLinks, 0u) << "child links to nodes that are not in the table";

    std::size_t wrongCounts = 0;
    std::size_t lostNodes = 0;
    std::size_t wrongKeys = 0;
    for (const SearchNode* node : nodes) {
        const int expected = links[node] + (node == &table.current() ? 1 : 0);
        if (node->refCount != expected && wrongCounts++ == 0) {
            ADD_FAILURE() << "refCount " << node->refCount << ", links " << expected;
        }
        lostNodes += table.findNode(node->position()) == node ? 0 : 1;
        wrongKeys += node->key == positionKey(node->position()).value ? 0 : 1;
    }
    EXPECT_EQ(wrongCounts, 0u) << "nodes with a wrong reference count";
    EXPECT_EQ(wrongKeys, 0u) << "nodes whose stored key is not their position's";
    EXPECT_EQ(lostNodes, 0u) << "nodes that findNode does not return for their own state";

    std::unordered_set<const SearchNode*> reached = {&table.current()};
    std::vector<const SearchNode*> pending = {&table.current()};
    while (!pending.empty()) {
        const SearchNode* node = pending.back();
        pending.pop_back();
        for (const ChildEntry& child : node->children) {
            if (reached.insert(child.node).second) {
                pending.push_back(child.node);
            }
        }
    }
    EXPECT_EQ(reached.size(), nodes.size()) << "nodes that the current node cannot reach";
}

// Every position of `games` random games of up to `plies` plies from each perft position and
// from positions of en passant along a rank, promotions with captures and checks given by
// castling, en passant, uncovering and promotion, handed to `visit` with its legal moves;
// the same games every run.
template <typename Visit>
void forEachRandomGamePosition(int games, int plies, Visit visit) {
    std::vector<std::string> fens;
    for (const PerftPosition& position : perftPositions()) {
        fens.push_back(position.fen);
    }
    fens.push_back("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1");
    fens.push_back("1r2k3/P1P5/8/8/8/8/p1p5/1R2K3 w - - 0 1");
    // Checks that only a changed square gives: castling, en passant opening a rank, a
    // knight's move uncovering a bishop, promotions on the king's file and to a knight.
    fens.push_back("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    fens.push_back("8/8/8/R2pP2k/8/8/8/K7 w - d6 0 1");
    fens.push_back("4k3/3N4/8/1B6/8/8/8/4K3 w - - 0 1");
    fens.push_back("8/4P3/8/8/4k3/8/8/K7 w - - 0 1");
    fens.push_back("8/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
    std::mt19937 random(20261221);
    for (const std::string& fen : fens) {
        for (int game = 0; game < games; ++game) {
            GameState position = fromFen(fen);
            for (int ply = 0; ply < plies; ++ply) {
                const MoveList moves = legalMoves(position);
                visit(position, moves);
                if (moves.empty()) {
                    break;
                }
                position = makeMove(position, moves[random() % moves.size()]);
            }
        }
    }
}

}  // namespace kestrow::test_support
