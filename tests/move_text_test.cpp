/*
 * Checks move text in both directions. Reading takes a position as well, because the text holds
 * only squares and at most a promotion letter: the rest of the move comes from the legal list. Its
 * failures split into MoveParseError for bad text and IllegalMove for well-formed text that names
 * no legal move. Writing needs the move alone, and the last tests join the two directions over
 * whole legal lists.
 */
#include "front/move_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "movegen/legal_moves.h"
#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::fromFen;
using test_support::KIWIPETE_FEN;

constexpr const char* START = "startpos";
constexpr const char* CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* BLACK_CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
// The board is the same as in CASTLING but White's rights are gone, so a refused e1g1 can only
// come from the missing rights.
constexpr const char* NO_WHITE_CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1";
// White's e-pawn has just been passed by Black's f-pawn: exf6 en passant.
constexpr const char* EN_PASSANT = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
// The e7 pawn can push to e8 or take the rook on d8; f8 is empty, so e7f8 is not a move.
constexpr const char* PROMOTION = "3r4/4P2k/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* BLACK_PROMOTION = "4k3/8/8/8/8/8/p7/4K3 b - - 0 1";
// The starting board one halfmove before the limit: e2e4 is still accepted at 99 and is illegal at
// 100.
constexpr const char* CLOCK_99 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99 60";
constexpr const char* CLOCK_100 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 60";
constexpr const char* MATED = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";

// Rows count from rank 8 down and columns from file a, so e2 is row 6, column 4. The squares alone
// decide between e1g1 as castling and e1f1 as a plain king step.
TEST(ParseUserMove, AcceptedMovesTakeTheirTypeFromTheLegalList) {
    const struct {
        const char* fen;
        const char* text;
        Move move;
    } cases[] = {
        {START, "e2e4", Move(6, 4, 4, 4, PawnDoublePush)},
        {START, "e2e3", Move(6, 4, 5, 4, Normal)},
        {START, "g1f3", Move(7, 6, 5, 5, Normal)},
        {CLOCK_99, "e2e4", Move(6, 4, 4, 4, PawnDoublePush)},
        {CASTLING, "e1g1", Move(7, 4, 7, 6, CastleKingSide)},
        {CASTLING, "e1c1", Move(7, 4, 7, 2, CastleQueenSide)},
        {CASTLING, "e1f1", Move(7, 4, 7, 5, Normal)},
        {BLACK_CASTLING, "e8g8", Move(0, 4, 0, 6, CastleKingSide)},
        {BLACK_CASTLING, "e8c8", Move(0, 4, 0, 2, CastleQueenSide)},
        {EN_PASSANT, "e5f6", Move(3, 4, 2, 5, EnPassant)},
        {EN_PASSANT, "e5e6", Move(3, 4, 2, 4, Normal)},
        // Four characters onto the last rank: the first promotion of the list, the rook.
        {PROMOTION, "e7e8", Move(1, 4, 0, 4, PromoteRook)},
        {PROMOTION, "e7d8", Move(1, 4, 0, 3, PromoteRook)},
        {PROMOTION, "e7e8q", Move(1, 4, 0, 4, PromoteQueen)},
        {PROMOTION, "e7e8Q", Move(1, 4, 0, 4, PromoteQueen)},
        {PROMOTION, "e7e8r", Move(1, 4, 0, 4, PromoteRook)},
        {PROMOTION, "e7e8R", Move(1, 4, 0, 4, PromoteRook)},
        {PROMOTION, "e7e8b", Move(1, 4, 0, 4, PromoteBishop)},
        {PROMOTION, "e7e8B", Move(1, 4, 0, 4, PromoteBishop)},
        {PROMOTION, "e7e8n", Move(1, 4, 0, 4, PromoteKnight)},
        {PROMOTION, "e7e8N", Move(1, 4, 0, 4, PromoteKnight)},
        {PROMOTION, "e7d8q", Move(1, 4, 0, 3, PromoteQueen)},
        {BLACK_PROMOTION, "a2a1", Move(6, 0, 7, 0, PromoteRook)},
        {BLACK_PROMOTION, "a2a1n", Move(6, 0, 7, 0, PromoteKnight)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.fen << ": " << test.text);
        const GameState position = fromFen(test.fen);
        // Declared outside the macro because ASSERT_NO_THROW puts its statement in a block of its
        // own. A throw ends the test there, so the checks below do not run on the default move.
        Move parsed{};
        ASSERT_NO_THROW(parsed = parseUserMove(test.text, position));
        EXPECT_EQ(parsed, test.move);
        EXPECT_TRUE(isLegalMove(position, parsed));
    }
}

// Bad form has to win over illegality: e2e5x is both, and the error expected is the one for the
// text. Upper case is refused in the squares, although the promotion letter may have either case.
TEST(ParseUserMove, MalformedTextIsRejectedBeforeLegalityIsLookedAt) {
    const struct {
        const char* fen;
        const char* text;
    } cases[] = {
        {START, "E2E4"},
        {START, "e2E4"},
        {START, "e2e9"},
        {START, "e0e1"},
        {START, "i2i4"},
        {START, "e2i4"},
        {START, "e2"},
        {START, ""},
        {START, "e2e"},
        {START, "e2e4e5"},
        {START, "e2e4x"},
        {START, " e2e4"},
        {START, "e2e4 "},
        {START, "e2-e4"},
        {START, "e2e4\r"},
        {PROMOTION, "e7e8k"},
        {PROMOTION, "e7e8p"},
        {PROMOTION, "e7e8 "},
        {START, "e2e5x"},
        // A finished game or the halfmove limit does not turn bad text into an illegal move.
        {CLOCK_100, "e2e4x"},
        {MATED, "E2E4"},
    };
    for (const auto& test : cases) {
        // The quotes make an empty text or a trailing space visible in a failure message.
        SCOPED_TRACE(testing::Message() << test.fen << ": \"" << test.text << "\"");
        EXPECT_THROW(parseUserMove(test.text, fromFen(test.fen)), MoveParseError);
    }
}

// These texts have a valid form and fail only against the legal list. The q in e2e4q is a known
// promotion letter, but the pawn reaches e4 only as a double push.
TEST(ParseUserMove, WellFormedTextNamingNoLegalMoveIsIllegal) {
    const struct {
        const char* fen;
        const char* text;
    } cases[] = {
        {START, "e2e5"},
        {START, "e7e5"},  // a Black pawn, White to move
        {START, "a1a1"},
        {START, "e2e4q"},  // the squares of a legal move, but no promotion
        {START, "e2e5q"},
        {START, "e1g1"},  // the king is on e1, castling is not in the list
        {NO_WHITE_CASTLING, "e1g1"},
        {NO_WHITE_CASTLING, "e1c1"},
        {EN_PASSANT, "e5d6"},  // the d-pawn moved long ago
        {PROMOTION, "e7f8q"},
        {CLOCK_100, "e2e4"},
        {CLOCK_100, "g1f3"},
        {MATED, "e1f2"},
        {MATED, "g2g3"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.fen << ": " << test.text);
        EXPECT_THROW(parseUserMove(test.text, fromFen(test.fen)), IllegalMove);
    }
}

// The corner move a8h1 fixes both axes: row 0, column 0 is a8 and row 7, column 7 is h1. Castling,
// en passant and double pushes leave no mark in the text; a promotion adds a fifth character.
TEST(FormatMove, WritesSquaresAndAnUpperCasePromotionLetter) {
    const struct {
        Move move;
        const char* text;
    } cases[] = {
        {Move(6, 4, 4, 4, PawnDoublePush), "e2e4"},  {Move(7, 6, 5, 5, Normal), "g1f3"},
        {Move(0, 0, 7, 7, Normal), "a8h1"},          {Move(7, 4, 7, 6, CastleKingSide), "e1g1"},
        {Move(0, 4, 0, 2, CastleQueenSide), "e8c8"}, {Move(3, 4, 2, 5, EnPassant), "e5f6"},
        {Move(1, 4, 0, 4, PromoteQueen), "e7e8Q"},   {Move(1, 4, 0, 4, PromoteRook), "e7e8R"},
        {Move(1, 4, 0, 4, PromoteBishop), "e7e8B"},  {Move(1, 4, 0, 4, PromoteKnight), "e7e8N"},
        {Move(6, 7, 7, 6, PromoteQueen), "h2g1Q"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(formatMove(test.move), test.text);
    }
}

// The promotion letter has to survive the round trip: without it e7e8 would read back as the rook,
// and the other three promotions would not match.
TEST(FormatMove, EveryLegalMoveReadsBackAsItself) {
    const char* positions[] = {
        START,
        KIWIPETE_FEN.data(),
        CASTLING,
        BLACK_CASTLING,
        EN_PASSANT,
        PROMOTION,
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    for (const char* fen : positions) {
        const GameState position = fromFen(fen);
        for (const Move& move : legalMoves(position)) {
            const std::string text = formatMove(move);
            SCOPED_TRACE(testing::Message() << fen << ": " << text);
            Move parsed{};
            ASSERT_NO_THROW(parsed = parseUserMove(text, position));
            EXPECT_EQ(parsed, move);
        }
    }
}

// The UCI reader takes the moves a game has played by their text: a word is the move's text
// exactly, in lower case, and no other move's.
TEST(FormatMove, UciTextIsRecognisedWithoutBuildingIt) {
    for (const char* fen :
         {START, KIWIPETE_FEN.data(), PROMOTION, "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"}) {
        const MoveList moves = legalMoves(fromFen(fen));
        for (const Move& move : moves) {
            for (const Move& other : moves) {
                SCOPED_TRACE(testing::Message() << fen << ": " << formatUciMove(move) << " as "
                                                << formatUciMove(other));
                // This demands both directions: a move must recognise its own text, and two
                // different moves sharing one text would fail here too.
                EXPECT_EQ(isUciTextOf(formatUciMove(move), other), move == other);
            }
        }
    }
    const Move promotion(1, 4, 0, 4, PromoteQueen);
    // Near misses by letter case, a missing letter, an extra one or another piece, and the empty
    // text. Unlike parseUserMove, the match has no rook default for a bare e7e8.
    for (const char* text : {"e7e8Q", "e7e8", "e7e8qq", "e7e8n", "E7e8q", ""}) {
        EXPECT_FALSE(isUciTextOf(text, promotion)) << text;
    }
    EXPECT_TRUE(isUciTextOf("e7e8q", promotion));
}

}  // namespace
}  // namespace kestrow
