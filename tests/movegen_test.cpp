// Move generation: the legal move list in its order, what it leaves out, and the control
// counts. Moves are compared as text (move_texts.h).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "model/attacks.h"
#include "model/game_state.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "movegen/move_list.h"
#include "support/generators.h"

#include "move_texts.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::at;
using test_support::describe;
using test_support::fourPromotions;
using test_support::fromFen;
using test_support::joined;
using test_support::MoveTexts;
using test_support::Square;

// The order is part of the expectation, since the lists are compared element by element. Row 6 is
// scanned before row 7, so the 16 pawn moves come before the 4 knight moves, and each pawn lists
// its double push before its single one.
const MoveTexts START_MOVES = {
    "a2a4/dp", "a2a3", "b2b4/dp", "b2b3", "c2c4/dp", "c2c3", "d2d4/dp", "d2d3", "e2e4/dp", "e2e3",
    "f2f4/dp", "f2f3", "g2g4/dp", "g2g3", "h2h4/dp", "h2h3", "b1c3",    "b1a3", "g1h3",    "g1f3",
};

TEST(LegalMoves, StartPositionListsPawnsFileByFileThenKnights) {
    EXPECT_EQ(describe(legalMoves(GameState())), START_MOVES);
}

// For Black the scan from row 0 down meets the knights on rank 8 before the pawns on rank 7, the
// reverse of White's order. Within a pawn the double push still comes first.
TEST(LegalMoves, RepliesToE4ListBlackKnightsFirstBecauseRank8IsScannedFirst) {
    const GameState afterE4 = makeMove(GameState(), Move(6, 4, 4, 4, PawnDoublePush));
    const MoveTexts expected = {
        "b8c6",    "b8a6",    "g8h6",    "g8f6",    "a7a5/dp", "a7a6",    "b7b5/dp",
        "b7b6",    "c7c5/dp", "c7c6",    "d7d5/dp", "d7d6",    "e7e5/dp", "e7e6",
        "f7f5/dp", "f7f6",    "g7g5/dp", "g7g6",    "h7h5/dp", "h7h6",
    };
    EXPECT_EQ(describe(legalMoves(afterE4)), expected);
}

// The special moves form the tail of the list in a fixed order: en passant, the four pushes to b8,
// the four captures on a8, then queen-side before king-side castling. That makes 1 + 4 + 4 + 2 =
// 11 entries.
TEST(LegalMoves, EnPassantThenPromotionsThenCastlingFollowThePieceMoves) {
    const GameState position = fromFen("r3k2r/1P6/8/3Pp3/8/8/8/R3K2R w KQkq e6 0 1");
    const MoveTexts all = describe(legalMoves(position));
    const MoveTexts specials = joined(
        {{"d5e6/ep"}, fourPromotions("b7b8"), fourPromotions("b7a8"), {"e1c1/O-O-O", "e1g1/O-O"}});
    // Needed before the subtraction below: with a shorter list the start of the tail would lie
    // before the beginning of the vector.
    ASSERT_GT(all.size(), specials.size());
    const MoveTexts tail(all.end() - static_cast<std::ptrdiff_t>(specials.size()), all.end());
    EXPECT_EQ(tail, specials);
    // The texts do not keep the move type as a value, so the list is taken again. It has the same
    // order as the texts, which lets all[i] name moves[i] in a failure.
    const MoveList moves = legalMoves(position);
    // Adding on the left avoids an unsigned subtraction that could wrap, and stops the loop just
    // before the tail. Ordinary captures such as a1a8 are typed Normal too, so they belong to this
    // part.
    for (std::size_t i = 0; i + specials.size() < moves.size(); ++i) {
        EXPECT_TRUE(moves[i].type == Normal || moves[i].type == PawnDoublePush) << all[i];
    }
}

// Each case gives the complete list, so a move too many fails as well as one missing. In the first
// en passant case the capture d5e6 takes both pawns off rank 5 and opens it from the rook on h5 to
// the king on a5, though neither pawn is pinned alone; d5d6 stays legal because e5 still blocks.
// In the retreat case the king on e2 itself shields e1 from the rook, so the square has to be
// judged with the king gone from e2.
TEST(LegalMoves, MovesThatLeaveTheOwnKingAttackedAreDropped) {
    struct Case {
        const char* what;
        const char* fen;
        MoveTexts expected;
    };
    const Case cases[] = {
        {"pinned knight has no move",
         "4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1",
         {"e1d1", "e1d2", "e1f2", "e1f1"}},
        {"pinned rook moves only along the pin",
         "4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1",
         {"e2e3", "e2e4", "e2e5", "e2e6", "e2e7", "e2e8", "e1d1", "e1d2", "e1f2", "e1f1"}},
        {"pinned pawn pushes along the pin but does not take off it",
         "4r2k/8/8/8/8/3b1b2/4P3/4K3 w - - 0 1",
         {"e2e4/dp", "e2e3", "e1d1", "e1d2", "e1f2", "e1f1"}},
        {"pinned bishop takes its pinner",
         "7k/8/8/8/8/2b5/3B4/4K3 w - - 0 1",
         {"d2c3", "e1d1", "e1e2", "e1f2", "e1f1"}},
        {"two pieces between king and rook are both free",
         "4r2k/8/8/8/8/4N3/4B3/4K3 w - - 0 1",
         {"e3f1", "e3d1", "e3f5", "e3d5", "e3g2", "e3g4", "e3c2", "e3c4", "e2d3", "e2c4", "e2b5",
          "e2a6", "e2f3", "e2g4", "e2h5", "e2d1", "e2f1", "e1d1", "e1d2", "e1f2", "e1f1"}},
        {"in check: the block and the king's steps off the line",
         "4r2k/8/8/8/8/8/3B4/4K3 w - - 0 1",
         {"d2e3", "e1d1", "e1f2", "e1f1"}},
        {"king keeps off the squares a pawn attacks",
         "7k/8/8/8/8/4p3/8/4K3 w - - 0 1",
         {"e1d1", "e1e2", "e1f1"}},
        {"king does not retreat along the checking rook's line",
         "k3r3/8/8/8/8/8/4K3/8 w - - 0 1",
         {"e2d2", "e2d3", "e2f3", "e2f2", "e2f1", "e2d1"}},
        {"en passant that opens the rank to the own king",
         "8/8/8/K2Pp2r/8/8/8/7k w - e6 0 1",
         {"a5a6", "a5b6", "a5b5", "a5b4", "a5a4", "d5d6"}},
        {"the same for Black",
         "7K/8/8/8/k2pP2R/8/8/8 b - e3 0 1",
         {"a4a5", "a4b5", "a4b4", "a4b3", "a4a3", "d4d3"}},
        {"en passant that takes the checking pawn",
         "4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
         {"e4d4", "e4d5", "e4f5", "e4f4", "e4f3", "e4e3", "e4d3", "e5d6/ep"}},
        {"checkmate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", {}},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(legalMoves(fromFen(c.fen))), c.expected) << c.what;
    }
}

TEST(LegalMoves, DroppedEnPassantIsStillGeneratedBeforeTheCheck) {
    // Guards the test above: the capture is refused by the legality check, not missed.
    for (const char* fen :
         {"8/8/8/K2Pp2r/8/8/8/7k w - e6 0 1", "7K/8/8/8/k2pP2R/8/8/8 b - e3 0 1"}) {
        MoveList moves;
        // The list starts empty, so its size counts what this call adds. One pawn stands beside
        // the pawn that can be taken, hence exactly one capture.
        enPassantMoves(fromFen(fen), moves);
        EXPECT_EQ(moves.size(), 1u) << fen;
    }
}

// Squares alone do not identify a move: four promotions share e7e8, and e1g1 is legal as king-side
// castling but not as Normal. A caller that builds a move itself must therefore set the type that
// the generator would give.
TEST(MoveValidation, IsLegalMoveComparesTheTypeAsWellAsTheSquares) {
    struct Case {
        const char* what;
        const char* fen;
        Move move;
        bool legal;
    };
    constexpr const char* PROMOTION = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
    constexpr const char* CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    constexpr const char* EN_PASSANT = "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1";
    // Rows -1 and 8 lie just outside the valid 0 to 7 and must simply give false. The last case
    // repeats the king step e1d1 that is legal above, with the halfmove clock at 100 as what
    // refuses it.
    const Case cases[] = {
        {"promotion to a queen", PROMOTION, Move(1, 4, 0, 4, PromoteQueen), true},
        {"promotion to a rook", PROMOTION, Move(1, 4, 0, 4, PromoteRook), true},
        {"promotion to a bishop", PROMOTION, Move(1, 4, 0, 4, PromoteBishop), true},
        {"promotion to a knight", PROMOTION, Move(1, 4, 0, 4, PromoteKnight), true},
        {"promotion square without a piece", PROMOTION, Move(1, 4, 0, 4, Normal), false},
        {"king step", PROMOTION, Move(7, 4, 7, 3, Normal), true},
        {"king step typed as castling", PROMOTION, Move(7, 4, 7, 6, CastleKingSide), false},
        {"off the board", PROMOTION, Move(1, 4, -1, 4, PromoteQueen), false},
        {"from off the board", PROMOTION, Move(8, 4, 7, 4, Normal), false},
        {"castling", CASTLING, Move(7, 4, 7, 6, CastleKingSide), true},
        {"castling squares typed as a king step", CASTLING, Move(7, 4, 7, 6, Normal), false},
        {"castling with the other type", CASTLING, Move(7, 4, 7, 6, CastleQueenSide), false},
        {"en passant", EN_PASSANT, Move(3, 3, 2, 4, EnPassant), true},
        {"en passant typed as a capture", EN_PASSANT, Move(3, 3, 2, 4, Normal), false},
        {"double push typed as a step", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Move(6, 4, 4, 4, Normal),
         false},
        {"double push", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Move(6, 4, 4, 4, PawnDoublePush), true},
        {"nothing is legal at the halfmove limit", "k7/4P3/8/8/8/8/8/4K3 w - - 100 80",
         Move(7, 4, 7, 3, Normal), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLegalMove(fromFen(c.fen), c.move), c.legal) << c.what;
    }
}

// Reading "e7e8" without a letter yields the first promotion of the list, so a change of the
// generator's order would change what that text means.
TEST(MoveValidation, FirstLegalEntryForThePromotionSquaresIsTheRook) {
    const MoveList moves = legalMoves(fromFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1"));
    const Move* first = nullptr;
    for (const Move& move : moves) {
        if (move.fromRow == 1 && move.fromCol == 4 && move.toRow == 0 && move.toCol == 4) {
            first = &move;
            break;
        }
    }
    // Stops the test before the null pointer is dereferenced when no entry matches.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, PromoteRook);
}

using Counts = ControlCounts;

// Builds a full table from the squares named; the others stay 0. An entry is assigned, not added,
// so a square with two attackers must be listed once with 2: naming it twice with 1 would leave 1.
Counts countsOn(std::initializer_list<std::pair<std::string_view, std::int32_t>> entries) {
    Counts counts{};
    for (const auto& [square, count] : entries) {
        // For "e2" this gives row '8' - '2' = 6 and column 'e' - 'a' = 4.
        const Square s = at(square);
        counts[squareIndex(s.row, s.column)] = static_cast<std::int8_t>(count);
    }
    return counts;
}

// Worked out by hand for "7k/1P6/8/2b5/8/p2N4/8/R3K3". White: the rook's file ends on the
// pawn it attacks on a3 and its rank before its own king; the king's steps; the knight's
// jumps (not onto its own king, onto the bishop); the pawn on b7 counts both empty diagonals
// but not its push. Black: the king's three steps, the pawn's one diagonal, the bishop's
// diagonals with the one towards a3 ending before its own pawn.
const Counts WHITE_ATTACKS = countsOn({
    {"a2", 1},
    {"a3", 1},
    {"b1", 1},
    {"c1", 2},
    {"d1", 2},
    {"d2", 1},
    {"e2", 1},
    {"f2", 2},
    {"f1", 1},
    {"a8", 1},
    {"c8", 1},
    {"e5", 1},
    {"c5", 1},
    {"f4", 1},
    {"b2", 1},
    {"b4", 1},
});
// The b2 entry comes from the pawn on a3, since Black's pawns attack towards rank 1. The tables
// are independent of each other: f2 is 1 here for the bishop and 2 for White's king and knight.
const Counts BLACK_ATTACKS = countsOn({
    {"g8", 1},
    {"h7", 1},
    {"g7", 1},
    {"b2", 1},
    {"b6", 1},
    {"a7", 1},
    {"d6", 1},
    {"e7", 1},
    {"f8", 1},
    {"b4", 1},
    {"d4", 1},
    {"e3", 1},
    {"f2", 1},
    {"g1", 1},
});

// The same board is loaded with either side to move, and the two tables must change places:
// squareControl belongs to the side to move, enemyControl to the other side.
TEST(ControlCounts, CountAttackersPerSquareFromTheSideToMovesView) {
    struct Case {
        const char* fen;
        const Counts& own;
        const Counts& enemy;
    };
    const Case cases[] = {
        {"7k/1P6/8/2b5/8/p2N4/8/R3K3 w - - 0 1", WHITE_ATTACKS, BLACK_ATTACKS},
        {"7k/1P6/8/2b5/8/p2N4/8/R3K3 b - - 0 1", BLACK_ATTACKS, WHITE_ATTACKS},
    };
    for (const Case& c : cases) {
        GameState position = fromFen(c.fen);
        EXPECT_EQ(position.squareControl, c.own) << c.fen;
        EXPECT_EQ(position.enemyControl, c.enemy) << c.fen;
        // Neither king stands on an attacked square: h8 is not in White's table and e1 is not in
        // Black's.
        EXPECT_FALSE(position.playerCheck) << c.fen;
        EXPECT_FALSE(position.enemyCheck) << c.fen;

        // Recounting over stale counts gives the same tables.
        position.squareControl.fill(7);
        // Neither 7 nor -3 occurs in the expected tables, so an entry that is not reset, or is
        // only added to, shows up in the comparison.
        position.enemyControl.fill(-3);
        updateControlAndCheckFlags(position);
        EXPECT_EQ(position.squareControl, c.own) << c.fen;
        EXPECT_EQ(position.enemyControl, c.enemy) << c.fen;
    }
}

// The counts would give a special move away: castling would raise c1 and g1 from 1 to 2, and
// pushes would put b8 and d6 into the table. The 1 on e6 is the ordinary diagonal of the d5 pawn,
// and a8 has 2 from the rook on a1 and the pawn on b7.
TEST(ControlCounts, SpecialMovesAddNothingToTheCounts) {
    // En passant onto e6, castling onto c1/g1 and promotion pushes are not attacks; the
    // pawn on b7 still counts its diagonals a8 and c8.
    const GameState position = fromFen("4k3/1P6/8/3Pp3/8/8/8/R3K2R w KQ e6 0 1");
    const Counts white = countsOn({
        // Rook a1: the a-file up to a8, the rank up to the king.
        {"a2", 1},
        {"a3", 1},
        {"a4", 1},
        {"a5", 1},
        {"a6", 1},
        {"a7", 1},
        {"a8", 2},
        {"b1", 1},
        {"c1", 1},
        {"d1", 2},
        // Rook h1: the h-file and the rank back to the king.
        {"h2", 1},
        {"h3", 1},
        {"h4", 1},
        {"h5", 1},
        {"h6", 1},
        {"h7", 1},
        {"h8", 1},
        {"g1", 1},
        {"f1", 2},
        // King e1.
        {"d2", 1},
        {"e2", 1},
        {"f2", 1},
        // Pawns b7 and d5.
        {"c8", 1},
        {"c6", 1},
        {"e6", 1},
    });
    EXPECT_EQ(position.squareControl, white);
    // Five squares around the king on e8 and the two diagonals of the pawn on e5.
    EXPECT_EQ(
        position.enemyControl,
        countsOn({{"d8", 1}, {"d7", 1}, {"e7", 1}, {"f7", 1}, {"f8", 1}, {"d4", 1}, {"f4", 1}}));
}

}  // namespace
}  // namespace kestrow
