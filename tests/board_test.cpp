// The board functions, the move record and the starting position with its derived fields.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <variant>

#include "model/fen.h"
#include "model/game_state.h"
#include "model/move.h"

namespace kestrow {
namespace {

// Each coordinate has to be checked by itself, not through the combined index: column 8 of row 0
// would give 0 * 8 + 8 = 8, which is a real square one row further on. The rows -8 and 16 have
// zero in their low three bits, so a check on those bits alone would let them through.
TEST(BoardFunctions, OnBoardAcceptsOnlyRowsAndColumnsZeroToSeven) {
    struct Case {
        int row;
        int column;
        bool expected;
    };
    constexpr Case CASES[] = {
        {0, 0, true},   {7, 7, true},   {0, 7, true},        {7, 0, true},        {3, 4, true},
        {-1, 3, false}, {8, 0, false},  {0, 8, false},       {3, -1, false},      {-1, -1, false},
        {8, 8, false},  {-8, 0, false}, {INT_MIN, 0, false}, {0, INT_MAX, false}, {16, 3, false},
    };
    for (const Case& c : CASES) {
        EXPECT_EQ(onBoard(c.row, c.column), c.expected) << "(" << c.row << ", " << c.column << ")";
    }
}

// Raw values: the sides index arrays and appear in printed output, so 0, 1 and 2 are fixed.
TEST(BoardFunctions, PieceSideSplitsCodesIntoBlackWhiteAndNoSide) {
    struct Case {
        std::int32_t code;
        std::int32_t expected;
    };
    // Codes 0 to 5 are Black's pieces (side 1), 6 to 11 White's (side 0), and 12 is the empty
    // square. Numbers outside 0 to 12 count as no side too, down to the ends of the integer range.
    constexpr Case CASES[] = {
        {0, 1}, {1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 0},   {7, 0},       {8, 0},
        {9, 0}, {10, 0}, {11, 0}, {12, 2}, {-1, 2}, {13, 2}, {100, 2}, {INT_MIN, 2}, {INT_MAX, 2},
    };
    for (const Case& c : CASES) {
        EXPECT_EQ(pieceSide(c.code), c.expected) << "code " << c.code;
    }
}

// No side, 2, also gives Black, so a caller that passes the side of an empty square gets an
// ordinary side back and no sign of a mistake.
TEST(BoardFunctions, OpponentOfGivesBlackForAnythingButBlack) {
    EXPECT_EQ(opponentOf(0), 1);
    EXPECT_EQ(opponentOf(1), 0);
    EXPECT_EQ(opponentOf(2), 1);
}

// Row 0 is rank 8, so the index is (8 - rank) * 8 + file: a1 gives 7 * 8 + 0 = 56, and e4 gives 4
// * 8 + 4 = 36.
TEST(SquareText, ParseSquareReadsOnlyALowerCaseFileAndARankDigit) {
    struct Case {
        std::string_view text;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"a8", 0},
        {"h8", 7},
        {"a1", 56},
        {"h1", 63},
        {"e4", squareIndex(4, 4)},
        {"d5", squareIndex(3, 3)},
        {"E4", std::nullopt},
        {"i4", std::nullopt},
        {"e9", std::nullopt},
        {"e0", std::nullopt},
        {"e", std::nullopt},
        {"e44", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseSquare(c.text), c.expected) << c.text;
    }
    // The round trip covers the squares the table leaves out. An empty optional never equals an
    // int, so a name that fails to parse fails here as well.
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        EXPECT_EQ(parseSquare(squareName(square)), square) << squareName(square);
    }
}

// The kind is given as the Black code whatever the case of the letter: 'N' is a WhiteKnight as a
// piece but a BlackKnight as a kind. A digit, which in FEN counts empty squares, gives Empty like
// any unknown character.
TEST(PieceLetters, FenLettersNameEveryPieceAndKindsIgnoreCase) {
    struct Case {
        char letter;
        PieceCode piece;
        PieceCode kind;
    };
    constexpr Case CASES[] = {
        {'p', BlackPawn, BlackPawn},
        {'N', WhiteKnight, BlackKnight},
        {'b', BlackBishop, BlackBishop},
        {'R', WhiteRook, BlackRook},
        {'q', BlackQueen, BlackQueen},
        {'K', WhiteKing, BlackKing},
        {'x', Empty, Empty},
        {'1', Empty, Empty},
    };
    for (const Case& c : CASES) {
        EXPECT_EQ(pieceFromLetter(c.letter), c.piece) << c.letter;
        EXPECT_EQ(kindFromLetter(c.letter), c.kind) << c.letter;
    }
    // Stepping through the codes relies on the twelve pieces being numbered without gaps, 0 to 11,
    // with Empty outside them at 12.
    for (PieceCode piece = BlackPawn; piece <= WhiteKing; ++piece) {
        EXPECT_EQ(pieceFromLetter(pieceLetter(piece)), piece);
    }
}

TEST(MoveRecord, ConstructionStoresTheFiveFieldsInOrder) {
    // The type is passed as the raw 7 to pin the number behind PawnDoublePush. ChildEntry packs
    // the type into four bits, so the codes have to stay below 16.
    const Move move(6, 4, 4, 4, 7);
    EXPECT_EQ(move.fromRow, 6);
    EXPECT_EQ(move.fromCol, 4);
    EXPECT_EQ(move.toRow, 4);
    EXPECT_EQ(move.toCol, 4);
    EXPECT_EQ(move.type, PawnDoublePush);
}

// Every unequal case differs from the base in one field only, so a comparison that skips a field
// fails on the row that names it. The moves need not be playable: one of them ends on the square
// it starts from.
TEST(MoveRecord, EqualityComparesAllFourSquaresAndTheType) {
    const Move base(1, 4, 0, 4, PromoteQueen);
    struct Case {
        Move other;
        bool equal;
        const char* what;
    };
    const Case CASES[] = {
        {Move(1, 4, 0, 4, PromoteQueen), true, "identical"},
        {Move(1, 4, 0, 4, PromoteKnight), false, "same squares, knight instead of queen"},
        {Move(1, 4, 0, 4, PromoteRook), false, "same squares, rook instead of queen"},
        {Move(1, 4, 0, 4, Normal), false, "same squares, no promotion"},
        {Move(2, 4, 0, 4, PromoteQueen), false, "fromRow differs"},
        {Move(1, 3, 0, 4, PromoteQueen), false, "fromCol differs"},
        {Move(1, 4, 1, 4, PromoteQueen), false, "toRow differs"},
        {Move(1, 4, 0, 5, PromoteQueen), false, "toCol differs"},
    };
    for (const Case& c : CASES) {
        EXPECT_EQ(base == c.other, c.equal) << c.what;
        EXPECT_EQ(c.other == base, c.equal) << c.what;
        EXPECT_EQ(base != c.other, !c.equal) << c.what;
    }
    // A value-initialised move is a definite value, a8 to a8 of type Normal, not leftover memory.
    EXPECT_EQ(Move{}, Move(0, 0, 0, 0, Normal));
}

TEST(MoveRecord, OnlyTheFourPieceTypesArePromotions) {
    for (const MoveType type : {PromoteRook, PromoteKnight, PromoteBishop, PromoteQueen}) {
        EXPECT_TRUE(isPromotion(type)) << type;
    }
    // Castling, the double push and en passant are special moves too, so isPromotion cannot simply
    // test for a type other than Normal.
    for (const MoveType type :
         {Normal, CastleQueenSide, CastleKingSide, PawnDoublePush, EnPassant}) {
        EXPECT_FALSE(isPromotion(type)) << type;
    }
}

// The starting board written out by rank with the raw codes, so that a wrong code for a
// piece shows here and not only as a strange move somewhere else.
constexpr std::array<std::array<PieceCode, 8>, 8> STARTING_RANKS = {{
    {3, 1, 2, 4, 5, 2, 1, 3},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {12, 12, 12, 12, 12, 12, 12, 12},
    {12, 12, 12, 12, 12, 12, 12, 12},
    {12, 12, 12, 12, 12, 12, 12, 12},
    {12, 12, 12, 12, 12, 12, 12, 12},
    {6, 6, 6, 6, 6, 6, 6, 6},
    {9, 7, 8, 10, 11, 8, 7, 9},
}};

// The constant and the constructed board are each compared with the written-out ranks; comparing
// them only with each other would miss an error they share.
TEST(StartingPosition, BoardHoldsThePiecesOfANewGame) {
    const GameState start;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int square = squareIndex(row, column);
            EXPECT_EQ(INITIAL_BOARD[square], STARTING_RANKS[row][column]) << "square " << square;
            EXPECT_EQ(start.board[square], STARTING_RANKS[row][column]) << "square " << square;
        }
    }
    EXPECT_EQ(squareIndex(0, 4), 4);
    EXPECT_EQ(squareIndex(7, 7), 63);
    EXPECT_EQ(start.board[4], BlackKing);
    EXPECT_EQ(start.board[60], WhiteKing);
    EXPECT_EQ(start.board[59], WhiteQueen);
    EXPECT_EQ(start.board[0], BlackRook);
    EXPECT_EQ(start.board[63], WhiteRook);
}

// Every pawn attacks two squares of the third rank in front of it (one at the edge) and each
// knight two more, so c3 and f3 are reached three times.
ControlCounts thirdRankCounts(int row) {
    // The other 56 squares stay zero, which is part of the expectation: neither a side's own
    // defended pieces nor the squares pawns merely push to are counted.
    ControlCounts counts{};
    // For example, a3 has the b2 pawn and the b1 knight, 2; b3 has the pawns on a2 and c2, 2; c3
    // has two pawns and the knight, 3. The row is symmetric and serves both sides.
    constexpr std::array<std::int8_t, 8> PER_FILE = {2, 2, 3, 2, 2, 3, 2, 2};
    for (int column = 0; column < 8; ++column) {
        counts[squareIndex(row, column)] = PER_FILE[column];
    }
    return counts;
}

void expectStartingFields(const GameState& state) {
    EXPECT_EQ(state.board, INITIAL_BOARD);
    EXPECT_EQ(state.sideToMove, White);
    EXPECT_EQ(state.squareControl, thirdRankCounts(5)) << "White's attacks on a3..h3";
    EXPECT_EQ(state.enemyControl, thirdRankCounts(2)) << "Black's attacks on a6..h6";
    EXPECT_FALSE(state.playerCheck);
    EXPECT_FALSE(state.enemyCheck);
    EXPECT_FALSE(state.losingState);
    EXPECT_EQ(state.halfMoveClock, 0);
    EXPECT_TRUE(state.castleWhiteQueenSide);
    EXPECT_TRUE(state.castleWhiteKingSide);
    EXPECT_TRUE(state.castleBlackQueenSide);
    EXPECT_TRUE(state.castleBlackKingSide);
    // Only the flag is checked, not what any other en passant data holds while it is false.
    EXPECT_FALSE(state.enPassantValid);
}

TEST(StartingPosition, DerivedFieldsRightsAndClockHaveTheirStartingValues) {
    expectStartingFields(GameState());
}

// A field the constructor forgot could pass the test above by luck, if the memory happened to hold
// the right value. Here the storage is known to hold something else first.
TEST(StartingPosition, ConstructionOverAnotherPositionLeavesNothingBehind) {
    const auto other = parseFen("r3k2r/8/8/8/4Pp2/8/8/R3K2R b Kq e3 17 40");
    // The message is evaluated only when the assertion fails, so std::get does not throw for a
    // position that parsed.
    ASSERT_TRUE(std::holds_alternative<GameState>(other)) << std::get<FenError>(other).message;

    alignas(GameState) unsigned char storage[sizeof(GameState)];
    // Garbage first, then a real position with Black to move, en passant set, two rights
    // gone and a running clock: none of it may survive the constructor.
    std::memset(storage, 0xA5, sizeof storage);
    GameState* held = new (storage) GameState(std::get<GameState>(other));
    // These two checks make sure the storage really held a different position; without that, the
    // comparison below would prove little.
    ASSERT_EQ(held->sideToMove, Black);
    ASSERT_TRUE(held->enPassantValid);
    std::destroy_at(held);

    GameState* fresh = new (storage) GameState();
    expectStartingFields(*fresh);
    std::destroy_at(fresh);
}

}  // namespace
}  // namespace kestrow
