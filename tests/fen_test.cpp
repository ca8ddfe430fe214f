// Reading positions from FEN: complete positions from good text, a clear error for bad text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "model/fen.h"
#include "model/game_state.h"
#include "model/make_move.h"
#include "position_text.h"

#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::fromFen;
using test_support::KIWIPETE_FEN;
using test_support::START_FEN;

// Every field a position is judged by; the en passant square only while it is set.
void expectSamePosition(const GameState& actual, const GameState& expected, std::string_view what) {
    // EXPECT rather than ASSERT lets the comparison go on after a mismatch, so one run reports all
    // the fields that differ. The label in what is the only thing telling which position failed,
    // since several tests share this helper.
    EXPECT_EQ(actual.board, expected.board) << what;
    EXPECT_EQ(actual.sideToMove, expected.sideToMove) << what;
    EXPECT_EQ(actual.squareControl, expected.squareControl) << what;
    EXPECT_EQ(actual.enemyControl, expected.enemyControl) << what;
    EXPECT_EQ(actual.playerCheck, expected.playerCheck) << what;
    EXPECT_EQ(actual.enemyCheck, expected.enemyCheck) << what;
    EXPECT_EQ(actual.losingState, expected.losingState) << what;
    EXPECT_EQ(actual.halfMoveClock, expected.halfMoveClock) << what;
    EXPECT_EQ(actual.castleWhiteQueenSide, expected.castleWhiteQueenSide) << what;
    EXPECT_EQ(actual.castleWhiteKingSide, expected.castleWhiteKingSide) << what;
    EXPECT_EQ(actual.castleBlackQueenSide, expected.castleBlackQueenSide) << what;
    EXPECT_EQ(actual.castleBlackKingSide, expected.castleBlackKingSide) << what;
    EXPECT_EQ(actual.enPassantValid, expected.enPassantValid) << what;
    // When only one side has the flag set, the check above has already failed, and comparing
    // squares would add a second failure for the same fault.
    if (actual.enPassantValid && expected.enPassantValid) {
        EXPECT_EQ(actual.enPassantRow, expected.enPassantRow) << what;
        EXPECT_EQ(actual.enPassantCol, expected.enPassantCol) << what;
    }
}

// The default-constructed GameState is the reference here, so a change to its initial values and a
// change to the reader both show up in this test.
TEST(FenReader, StartFenGivesTheStartingPosition) {
    expectSamePosition(fromFen(START_FEN), GameState(), "start FEN");
    // Only four fields are given, so the clock must come out equal to the one in a fresh
    // GameState.
    expectSamePosition(fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), GameState(),
                       "without the move counters");
    // parsePosition takes either the word "startpos" or a FEN, and both forms are tried. Each
    // ASSERT must come before its std::get, which throws when the variant holds the other
    // alternative.
    const auto startpos = parsePosition("startpos");
    ASSERT_TRUE(std::holds_alternative<GameState>(startpos));
    expectSamePosition(std::get<GameState>(startpos), GameState(), "startpos");
    const auto viaFen = parsePosition(START_FEN);
    ASSERT_TRUE(std::holds_alternative<GameState>(viaFen));
    expectSamePosition(std::get<GameState>(viaFen), GameState(), "parsePosition of a FEN");
}

// The writer gives back the text it reads, field for field (the move number is always 1).
TEST(FenWriter, WritesWhatTheReaderRead) {
    // An entry must already be in the exact form the writer produces: six fields, move number 1,
    // and only castling rights whose king and rook stand at home, because the reader drops the
    // others and the text would then differ. The entry with "d6 7 1" pairs a fresh double push
    // with a clock of 7, which no game gives, and so shows that the clock is carried as written.
    const std::string_view fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w Kq d6 7 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 99 1",
        "4k3/8/8/8/8/8/8/4K2R b K - 0 1",
    };
    for (const std::string_view fen : fens) {
        const GameState position = fromFen(fen);
        EXPECT_EQ(formatFen(position), fen);
        // The text check above does not stop the test, so this second reading tells whether text
        // that differs still describes the same position.
        expectSamePosition(fromFen(formatFen(position)), position, fen);
    }
}

// FEN names the square the pawn passed over, while the state keeps the square the pawn stands on.
// Rows count down from rank 8, so rank r is row 8 - r: target e3 would be row 5, but the pawn on
// e4 gives row 4, column 4.
TEST(FenReader, EnPassantTargetBecomesTheSquareOfThePawnThatPushedTwice) {
    // The move runs from row 6 to row 4 in column 4, which is e2 to e4. Playing it gives an
    // independent reference: the position read from text must match the played one in the control
    // and check fields too, not just on the board.
    const GameState afterE4 = makeMove(GameState(), Move(6, 4, 4, 4, PawnDoublePush));
    const GameState e4 = fromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_TRUE(e4.enPassantValid);
    EXPECT_EQ(e4.enPassantRow, 4);
    EXPECT_EQ(e4.enPassantCol, 4);
    expectSamePosition(e4, afterE4, "1. e4");

    // This builds on afterE4, so it also shows that the second push replaces the first square: d6
    // in the text becomes d5, row 3, column 3. The move number 2 in the FEN plays no part in the
    // comparison.
    const GameState afterD5 = makeMove(afterE4, Move(1, 3, 3, 3, PawnDoublePush));
    const GameState d5 = fromFen("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
    EXPECT_TRUE(d5.enPassantValid);
    EXPECT_EQ(d5.enPassantRow, 3);
    EXPECT_EQ(d5.enPassantCol, 3);
    expectSamePosition(d5, afterD5, "1. e4 d5");
}

TEST(FenReader, SideRightsClockAndChecksAreRead) {
    struct Case {
        // The flags list queen side before king side, the reverse of the order of letters in a
        // FEN. "Kq" therefore reads false, true, true, false: White king side and Black queen
        // side.
        const char* fen;
        Side side;
        bool whiteQueenSide, whiteKingSide, blackQueenSide, blackKingSide;
        int clock;
        bool playerCheck;
    };
    // The last two rows put a queen right next to the king of the side to move, once for each
    // colour, because playerCheck speaks of the side to move and not of a fixed colour. The row
    // without counters expects clock 0.
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", White, true, true, true, true, 0, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 17 40", Black, false, true, true, false, 17, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 99 80", White, false, false, false, false, 99, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Qk -", Black, true, false, false, true, 0, false},
        {"4k3/8/8/8/8/8/4q3/4K3 w - - 3 50", White, false, false, false, false, 3, true},
        {"4k3/8/8/8/8/8/4Q3/4K3 b - - 0 50", Black, false, false, false, false, 0, true},
    };
    for (const Case& c : cases) {
        const GameState position = fromFen(c.fen);
        EXPECT_EQ(position.sideToMove, c.side) << c.fen;
        EXPECT_EQ(position.castleWhiteQueenSide, c.whiteQueenSide) << c.fen;
        EXPECT_EQ(position.castleWhiteKingSide, c.whiteKingSide) << c.fen;
        EXPECT_EQ(position.castleBlackQueenSide, c.blackQueenSide) << c.fen;
        EXPECT_EQ(position.castleBlackKingSide, c.blackKingSide) << c.fen;
        EXPECT_EQ(position.halfMoveClock, c.clock) << c.fen;
        EXPECT_EQ(position.playerCheck, c.playerCheck) << c.fen;
        // This holds for each row because a position whose side not to move is in check is
        // refused, as the table of bad texts below requires.
        EXPECT_FALSE(position.enemyCheck) << c.fen;
        EXPECT_FALSE(position.enPassantValid) << c.fen;
    }
}

// A right that the board contradicts is removed without an error, and the rest of the text is
// still read. A king away from home costs its side both rights; a missing rook costs only the
// right on its own wing.
TEST(FenReader, CastlingRightIsDroppedWhenItsKingOrRookIsNotAtHome) {
    struct Case {
        const char* what;
        const char* fen;
        bool whiteQueenSide, whiteKingSide, blackQueenSide, blackKingSide;
    };
    // Each text claims all four rights, so a false flag can only come from the board. In "1R2K2R"
    // the rook stands on b1, which takes away White's queen side alone. The last row has Black to
    // move because the White rook on h8 checks the king on e8; with White to move the text would
    // be refused for that instead. Its h1 is empty as well, so White's king side goes too.
    const Case cases[] = {
        {"all at home", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true, true, true},
        {"White king on f1", "r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", false, false, true, true},
        {"no rook on a1", "r3k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 1", false, true, true, true},
        {"no rook on h1", "r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", true, false, true, true},
        {"a Black rook on a1", "r3k2r/8/8/8/8/8/8/r3K2R w KQkq - 0 1", false, true, true, true},
        {"a White knight on h1", "r3k2r/8/8/8/8/8/8/R3K2N w KQkq - 0 1", true, false, true, true},
        {"Black king on d8", "r2k3r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true, false, false},
        {"no rook on a8", "4k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true, false, true},
        {"no rook on h8", "r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true, true, false},
        {"a White rook on h8", "r3k2R/8/8/8/8/8/8/R3K3 b KQkq - 0 1", true, false, true, false},
    };
    for (const Case& c : cases) {
        const GameState position = fromFen(c.fen);
        EXPECT_EQ(position.castleWhiteQueenSide, c.whiteQueenSide) << c.what;
        EXPECT_EQ(position.castleWhiteKingSide, c.whiteKingSide) << c.what;
        EXPECT_EQ(position.castleBlackQueenSide, c.blackQueenSide) << c.what;
        EXPECT_EQ(position.castleBlackKingSide, c.blackKingSide) << c.what;
    }
}

TEST(FenReader, BadTextGivesAnErrorWithAMessage) {
    struct Case {
        const char* what;
        const char* fen;
    };
    // Keep a new entry valid apart from the fault it names, or it may be refused for another
    // reason and prove nothing. In "45" both digits are legal and only their sum, nine, is wrong.
    // In the entry for a pawn not just pushed, e4 is occupied but so is e2, so the pawn cannot
    // have come from there.
    const Case cases[] = {
        {"empty", ""},
        {"blanks only", "   "},
        {"one word", "hello"},
        {"four words of nonsense", "hello world foo bar"},
        {"three fields", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
        {"five fields, the clock bad", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x"},
        {"seven fields", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 x"},
        {"short rank", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"short last rank", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1"},
        {"rank with nine pieces", "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"rank of nine squares", "rnbqkbnr/pppppppp/45/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"piece after eight squares", "rnbqkbnr/pppppppp/8p/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
        {"empty rank", "rnbqkbnr/pppppppp//8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"seven ranks", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"nine ranks", "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"trailing slash", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1"},
        {"unknown letter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1"},
        {"digit zero", "rnbqkbnr/pppppppp/08/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"digit nine", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"no White king", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1"},
        {"no Black king", "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1"},
        {"no kings at all", "8/8/8/8/8/8/8/8 w - - 0 1"},
        {"two White kings", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w kq - 0 1"},
        {"two Black kings", "rnbkkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1"},
        {"side not to move in check", "4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1"},
        {"Black not to move in check", "4k3/8/8/8/8/8/4q3/4K3 b - - 0 1"},
        {"kings side by side", "8/8/8/8/8/3k4/3K4/8 w - - 0 1"},
        {"side letter x", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1"},
        {"side letter W", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1"},
        {"side as a word", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR white KQkq - 0 1"},
        {"castling letter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1"},
        {"en passant off the board", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - e9 0 1"},
        {"en passant file", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - i3 0 1"},
        {"en passant rank", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - e4 0 1"},
        {"en passant too short", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - e 0 1"},
        {"en passant too long", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - e33 0 1"},
        // Both pawns have just pushed twice as far as the board shows, but only Black's push
        // can be the last move when White is to move.
        {"en passant for the wrong side",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 2"},
        {"en passant without the pawn", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - e6 0 1"},
        {"en passant pawn not just pushed",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPPPPP1/RNBQKBNR b - e3 0 1"},
        {"White pawn on the first rank", "4k3/8/8/8/8/8/8/4K2P w - - 0 1"},
        {"Black pawn on the first rank", "4k3/8/8/8/8/8/8/p3K3 w - - 0 1"},
        {"White pawn on the last rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"Black pawn on the last rank", "4k2p/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"negative clock", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1"},
        {"clock in letters", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1"},
        {"clock with a tail", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1x 1"},
        {"move number zero", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"},
        {"negative move number", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 -3"},
        {"move number in letters", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 one"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseFen(c.fen);
        // get_if returns null when the text was accepted, where std::get would throw and lose the
        // message naming the entry.
        const auto* error = std::get_if<FenError>(&parsed);
        // This has to be an ASSERT because the next line dereferences the pointer. The first
        // accepted text therefore ends the test, and the entries after it are not tried.
        ASSERT_NE(error, nullptr) << c.what << ": \"" << c.fen << "\" was accepted";
        EXPECT_FALSE(error->message.empty()) << c.what;
    }
}

TEST(FenReader, EveryCutOfAGoodFenIsRefusedUnlessItEndsAfterAField) {
    // Only the forms without the counters or the move number and the whole text are
    // complete; every other prefix has too few fields or a field cut short.
    const std::string fen = KIWIPETE_FEN;
    // Both cuts rely on the constant ending in " 0 1"; if it did not, find would return npos and
    // substr would give the whole text. The second search starts at the blank before the clock, so
    // an earlier " 1" cannot match.
    const std::string fourFields = fen.substr(0, fen.find(" 0 1"));
    const std::string fiveFields = fen.substr(0, fen.find(" 1", fourFields.size()));
    // The bound is inclusive, so the empty prefix and the whole text are both tried.
    for (std::size_t length = 0; length <= fen.size(); ++length) {
        std::string prefix = fen.substr(0, length);
        const auto parsed = parseFen(prefix);
        // The blanks are stripped only after parsing, so the reader sees the prefix as cut, while
        // the comparison ignores a blank left at the end. A cut just after the blank that follows
        // a complete form must thus be accepted like the form itself. The empty test comes first
        // because back() on an empty string is undefined.
        while (!prefix.empty() && prefix.back() == ' ') {
            prefix.pop_back();
        }
        const bool complete = prefix == fourFields || prefix == fiveFields || prefix == fen;
        // Comparing the two booleans checks both directions: a complete form that is refused fails
        // just as a broken one that is accepted.
        EXPECT_EQ(std::holds_alternative<GameState>(parsed), complete) << "\"" << prefix << "\"";
    }
}

// The move number, or both counters, may be left out: the clock is then the one given, or 0.
TEST(FenReader, CountersLeftOutReadAsAFreshClock) {
    const struct {
        const char* fen;
        int clock;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K -", 0},
        {"4k3/8/8/8/8/8/8/4K2R w K - 37", 37},
        {"4k3/8/8/8/8/8/8/4K2R w K - 37 60", 37},
    };
    for (const auto& test : cases) {
        const auto parsed = parseFen(test.fen);
        ASSERT_TRUE(std::holds_alternative<GameState>(parsed)) << test.fen;
        // In the last row the clock 37 and the move number 60 differ, so taking the wrong counter
        // would show here.
        EXPECT_EQ(std::get<GameState>(parsed).halfMoveClock, test.clock) << test.fen;
    }
}

}  // namespace
}  // namespace kestrow
