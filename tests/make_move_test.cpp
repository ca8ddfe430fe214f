// Making moves: the successor's board, rights, en passant data, clock and check flags, and the
// end of the game (mate, stalemate and the halfmove limit).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/fen.h"
#include "model/game_state.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "support/diagnostics.h"

#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::afterMoves;
using test_support::fromFen;
using test_support::legalMove;
using test_support::square;

using Counts = ControlCounts;
using MoveTexts = std::vector<std::string>;

// Builds a full table of counts from the few squares named. The rest stay zero, so comparing
// against the result also fails on control the table does not list. A square guarded by its own
// side's piece is left out too: after e2e4 White's d2 pawn is guarded by the queen, yet d2 is
// expected at zero. A square named twice keeps its last count, not the sum.
Counts countsOn(std::initializer_list<std::pair<std::string_view, std::int32_t>> entries) {
    Counts counts{};
    for (const auto& [name, count] : entries) {
        // The tables are written with plain ints and narrowed here, so a count has to fit in eight
        // signed bits.
        counts[square(name)] = static_cast<std::int8_t>(count);
    }
    return counts;
}

// A default GameState is the starting position. Move takes the row and column it leaves, then the
// row and column it reaches, with row 0 on the eighth rank: e2 is (6, 4) and e4 is (4, 4).
TEST(MakeMove, DoublePushE2E4GivesTheWholeSuccessor) {
    const GameState next = makeMove(GameState(), Move(6, 4, 4, 4, PawnDoublePush));

    auto board = INITIAL_BOARD;
    // A board index is row * 8 + column, so e2 is 6 * 8 + 4 = 52 and e4 is 4 * 8 + 4 = 36.
    board[52] = Empty;
    board[36] = WhitePawn;
    EXPECT_EQ(next.board, board);
    EXPECT_EQ(next.sideToMove, Black);
    EXPECT_TRUE(next.enPassantValid);
    // The en passant square is where the pushed pawn stands, e4 at (4, 4), not the square it
    // passed over. A FEN names the passed square instead, e3 for this push.
    EXPECT_EQ(next.enPassantRow, 4);
    EXPECT_EQ(next.enPassantCol, 4);
    EXPECT_EQ(next.halfMoveClock, 0);
    EXPECT_TRUE(next.castleWhiteQueenSide);
    EXPECT_TRUE(next.castleWhiteKingSide);
    EXPECT_TRUE(next.castleBlackQueenSide);
    EXPECT_TRUE(next.castleBlackKingSide);
    EXPECT_FALSE(next.playerCheck);
    EXPECT_FALSE(next.enemyCheck);
    EXPECT_FALSE(next.losingState);

    // Black now has the move, so its attacks are the side to move's.
    EXPECT_EQ(next.squareControl, countsOn({{"a6", 2},
                                            {"b6", 2},
                                            {"c6", 3},
                                            {"d6", 2},
                                            {"e6", 2},
                                            {"f6", 3},
                                            {"g6", 2},
                                            {"h6", 2}}));
    // The pawn has left e2 open to knight, bishop, queen and king, and opened the bishop's
    // and the queen's diagonals.
    EXPECT_EQ(next.enemyControl, countsOn({{"a3", 2},
                                           {"b3", 2},
                                           {"c3", 3},
                                           {"d3", 2},
                                           {"e3", 2},
                                           {"f3", 3},
                                           {"g3", 2},
                                           {"h3", 2},
                                           {"e2", 4},
                                           {"c4", 1},
                                           {"g4", 1},
                                           {"b5", 1},
                                           {"d5", 1},
                                           {"f5", 1},
                                           {"h5", 1},
                                           {"a6", 1}}));
}

// Once the right is gone the square is left as the last double push set it (the starting
// position's 0, 0 before any): nothing reads it without the flag.
TEST(MakeMove, EnPassantRightLastsOneMoveAndItsSquareStaysUntilTheNextDoublePush) {
    struct Case {
        // The list only refers to its elements, which live as long as the local array of cases.
        // Copying a Case into something that outlives that array would leave it dangling.
        std::initializer_list<std::string_view> moves;
        bool valid;
        int row;
        int column;
    };
    // Row and column again name the pushed pawn's square: d7d5 ends on d5, which is row 8 - 5 = 3
    // and column 3. The e2e4, d7d5 case shows a second double push replacing 4, 4 with 3, 3 while
    // the flag stays set.
    const Case cases[] = {
        {{"e2e4"}, true, 4, 4},
        {{"e2e4", "g8f6"}, false, 4, 4},
        {{"e2e4", "e7e6"}, false, 4, 4},
        {{"e2e4", "d7d5"}, true, 3, 3},
        {{"e2e4", "d7d5", "b1c3"}, false, 3, 3},
        {{"e2e4", "d7d5", "b1c3", "g8f6", "g1f3"}, false, 3, 3},
        {{"e2e3"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const GameState position = afterMoves(GameState(), c.moves);
        std::string line;
        // The moves are joined into one string so that a failure names the sequence that caused
        // it.
        for (const std::string_view move : c.moves) {
            line += std::string(move) + " ";
        }
        EXPECT_EQ(position.enPassantValid, c.valid) << line;
        EXPECT_EQ(position.enPassantRow, c.row) << line;
        EXPECT_EQ(position.enPassantCol, c.column) << line;
    }
}

TEST(MakeMove, EnPassantRemovesThePawnThatJustPushedTwice) {
    // Here a7a6 only passes the turn, so that White's pawn reaches e5 before d7d5 lands beside it.
    // The right to capture exists for the very next move alone, so d7d5 has to come last.
    const GameState before = afterMoves(GameState(), {"e2e4", "a7a6", "e4e5", "d7d5"});
    const Move capture(3, 4, 2, 3, EnPassant);
    ASSERT_TRUE(isLegalMove(before, capture));
    const GameState after = makeMove(before, capture);
    // The capturing pawn goes from e5 (index 28) to d6 (index 19), but the pawn it takes stands on
    // d5 (index 27). Clearing only the squares the move names would leave that pawn on the board.
    EXPECT_EQ(after.board[19], WhitePawn);
    EXPECT_EQ(after.board[28], Empty);
    EXPECT_EQ(after.board[27], Empty);
    EXPECT_EQ(after.halfMoveClock, 0);
    EXPECT_FALSE(after.enPassantValid);
    // Counting the whole board catches a piece lost or left over on a square not looked at above:
    // 32 at the start less the one captured pawn is 31.
    int pieces = 0;
    for (const PieceCode piece : after.board) {
        pieces += piece != Empty;
    }
    EXPECT_EQ(pieces, 31);
}

TEST(MakeMove, CastlingMovesKingAndRookAndClearsBothRightsOfTheMover) {
    struct Case {
        const char* what;
        const char* fen;
        // The coordinates are the king's alone, e1 to g1 or c1 for White. The move type is what
        // tells makeMove to bring the rook across as well.
        Move move;
        const char* king;
        const char* rook;
        // King side castling vacates just two squares, so the corner is listed twice to fill the
        // array. Queen side castling also lists the b-file square, which the rook passes over and
        // must not be left on.
        const char* emptied[3];
        // The rights expected after the move. Both FENs start with all four, so a false here was
        // cleared by the castling itself, and the opponent's pair has to survive.
        bool whiteQueenSide, whiteKingSide, blackQueenSide, blackKingSide;
    };
    constexpr const char* WHITE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 10";
    constexpr const char* BLACK = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 10";
    const Case cases[] = {
        {"White king side",
         WHITE,
         Move(7, 4, 7, 6, CastleKingSide),
         "g1",
         "f1",
         {"e1", "h1", "h1"},
         false,
         false,
         true,
         true},
        {"White queen side",
         WHITE,
         Move(7, 4, 7, 2, CastleQueenSide),
         "c1",
         "d1",
         {"e1", "a1", "b1"},
         false,
         false,
         true,
         true},
        {"Black king side",
         BLACK,
         Move(0, 4, 0, 6, CastleKingSide),
         "g8",
         "f8",
         {"e8", "h8", "h8"},
         true,
         true,
         false,
         false},
        {"Black queen side",
         BLACK,
         Move(0, 4, 0, 2, CastleQueenSide),
         "c8",
         "d8",
         {"e8", "a8", "b8"},
         true,
         true,
         false,
         false},
    };
    for (const Case& c : cases) {
        const GameState before = fromFen(c.fen);
        // A failed ASSERT leaves the whole test, so later cases are not run. Going on would say
        // little, since the checks below assume a legal castling move.
        ASSERT_TRUE(isLegalMove(before, c.move)) << c.what;
        const GameState after = makeMove(before, c.move);
        const bool white = before.sideToMove == White;
        EXPECT_EQ(after.board[square(c.king)], white ? WhiteKing : BlackKing) << c.what;
        EXPECT_EQ(after.board[square(c.rook)], white ? WhiteRook : BlackRook) << c.what;
        for (const char* emptied : c.emptied) {
            EXPECT_EQ(after.board[square(emptied)], Empty) << c.what << " " << emptied;
        }
        // The other wing's rook stays where it was.
        const char* otherRook =
            c.move.type == CastleKingSide ? (white ? "a1" : "a8") : (white ? "h1" : "h8");
        EXPECT_EQ(after.board[square(otherRook)], white ? WhiteRook : BlackRook) << c.what;
        EXPECT_EQ(after.castleWhiteQueenSide, c.whiteQueenSide) << c.what;
        EXPECT_EQ(after.castleWhiteKingSide, c.whiteKingSide) << c.what;
        EXPECT_EQ(after.castleBlackQueenSide, c.blackQueenSide) << c.what;
        EXPECT_EQ(after.castleBlackKingSide, c.blackKingSide) << c.what;
        // Castling is neither a pawn move nor a capture, so the clock goes from the FEN's 5 to 6.
        EXPECT_EQ(after.halfMoveClock, 6) << c.what;
        EXPECT_EQ(after.sideToMove, white ? Black : White) << c.what;
    }
}

TEST(MakeMove, CastlingRightsGoWithEveryMoveFromOrOntoTheirCorner) {
    struct Case {
        const char* fen;
        const char* move;
        bool whiteQueenSide, whiteKingSide, blackQueenSide, blackKingSide;
    };
    constexpr const char* WHITE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    constexpr const char* BLACK = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    // What counts is the corner touched, not the kind of piece: the bishop's g2h1 costs White the
    // king side right just as the rook's own h1h5 does. King moves such as e1d2 drop both rights
    // of their side at once.
    const Case cases[] = {
        {WHITE, "a1b1", false, true, true, true},
        {WHITE, "h1h5", true, false, true, true},
        {BLACK, "a8a2", true, true, false, true},
        {BLACK, "h8g8", true, true, true, false},
        {WHITE, "e1d2", false, false, true, true},
        {BLACK, "e8f7", true, true, false, false},
        // A rook taking the rook in the opposite corner ends both rights of that file.
        {WHITE, "a1a8", false, true, false, true},
        {BLACK, "h8h1", true, false, true, false},
        // Captures on a corner by other pieces.
        {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", "g2h1", true, false, true, true},
        {"r3k2r/8/8/8/8/8/1b6/R3K2R b KQkq - 0 1", "b2a1", false, true, true, true},
        {"r3k2r/1B6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b7a8", true, true, false, true},
        {"r3k2r/5N2/8/8/8/8/8/R3K2R w KQkq - 0 1", "f7h8", true, true, true, false},
        // Other moves leave them alone.
        {"r3k2r/p7/8/8/8/8/P7/R3K2R w KQkq - 0 1", "a2a3", true, true, true, true},
    };
    for (const Case& c : cases) {
        // The text is looked up among the legal moves of the same position, which supplies the
        // move type that makeMove needs.
        const GameState after = makeMove(fromFen(c.fen), legalMove(fromFen(c.fen), c.move));
        EXPECT_EQ(after.castleWhiteQueenSide, c.whiteQueenSide) << c.fen << " " << c.move;
        EXPECT_EQ(after.castleWhiteKingSide, c.whiteKingSide) << c.fen << " " << c.move;
        EXPECT_EQ(after.castleBlackQueenSide, c.blackQueenSide) << c.fen << " " << c.move;
        EXPECT_EQ(after.castleBlackKingSide, c.blackKingSide) << c.fen << " " << c.move;
    }
}

TEST(MakeMove, ALostCastlingRightNeverComesBack) {
    // The rook goes to b1 and back to a1 while Black's a-pawn fills the turns. The board then
    // looks ready for queen side castling again, so the rights have to be remembered in the state
    // and cannot be worked out from where the pieces stand.
    const GameState position = afterMoves(fromFen("r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 0 1"),
                                          {"a1b1", "a7a6", "b1a1", "a6a5"});
    // Four halfmoves bring the turn back to White; with Black to move, the list below would hold
    // Black's castling moves instead.
    ASSERT_EQ(position.sideToMove, White);
    EXPECT_EQ(position.board[square("a1")], WhiteRook);
    EXPECT_FALSE(position.castleWhiteQueenSide);
    EXPECT_TRUE(position.castleWhiteKingSide);
    EXPECT_TRUE(position.castleBlackQueenSide);
    EXPECT_TRUE(position.castleBlackKingSide);
    // The squares between king and rook are empty and unattacked on both wings, so the lost right
    // is the only thing that keeps O-O-O out of the list.
    MoveTexts castling;
    for (const Move& move : legalMoves(position)) {
        if (move.type == CastleQueenSide || move.type == CastleKingSide) {
            castling.push_back(move.type == CastleKingSide ? "O-O" : "O-O-O");
        }
    }
    EXPECT_EQ(castling, MoveTexts{"O-O"});
}

TEST(MakeMove, PromotionByCaptureOnACornerPlacesThePieceClearsTheRightAndResetsTheClock) {
    const GameState before = fromFen("r3k2r/6P1/8/8/8/8/8/4K3 w kq - 7 30");
    // The pawn goes from g7 (1, 6) to h8 (0, 7) and takes the rook there. Black's king side right
    // goes with that rook, while the queen side right stays because a8 and e8 are untouched.
    const Move capture(1, 6, 0, 7, PromoteKnight);
    ASSERT_TRUE(isLegalMove(before, capture));
    const GameState after = makeMove(before, capture);
    EXPECT_EQ(after.board[square("h8")], WhiteKnight);
    EXPECT_EQ(after.board[square("g7")], Empty);
    EXPECT_FALSE(after.castleBlackKingSide);
    EXPECT_TRUE(after.castleBlackQueenSide);
    EXPECT_EQ(after.halfMoveClock, 0);
}

TEST(MakeMove, PromotionPutsTheChosenPieceOfTheMoversColour) {
    struct Case {
        const char* fen;
        Move move;
        const char* target;
        PieceCode piece;
    };
    constexpr const char* WHITE = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
    constexpr const char* BLACK = "4k3/8/8/8/8/8/3p4/K7 b - - 0 1";
    // One promotion type serves both colours, and the piece code follows the side to move:
    // PromoteRook gives WhiteRook on e8 and BlackRook on d1. The moves are built directly, so they
    // have to match the FENs by hand.
    const Case cases[] = {
        {WHITE, Move(1, 4, 0, 4, PromoteRook), "e8", WhiteRook},
        {WHITE, Move(1, 4, 0, 4, PromoteKnight), "e8", WhiteKnight},
        {WHITE, Move(1, 4, 0, 4, PromoteBishop), "e8", WhiteBishop},
        {WHITE, Move(1, 4, 0, 4, PromoteQueen), "e8", WhiteQueen},
        {BLACK, Move(6, 3, 7, 3, PromoteRook), "d1", BlackRook},
        {BLACK, Move(6, 3, 7, 3, PromoteKnight), "d1", BlackKnight},
        {BLACK, Move(6, 3, 7, 3, PromoteBishop), "d1", BlackBishop},
        {BLACK, Move(6, 3, 7, 3, PromoteQueen), "d1", BlackQueen},
    };
    for (const Case& c : cases) {
        const GameState after = makeMove(fromFen(c.fen), c.move);
        EXPECT_EQ(after.board[square(c.target)], c.piece) << c.fen << " " << c.move;
        EXPECT_EQ(after.board[squareIndex(c.move.fromRow, c.move.fromCol)], Empty) << c.move;
    }
}

TEST(MakeMove, HalfmoveClockCountsUpExceptAfterPawnMovesAndCaptures) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        int clock;
    };
    constexpr const char* PIECES = "r3k2r/8/8/3p4/8/2n5/4P3/R3K1NR w KQkq - 10 30";
    // The clock starts at 10, so counting on (11) and resetting (0) cannot be confused with
    // leaving it alone. Castling has a FEN of its own because the black knight on c3 in PIECES
    // attacks d1, which the king would have to cross.
    const Case cases[] = {
        {"quiet knight move", PIECES, "g1f3", 11},
        {"quiet rook move", PIECES, "a1a5", 11},
        {"king move", PIECES, "e1f2", 11},
        {"castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 10 30", "e1c1", 11},
        {"pawn step", PIECES, "e2e3", 0},
        {"pawn double push", PIECES, "e2e4", 0},
        {"capture by a piece", "r3k2r/8/8/3p4/8/2n5/4P3/R2QK1NR w KQkq - 10 30", "d1d5", 0},
        {"capture by a pawn", "4k3/8/8/8/8/3p4/4P3/4K3 w - - 10 30", "e2d3", 0},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 10 30", "e5d6", 0},
        {"promotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 10 30", "b7b8q", 0},
        {"Black's move counts too", "4k3/8/8/8/8/8/8/4K2R b K - 10 30", "e8d7", 11},
    };
    for (const Case& c : cases) {
        const GameState before = fromFen(c.fen);
        EXPECT_EQ(makeMove(before, legalMove(before, c.move)).halfMoveClock, c.clock) << c.what;
    }
}

TEST(MakeMove, KnightsOutAndBackCountFourHalfmovesAndRestoreTheStartingBoard) {
    GameState position;
    int expectedClock = 0;
    for (const std::string_view move : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
        position = makeMove(position, legalMove(position, move));
        // EXPECT_EQ evaluates its arguments once, so the increment runs once a move and the clock
        // is expected at 1, 2, 3 and 4.
        EXPECT_EQ(position.halfMoveClock, ++expectedClock) << move;
    }
    const GameState start;
    // The states are compared field by field because they are not equal as a whole: the clock now
    // stands at 4, while a new game starts at 0.
    EXPECT_EQ(position.board, start.board);
    EXPECT_EQ(position.sideToMove, White);
    EXPECT_EQ(position.squareControl, start.squareControl);
    EXPECT_EQ(position.enemyControl, start.enemyControl);
    EXPECT_TRUE(position.castleWhiteQueenSide && position.castleWhiteKingSide &&
                position.castleBlackQueenSide && position.castleBlackKingSide);
}

TEST(MakeMove, CheckFlagsOfTheSuccessorTellCheckFromAnIllegalMove) {
    struct Case {
        const char* what;
        const char* fen;
        Move move;
        // Both flags are seen from the successor, where the turn has passed. playerCheck means the
        // side now to move is in check, so the move gave check; enemyCheck means the side that
        // just moved left its own king attacked.
        bool playerCheck;
        bool enemyCheck;
    };
    constexpr const char* PINNED = "4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1";
    // In PINNED the knight on e2 shields the king on e1 from the rook on e8, so moving it to d4
    // sets enemyCheck. With the kings side by side on d2 and d3 each attacks the other, and both
    // flags are set.
    const Case cases[] = {
        {"pinned knight leaves the line", PINNED, Move(6, 4, 4, 3, Normal), false, true},
        {"king steps along the rook's line", "k3r3/8/8/8/8/8/4K3/8 w - - 0 1",
         Move(6, 4, 7, 4, Normal), false, true},
        {"king steps next to the other king", "8/8/8/8/8/3k4/8/3K4 w - - 0 1",
         Move(7, 3, 6, 3, Normal), true, true},
        {"the knight gives check", "7k/8/8/4N3/8/8/8/4K3 w - - 0 1", Move(3, 4, 1, 5, Normal), true,
         false},
        {"the rook gives check", "7k/8/8/8/8/8/8/R3K3 w - - 0 1", Move(7, 0, 0, 0, Normal), true,
         false},
        {"quiet king move", PINNED, Move(7, 4, 7, 3, Normal), false, false},
    };
    for (const Case& c : cases) {
        const GameState position = fromFen(c.fen);
        // makeMove is given illegal moves here on purpose. It has to carry them out and report the
        // exposed king through enemyCheck.
        const GameState after = makeMove(position, c.move);
        EXPECT_EQ(after.playerCheck, c.playerCheck) << c.what;
        EXPECT_EQ(after.enemyCheck, c.enemyCheck) << c.what;
        // Only enemyCheck decides legality; giving check does not matter. None of these cases is
        // castling, where the rules also forbid crossing an attacked square, something the
        // successor's flags cannot show.
        EXPECT_EQ(isLegalMove(position, c.move), !c.enemyCheck) << c.what;
    }
}

TEST(MakeMove, InputPositionIsUnchangedBitForBit) {
    // Every kind of move: castling both ways, en passant, promotions with and without capture,
    // double pushes, captures and quiet moves, for both colours.
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "r3k2r/1P6/8/3Pp3/8/8/8/R3K2R w KQkq e6 0 1",
        "4k3/8/8/8/3pPp2/8/1p6/R3K3 b Q e3 12 40",
    };
    for (const char* fen : fens) {
        const GameState position = fromFen(fen);
        unsigned char before[sizeof(GameState)];
        // The bytes are taken from the very object compared later, padding included. A second
        // GameState would not do as the reference, since equal values need not have equal padding.
        std::memcpy(before, &position, sizeof position);
        const MoveList moves = legalMoves(position);
        // Without this, a FEN that gave no moves would pass with nothing checked.
        ASSERT_FALSE(moves.empty()) << fen;
        for (const Move& move : moves) {
            const GameState after = makeMove(position, move);
            EXPECT_NE(after.sideToMove, position.sideToMove) << fen << " " << move;
            EXPECT_FALSE(after.losingState) << fen << " " << move;
            EXPECT_EQ(std::memcmp(before, &position, sizeof position), 0) << fen << " " << move;
        }
    }
}

TEST(GameEnd, FoolsMateIsLost) {
    // f2f3 opens the diagonal from e1 to h4, and g2g4 gives up the block on g3, so the queen's
    // check cannot be answered.
    const GameState mated = afterMoves(GameState(), {"f2f3", "e7e5", "g2g4", "d8h4"});
    EXPECT_EQ(mated.sideToMove, White);
    EXPECT_TRUE(mated.playerCheck);
    EXPECT_TRUE(legalMoves(mated).empty());
    EXPECT_TRUE(isLost(mated));
}

TEST(GameEnd, OnlyACheckWithoutAnyMoveIsLost) {
    struct Case {
        const char* what;
        const char* fen;
        bool lost;
    };
    // One pawn separates mate from a mere check: with pawns on f7, g7 and h7 the king on g8 has no
    // square, and without the h7 pawn it escapes there. The same positions return at clock 100 to
    // show that the verdict does not depend on the clock.
    const Case cases[] = {
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},
        {"check with a way out", "R5k1/5pp1/8/8/8/8/8/6K1 b - - 0 1", false},
        {"back-rank mate", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", true},
        {"starting position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        // The halfmove limit ends the game without deciding it.
        {"check with a way out at the limit", "R5k1/5pp1/8/8/8/8/8/6K1 b - - 100 80", false},
        {"stalemate at the limit", "7k/5Q2/6K1/8/8/8/8/8 b - - 100 80", false},
        {"no check at the limit", "6k1/5ppp/8/8/8/8/8/R5K1 b - - 100 80", false},
        {"mate at the limit", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLost(fromFen(c.fen)), c.lost) << c.what;
    }
}

TEST(GameEnd, HalfmoveLimitStopsAllMovesAtOneHundred) {
    struct Case {
        int clock;
        bool movesLeft;
    };
    // The limit is a threshold, not an exact match: 99 still allows moves, and 101 and 250 stop
    // them just as 100 does.
    constexpr Case CASES[] = {{0, true},    {98, true},   {99, true},
                              {100, false}, {101, false}, {250, false}};
    for (const Case& c : CASES) {
        const std::string fen = "4k3/8/8/8/8/8/8/R3K3 w Q - " + std::to_string(c.clock) + " 90";
        const GameState position = fromFen(fen);
        EXPECT_EQ(!legalMoves(position).empty(), c.movesLeft) << "clock " << c.clock;
        // The rules on the board do not change with the clock.
        EXPECT_EQ(legalMovesIgnoringClock(position).size(), 16u) << "clock " << c.clock;
    }
}

TEST(GameEnd, MateOnTheMoveThatReachesTheLimitIsStillMate) {
    const GameState before = fromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80");
    // At 99 White may still move, and a1a8 is the quiet move that brings the clock to 100.
    ASSERT_FALSE(legalMoves(before).empty());
    const GameState mated = makeMove(before, legalMove(before, "a1a8"));
    EXPECT_EQ(mated.halfMoveClock, 100);
    EXPECT_TRUE(mated.playerCheck);
    EXPECT_TRUE(legalMoves(mated).empty());
    // At clock 100 legalMoves is empty whatever the position, so the line above cannot show mate.
    // Only the list that ignores the clock tells mate from a check that could be answered.
    EXPECT_TRUE(legalMovesIgnoringClock(mated).empty());
    EXPECT_TRUE(isLost(mated));
}

TEST(GameEnd, CheckAtTheLimitWithAWayOutIsNotLost) {
    // The king can step to h7. legalMoves is empty all the same because of the clock, so a check
    // together with an empty legalMoves list is not enough for isLost to report a loss.
    const GameState position = fromFen("R5k1/5pp1/8/8/8/8/8/6K1 b - - 100 80");
    EXPECT_TRUE(position.playerCheck);
    EXPECT_TRUE(legalMoves(position).empty());
    EXPECT_FALSE(legalMovesIgnoringClock(position).empty());
    EXPECT_FALSE(isLost(position));
}

}  // namespace
}  // namespace kestrow
