// Move generation: the order of every generator, the control counts and the legal move list.
//
// Moves are compared as text, "e2e4/dp" for a double push, "d5e6/ep" for en passant,
// "e1g1/O-O" and "e1c1/O-O-O" for castling and "e7e8=N" for a promotion, so that a failure
// shows the whole list in a readable form.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "front/move_text.h"
#include "model/attacks.h"
#include "model/fen.h"
#include "model/game_state.h"
#include "model/make_move.h"
#include "movegen/generators.h"
#include "movegen/legal_moves.h"
#include "movegen/move_list.h"

#include "test_positions.h"

namespace kestrow {
namespace {

using test_support::fromFen;

using MoveTexts = std::vector<std::string>;

// The case tables say whether a generator runs by the attack rules.
MoveRules rulesOf(bool attackMode) {
    // Attacks makes pawnMoves list empty diagonals and the step onto the last row as well, which
    // Moves leaves out.
    return attackMode ? MoveRules::Attacks : MoveRules::Moves;
}

std::string describe(const Move& move) {
    // Indexed by the numeric value of the move type, so the order must follow the enum: 1 is
    // queen-side castling, 2 king-side, 3 to 6 rook, knight, bishop and queen, 7 the double push
    // and 8 en passant. Reordering the enum alone would mislabel the moves in the lists below.
    constexpr const char* TYPE_SUFFIX[] = {"",   "/O-O-O", "/O-O", "=R", "=N",
                                           "=B", "=Q",     "/dp",  "/ep"};
    const int type = static_cast<int>(move.type);
    // A type outside 0 to 8 becomes "/?", which shows up as a mismatch and avoids a read past the
    // table.
    const std::string suffix = type >= 0 && type <= 8 ? TYPE_SUFFIX[type] : "/?";
    // formatMove adds its own promotion letter, as in e7e8Q; keeping four characters drops it
    // before the suffix goes on, which gives e7e8=Q.
    return formatMove(move).substr(0, 4) + suffix;
}

// The texts keep the order of the list, so comparing two vectors checks order, length and
// duplicates as well as content.
MoveTexts describe(const MoveList& moves) {
    MoveTexts texts;
    for (const Move& move : moves) {
        texts.push_back(describe(move));
    }
    return texts;
}

struct Square {
    int row;
    int column;
};

// Does no checking, so callers must pass a lower-case file and a rank digit. Row 0 is rank 8: e2
// gives row '8' - '2' = 6 and column 'e' - 'a' = 4.
Square at(std::string_view name) {
    return {'8' - name[1], name[0] - 'a'};
}

// A board with only the given pieces, for the generators that do not need kings.
GameState bareBoard(std::initializer_list<std::pair<std::string_view, PieceCode>> pieces,
                    Side sideToMove = White) {
    GameState state;
    // A default GameState already holds pieces, so the board has to be emptied before the listed
    // ones are placed. If a square is listed twice, the later piece stays.
    state.board.fill(Empty);
    for (const auto& [square, piece] : pieces) {
        const Square s = at(square);
        state.board[squareIndex(s.row, s.column)] = boardCode(piece);
    }
    state.sideToMove = sideToMove;
    state.castleWhiteQueenSide = state.castleWhiteKingSide = false;
    state.castleBlackQueenSide = state.castleBlackKingSide = false;
    state.enPassantValid = false;
    // Must come last: the attack counts and check flags are derived from the pieces and seen from
    // the side to move, so changing either afterwards would leave them stale.
    updateControlAndCheckFlags(state);
    return state;
}

// Rank 2 is scanned before rank 1, so the pawns come first: eight files with two pushes give 16
// moves, and two knights with two jumps give the other 4.
const MoveTexts START_MOVES = {
    "a2a4/dp", "a2a3", "b2b4/dp", "b2b3", "c2c4/dp", "c2c3", "d2d4/dp", "d2d3", "e2e4/dp", "e2e3",
    "f2f4/dp", "f2f3", "g2g4/dp", "g2g3", "h2h4/dp", "h2h3", "b1c3",    "b1a3", "g1h3",    "g1f3",
};

TEST(LegalMoves, StartPositionListsPawnsFileByFileThenKnights) {
    EXPECT_EQ(describe(legalMoves(GameState())), START_MOVES);
}

TEST(LegalMoves, RepliesToE4ListBlackKnightsFirstBecauseRank8IsScannedFirst) {
    const GameState afterE4 = makeMove(GameState(), Move(6, 4, 4, 4, PawnDoublePush));
    const MoveTexts expected = {
        "b8c6",    "b8a6",    "g8h6",    "g8f6",    "a7a5/dp", "a7a6",    "b7b5/dp",
        "b7b6",    "c7c5/dp", "c7c6",    "d7d5/dp", "d7d6",    "e7e5/dp", "e7e6",
        "f7f5/dp", "f7f6",    "g7g5/dp", "g7g6",    "h7h5/dp", "h7h6",
    };
    EXPECT_EQ(describe(legalMoves(afterE4)), expected);
}

using PieceGenerator = void (*)(const GameState&, int, int, Side, MoveList&);

// The piece generators share one signature, so a function pointer in the table picks the one under
// test. Several boards hold no king at all, so these lists say what a piece can reach and leave
// legality to the LegalMoves tests.
TEST(PieceGenerators, MovesComeInTableOrderNearestFirstAlongEachRay) {
    struct Case {
        const char* what;
        GameState position;
        PieceGenerator generator;
        const char* from;
        Side side;
        MoveTexts expected;
    };
    // Rays run up the board, down, towards file a and towards file h: d5 to d8, d3 to d1, c4 to
    // a4, e4 to h4.
    const MoveTexts rookAloneOnD4 = {"d4d5", "d4d6", "d4d7", "d4d8", "d4d3", "d4d2", "d4d1",
                                     "d4c4", "d4b4", "d4a4", "d4e4", "d4f4", "d4g4", "d4h4"};
    // Ray order is up towards file a, up towards file h, down towards file a, down towards file h;
    // from d4 that is 3, 4, 3 and 3 squares, 13 in total.
    const MoveTexts bishopAloneOnD4 = {"d4c5", "d4b6", "d4a7", "d4e5", "d4f6", "d4g7", "d4h8",
                                       "d4c3", "d4b2", "d4a1", "d4e3", "d4f2", "d4g1"};
    MoveTexts queenAloneOnD4 = bishopAloneOnD4;
    queenAloneOnD4.insert(queenAloneOnD4.end(), rookAloneOnD4.begin(), rookAloneOnD4.end());

    // Knight jumps of two rows come before those of two columns. A blocked or off-board target
    // drops out and the rest keep their places, so a1 yields b3, then c2. A ray ends before an own
    // piece but on an enemy one: the rook on d4 takes on d6, yet stops at c4 because its pawn
    // holds b4.
    const Case cases[] = {
        {"knight in a corner",
         bareBoard({{"a1", WhiteKnight}}),
         knightMoves,
         "a1",
         White,
         {"a1b3", "a1c2"}},
        {"knight in the other corner",
         bareBoard({{"h8", BlackKnight}}),
         knightMoves,
         "h8",
         Black,
         {"h8g6", "h8f7"}},
        {"knight in the centre",
         bareBoard({{"d4", WhiteKnight}}),
         knightMoves,
         "d4",
         White,
         {"d4e2", "d4c2", "d4e6", "d4c6", "d4f3", "d4f5", "d4b3", "d4b5"}},
        {"knight skips its own piece and takes the enemy one",
         bareBoard({{"d4", WhiteKnight}, {"e2", WhitePawn}, {"c6", BlackPawn}}),
         knightMoves,
         "d4",
         White,
         {"d4c2", "d4e6", "d4c6", "d4f3", "d4f5", "d4b3", "d4b5"}},
        {"start position knight b1", GameState(), knightMoves, "b1", White, {"b1c3", "b1a3"}},
        {"start position knight g1", GameState(), knightMoves, "g1", White, {"g1h3", "g1f3"}},
        {"king clockwise from the step towards file a",
         bareBoard({{"e4", WhiteKing}}),
         kingMoves,
         "e4",
         White,
         {"e4d4", "e4d5", "e4e5", "e4f5", "e4f4", "e4f3", "e4e3", "e4d3"}},
        {"king in a corner next to its own piece and an enemy one",
         bareBoard({{"h1", WhiteKing}, {"g2", WhitePawn}, {"h2", BlackRook}}),
         kingMoves,
         "h1",
         White,
         {"h1g1", "h1h2"}},
        {"rook alone", bareBoard({{"d4", WhiteRook}}), rookMoves, "d4", White, rookAloneOnD4},
        {"rook stops at an enemy piece after taking it and before its own",
         bareBoard({{"d4", WhiteRook}, {"d6", BlackKnight}, {"b4", WhitePawn}}),
         rookMoves,
         "d4",
         White,
         {"d4d5", "d4d6", "d4d3", "d4d2", "d4d1", "d4c4", "d4e4", "d4f4", "d4g4", "d4h4"}},
        {"bishop alone", bareBoard({{"d4", BlackBishop}}), bishopMoves, "d4", Black,
         bishopAloneOnD4},
        {"bishop blocked by its own pawn takes on the other diagonal",
         bareBoard({{"f1", WhiteBishop}, {"e2", WhitePawn}, {"g2", BlackPawn}}),
         bishopMoves,
         "f1",
         White,
         {"f1g2"}},
        {"queen alone: diagonals, then lines", bareBoard({{"d4", WhiteQueen}}), queenMoves, "d4",
         White, queenAloneOnD4},
        {"start position rook", GameState(), rookMoves, "a1", White, {}},
        {"start position bishop", GameState(), bishopMoves, "c1", White, {}},
        {"start position queen", GameState(), queenMoves, "d1", White, {}},
        {"start position king", GameState(), kingMoves, "e1", White, {}},
    };
    for (const Case& c : cases) {
        MoveList moves;
        const Square from = at(c.from);
        c.generator(c.position, from.row, from.column, c.side, moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

TEST(PieceGenerators, PawnPushesComeBeforeCapturesAndAttackModeAddsEmptyDiagonals) {
    struct Case {
        const char* what;
        GameState position;
        const char* from;
        bool attackMode;
        MoveTexts expected;
    };
    // The mode matters on the diagonals: with an own knight on f5 and d5 empty, a pawn on e4 gives
    // just e4e5 in normal mode, but e4e5 and e4d5 in attack mode. The push is listed in both
    // modes, so a count of attacks has to leave it out. On the row before promotion normal mode
    // gives nothing, which keeps a last-row move from also appearing without its promotion type.
    const Case cases[] = {
        {"start position: double push first", GameState(), "e2", false, {"e2e4/dp", "e2e3"}},
        {"own piece straight ahead",
         bareBoard({{"e2", WhitePawn}, {"e3", WhiteKnight}}),
         "e2",
         false,
         {}},
        {"enemy piece straight ahead",
         bareBoard({{"e2", WhitePawn}, {"e3", BlackKnight}}),
         "e2",
         false,
         {}},
        {"second square held",
         bareBoard({{"e2", WhitePawn}, {"e4", BlackPawn}}),
         "e2",
         false,
         {"e2e3"}},
        {"no double push off the start row", bareBoard({{"e3", WhitePawn}}), "e3", false, {"e3e4"}},
        {"push, then capture towards file a, then towards file h",
         bareBoard({{"e4", WhitePawn}, {"d5", BlackKnight}, {"f5", BlackBishop}}),
         "e4",
         false,
         {"e4e5", "e4d5", "e4f5"}},
        {"normal mode: no step onto an empty or own square",
         bareBoard({{"e4", WhitePawn}, {"f5", WhiteKnight}}),
         "e4",
         false,
         {"e4e5"}},
        {"attack mode: the empty diagonal too, never the own piece",
         bareBoard({{"e4", WhitePawn}, {"f5", WhiteKnight}}),
         "e4",
         true,
         {"e4e5", "e4d5"}},
        {"edge pawn captures inwards only",
         bareBoard({{"a2", WhitePawn}, {"b3", BlackKnight}}),
         "a2",
         false,
         {"a2a4/dp", "a2a3", "a2b3"}},
        {"edge pawn in attack mode", bareBoard({{"h4", WhitePawn}}), "h4", true, {"h4h5", "h4g5"}},
        {"before promotion, normal mode: left to the promotion generator",
         bareBoard({{"e7", WhitePawn}, {"d8", BlackRook}, {"f8", BlackKnight}}),
         "e7",
         false,
         {}},
        {"before promotion, attack mode: push and both diagonals",
         bareBoard({{"e7", WhitePawn}, {"d8", BlackRook}}),
         "e7",
         true,
         {"e7e8", "e7d8", "e7f8"}},
        {"before promotion, attack mode: blocked push, own piece on a diagonal",
         bareBoard({{"e7", WhitePawn}, {"e8", BlackKing}, {"f8", WhiteBishop}}),
         "e7",
         true,
         {"e7d8"}},
        {"Black pawn moves down the board",
         bareBoard({{"e7", BlackPawn}}, Black),
         "e7",
         false,
         {"e7e5/dp", "e7e6"}},
        {"Black pawn captures towards file a first",
         bareBoard({{"d4", BlackPawn}, {"c3", WhiteKnight}, {"e3", WhiteBishop}}, Black),
         "d4",
         false,
         {"d4d3", "d4c3", "d4e3"}},
        {"Black pawn never takes its own piece",
         bareBoard({{"d4", BlackPawn}, {"c3", BlackKnight}}, Black),
         "d4",
         false,
         {"d4d3"}},
        {"Black pawn before promotion, normal mode",
         bareBoard({{"e2", BlackPawn}}, Black),
         "e2",
         false,
         {}},
        {"Black pawn before promotion, attack mode",
         bareBoard({{"e2", BlackPawn}, {"d1", WhiteQueen}}, Black),
         "e2",
         true,
         {"e2e1", "e2d1", "e2f1"}},
        {"not a pawn", bareBoard({{"e2", WhiteKnight}}), "e2", false, {}},
    };
    for (const Case& c : cases) {
        MoveList moves;
        const Square from = at(c.from);
        // pawnMoves gets no side argument, unlike the generators above, so the cases with a Black
        // pawn hand over a position with Black to move.
        pawnMoves(c.position, from.row, from.column, rulesOf(c.attackMode), moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

// The square must hold a piece of the given side, else the list stays empty. The side comes from
// the argument and not from the position: b8 gives the Black knight's moves although White is to
// move in the start position. The attack mode is passed on and shows in the pawn's extra
// diagonals.
TEST(PieceGenerators, PieceMovesDispatchesOnlyPiecesOfTheGivenSide) {
    struct Case {
        const char* what;
        GameState position;
        const char* square;
        Side side;
        bool attackMode;
        MoveTexts expected;
    };
    const Case cases[] = {
        {"own pawn", GameState(), "e2", White, false, {"e2e4/dp", "e2e3"}},
        {"pawn of the other side", GameState(), "e2", Black, false, {}},
        {"Black knight", GameState(), "b8", Black, false, {"b8c6", "b8a6"}},
        {"empty square", GameState(), "e4", White, false, {}},
        {"no side", GameState(), "e2", NoSide, false, {}},
        {"attack mode reaches the pawn",
         bareBoard({{"e4", WhitePawn}}),
         "e4",
         White,
         true,
         {"e4e5", "e4d5", "e4f5"}},
        {"queen, not rook or bishop",
         bareBoard({{"a1", BlackQueen}, {"c3", WhitePawn}}),
         "a1",
         Black,
         false,
         {"a1b2", "a1c3", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1",
          "a1d1", "a1e1", "a1f1", "a1g1", "a1h1"}},
        {"bishop",
         bareBoard({{"a1", WhiteBishop}, {"c3", WhitePawn}}),
         "a1",
         White,
         false,
         {"a1b2"}},
        {"rook",
         bareBoard({{"h8", BlackRook}, {"h6", WhitePawn}, {"f8", BlackPawn}}),
         "h8",
         Black,
         false,
         {"h8h7", "h8h6", "h8g8"}},
        {"king", bareBoard({{"a8", BlackKing}}), "a8", Black, false, {"a8b8", "a8b7", "a8a7"}},
        {"knight", bareBoard({{"h1", WhiteKnight}}), "h1", White, false, {"h1g3", "h1f2"}},
    };
    for (const Case& c : cases) {
        MoveList moves;
        const Square square = at(c.square);
        pieceMoves(c.position, square.row, square.column, c.side, rulesOf(c.attackMode), moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

// Rook, knight, bishop, queen is also the numeric order of the promotion types in TYPE_SUFFIX
// above.
MoveTexts fourPromotions(const std::string& squares) {
    return {squares + "=R", squares + "=N", squares + "=B", squares + "=Q"};
}

MoveTexts joined(std::initializer_list<MoveTexts> groups) {
    MoveTexts all;
    for (const MoveTexts& group : groups) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

TEST(SpecialMoves, PromotionsGoStraightThenTowardsFileAThenFileHInPieceOrder) {
    struct Case {
        const char* what;
        GameState position;
        MoveTexts expected;
    };
    // promotionMoves gets no square and finds the pawns one step from the last row itself. A pawn
    // has at most three targets with four pieces each, hence 3 * 4 = 12 for e7 with captures on d8
    // and f8. On c7 the push is blocked by c8, b8 holds an own knight and d8 is empty, so nothing
    // remains.
    const Case cases[] = {
        {"twelve from one pawn",
         bareBoard({{"e7", WhitePawn}, {"d8", BlackRook}, {"f8", BlackKnight}}),
         joined({fourPromotions("e7e8"), fourPromotions("e7d8"), fourPromotions("e7f8")})},
        {"edge pawn: no diagonal off the board",
         bareBoard({{"a7", WhitePawn}, {"b8", BlackBishop}}),
         joined({fourPromotions("a7a8"), fourPromotions("a7b8")})},
        {"blocked straight, own piece and empty square on the diagonals",
         bareBoard({{"c7", WhitePawn}, {"c8", BlackKnight}, {"b8", WhiteKnight}}),
         {}},
        {"pawns in column order", bareBoard({{"g7", WhitePawn}, {"b7", WhitePawn}}),
         joined({fourPromotions("b7b8"), fourPromotions("g7g8")})},
        {"Black promotes on rank 1",
         bareBoard({{"b2", BlackPawn}, {"a1", WhiteRook}, {"c1", WhiteKnight}}, Black),
         joined({fourPromotions("b2b1"), fourPromotions("b2a1"), fourPromotions("b2c1")})},
        {"only the side to move promotes", bareBoard({{"e7", WhitePawn}, {"e2", BlackPawn}}, Black),
         fourPromotions("e2e1")},
        {"a pawn two rows away does not", bareBoard({{"e6", WhitePawn}}), {}},
    };
    for (const Case& c : cases) {
        MoveList moves;
        promotionMoves(c.position, moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

TEST(SpecialMoves, EnPassantCapturesFromTheFileASideFirst) {
    struct Case {
        const char* what;
        const char* fen;
        bool clearEnPassant;
        MoveTexts expected;
    };
    // The capturer must stand beside the pushed pawn, on the same rank, and belong to the side to
    // move. When d5 and f5 can both take on e6, the d-pawn is listed first. For a pushed pawn on
    // file a or h one neighbour lies off the board, and the search must not wrap round to another
    // rank.
    const Case cases[] = {
        {"two White capturers",
         "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1",
         false,
         {"d5e6/ep", "f5e6/ep"}},
        {"the same board without a double push", "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", true, {}},
        {"two Black capturers",
         "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1",
         false,
         {"d4e3/ep", "f4e3/ep"}},
        {"pawn on file a", "4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", false, {"b5a6/ep"}},
        {"pawn on file h", "4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", false, {"g5h6/ep"}},
        {"a pawn on another rank cannot", "4k3/8/8/4p3/3P4/8/8/4K3 w - e6 0 1", false, {}},
        {"the neighbour is of the pushing side", "4k3/8/8/3pp3/8/8/8/4K3 w - e6 0 1", false, {}},
    };
    for (const Case& c : cases) {
        GameState position = fromFen(c.fen);
        if (c.clearEnPassant) {
            // The board keeps both capturers in place and just the flag changes, so the empty
            // expectation shows that the flag decides.
            position.enPassantValid = false;
        }
        MoveList moves;
        enPassantMoves(position, moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

MoveTexts castlingIn(const MoveList& moves) {
    MoveTexts texts;
    for (const Move& move : moves) {
        if (move.type == CastleQueenSide || move.type == CastleKingSide) {
            texts.push_back(describe(move));
        }
    }
    return texts;
}

// The rooks on a8 and h8 see a1 and h1 in every case, so an attacked rook never matters.
TEST(SpecialMoves, CastlingNeedsRightEmptySquaresAndNoAttackOnTheKingsPath) {
    const MoveTexts bothWhite = {"e1c1/O-O-O", "e1g1/O-O"};
    const MoveTexts queenSideWhite = {"e1c1/O-O-O"};
    const MoveTexts kingSideWhite = {"e1g1/O-O"};
    const MoveTexts bothBlack = {"e8c8/O-O-O", "e8g8/O-O"};
    struct Case {
        const char* what;
        const char* fen;
        MoveTexts expected;
    };
    // The king must not stand on, cross or land on an attacked square: e1, d1 and c1 on the queen
    // side, e1, f1 and g1 on the king side. The bishop on h3 hits f1 through g2, which leaves just
    // e1c1. b1 is crossed by the rook alone, so it must be empty, but an attack on it, as by the
    // knight on a3, does not count.
    const Case cases[] = {
        {"free path, queen side first", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", bothWhite},
        {"f1 attacked: through check", "r3k2r/8/8/8/8/7b/8/R3K2R w KQkq - 0 1", queenSideWhite},
        {"g1 attacked: into check", "r3k2r/8/8/8/8/7n/8/R3K2R w KQkq - 0 1", queenSideWhite},
        {"d1 attacked: through check", "r3k2r/8/8/8/6b1/8/8/R3K2R w KQkq - 0 1", kingSideWhite},
        {"c1 attacked: into check", "r3k2r/8/8/8/8/1n6/8/R3K2R w KQkq - 0 1", kingSideWhite},
        {"e1 attacked: out of check", "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", {}},
        {"b1 attacked alone", "r3k2r/8/8/8/8/n7/8/R3K2R w KQkq - 0 1", bothWhite},
        {"b1 and h1 attacked", "r3k2r/8/8/8/4b3/8/8/R3K2R w KQkq - 0 1", bothWhite},
        {"own piece on b1", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", kingSideWhite},
        {"enemy piece on b1", "r3k2r/8/8/8/8/8/8/Rn2K2R w KQkq - 0 1", kingSideWhite},
        {"piece on c1", "r3k2r/8/8/8/8/8/8/R1B1K2R w KQkq - 0 1", kingSideWhite},
        {"piece on d1", "r3k2r/8/8/8/8/8/8/R2QK2R w KQkq - 0 1", kingSideWhite},
        {"piece on f1", "r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", queenSideWhite},
        {"piece on g1", "r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", queenSideWhite},
        {"queen-side right gone", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", kingSideWhite},
        {"king-side right gone", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", queenSideWhite},
        {"only Black's rights", "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", {}},
        {"Black, free path", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", bothBlack},
        {"Black, f8 attacked", "r3k2r/8/7B/8/8/8/8/R3K2R b KQkq - 0 1", {"e8c8/O-O-O"}},
        {"Black, b8 attacked alone", "r3k2r/8/N7/8/8/8/8/R3K2R b KQkq - 0 1", bothBlack},
        {"Black, e8 attacked", "r3k2r/8/8/8/4R3/8/8/R3K2R b KQkq - 0 1", {}},
        {"Black, piece on b8", "rn2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8g8/O-O"}},
        {"Black, piece on g8", "r3k1nr/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8c8/O-O-O"}},
    };
    for (const Case& c : cases) {
        const GameState position = fromFen(c.fen);
        MoveList generated;
        // The generator has to refuse an attacked path by itself. Looking at the king after the
        // move would miss a crossed square: with the bishop on h3, the castled king on g1 is not
        // in check although f1 was attacked.
        castlingMoves(position, generated);
        EXPECT_EQ(describe(generated), c.expected) << c.what << " (castlingMoves)";
        EXPECT_EQ(castlingIn(legalMoves(position)), c.expected) << c.what << " (legalMoves)";
    }
}

TEST(LegalMoves, EnPassantThenPromotionsThenCastlingFollowThePieceMoves) {
    // White has one en passant capture, a push to b8 and a capture on a8 with four pieces each,
    // and both castlings: 1 + 8 + 2 = 11 special moves.
    const GameState position = fromFen("r3k2r/1P6/8/3Pp3/8/8/8/R3K2R w KQkq e6 0 1");
    const MoveTexts all = describe(legalMoves(position));
    const MoveTexts specials = joined(
        {{"d5e6/ep"}, fourPromotions("b7b8"), fourPromotions("b7a8"), {"e1c1/O-O-O", "e1g1/O-O"}});
    // Guards the iterator arithmetic below: with fewer than 11 entries, the end minus 11 would lie
    // before the beginning.
    ASSERT_GT(all.size(), specials.size());
    const MoveTexts tail(all.end() - static_cast<std::ptrdiff_t>(specials.size()), all.end());
    EXPECT_EQ(tail, specials);
    const MoveList moves = legalMoves(position);
    // Adding to i, where subtracting from moves.size() would also do, keeps the unsigned
    // arithmetic from wrapping on a short list. The loop covers the entries before the tail and
    // shows that no special move slipped in among the piece moves.
    for (std::size_t i = 0; i + specials.size() < moves.size(); ++i) {
        EXPECT_TRUE(moves[i].type == Normal || moves[i].type == PawnDoublePush) << all[i];
    }
}

TEST(LegalMoves, MovesThatLeaveTheOwnKingAttackedAreDropped) {
    struct Case {
        const char* what;
        const char* fen;
        MoveTexts expected;
    };
    // Within the piece moves the order follows the scan from rank 8 down, so a piece on e3
    // precedes one on e2. Attacks must be judged after the move: the king on e2, checked from e8,
    // shields e1 itself until it steps there. In the first rank-opening case d5 takes e5 in
    // passing, both pawns leave the fifth rank, and the rook on h5 then sees the king on a5.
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
        // Checkmate and stalemate both come out as an empty list, so telling them apart takes the
        // check state as well.
        EXPECT_EQ(describe(legalMoves(fromFen(c.fen))), c.expected) << c.what;
    }
}

TEST(LegalMoves, DroppedEnPassantIsStillGeneratedBeforeTheCheck) {
    // Guards the test above: the capture is refused by the legality check, not missed.
    for (const char* fen :
         {"8/8/8/K2Pp2r/8/8/8/7k w - e6 0 1", "7K/8/8/8/k2pP2R/8/8/8 b - e3 0 1"}) {
        MoveList moves;
        enPassantMoves(fromFen(fen), moves);
        EXPECT_EQ(moves.size(), 1u) << fen;
    }
}

// A move counts as legal when the list has an entry with the same squares and the same type: e1g1
// is accepted as CastleKingSide but refused as Normal or CastleQueenSide.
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
    // Coordinates off the board, such as row -1 or 8, have to give false and must not be used as
    // an index. In the last case the king's step e1d1, accepted at clock 0, is refused once the
    // clock reads 100.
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

TEST(MoveValidation, FirstLegalEntryForThePromotionSquaresIsTheRook) {
    const MoveList moves = legalMoves(fromFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1"));
    // Stays null when no entry matches, which ASSERT_NE catches before the pointer is read. The
    // loop stops at the first match because the other three promotions have the same squares.
    const Move* first = nullptr;
    for (const Move& move : moves) {
        if (move.fromRow == 1 && move.fromCol == 4 && move.toRow == 0 && move.toCol == 4) {
            first = &move;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    // The parser gives a promotion typed without a letter, such as e7e8, the rook, so the order of
    // the list is part of what users see.
    EXPECT_EQ(first->type, PromoteRook);
}

using Counts = ControlCounts;

Counts countsOn(std::initializer_list<std::pair<std::string_view, std::int32_t>> entries) {
    // Value initialisation zeroes the table, so a square that is not listed is expected to have no
    // attackers.
    Counts counts{};
    for (const auto& [square, count] : entries) {
        const Square s = at(square);
        // Assigns and does not add, so a square attacked twice needs one entry with 2; listing it
        // twice would keep the last value.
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
// There are 14 squares: three from the king on h8, one from the pawn on a3 and ten from the bishop
// on c5. a3 itself is missing, since a piece guarding one of its own side adds no count. No square
// is reached twice, so the values are 1.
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

TEST(ControlCounts, CountAttackersPerSquareFromTheSideToMovesView) {
    struct Case {
        const char* fen;
        const Counts& own;
        const Counts& enemy;
    };
    // The same board with the side to move swapped: squareControl belongs to that side and
    // enemyControl to the other, so the two tables trade places. White's f2 is 2, from the king on
    // e1 and the knight on d3, and c1 is 2, from the rook and the knight.
    const Case cases[] = {
        {"7k/1P6/8/2b5/8/p2N4/8/R3K3 w - - 0 1", WHITE_ATTACKS, BLACK_ATTACKS},
        {"7k/1P6/8/2b5/8/p2N4/8/R3K3 b - - 0 1", BLACK_ATTACKS, WHITE_ATTACKS},
    };
    for (const Case& c : cases) {
        GameState position = fromFen(c.fen);
        EXPECT_EQ(position.squareControl, c.own) << c.fen;
        EXPECT_EQ(position.enemyControl, c.enemy) << c.fen;
        EXPECT_FALSE(position.playerCheck) << c.fen;
        EXPECT_FALSE(position.enemyCheck) << c.fen;

        // Recounting over stale counts gives the same tables.
        position.squareControl.fill(7);
        position.enemyControl.fill(-3);
        // The update has to clear both tables before it counts. Added onto the old values, a2
        // would end at 7 + 1 = 8 with White to move, and a square without Black attackers would
        // keep -3.
        updateControlAndCheckFlags(position);
        EXPECT_EQ(position.squareControl, c.own) << c.fen;
        EXPECT_EQ(position.enemyControl, c.enemy) << c.fen;
    }
}

TEST(ControlCounts, SpecialMovesAddNothingToTheCounts) {
    // En passant onto e6, castling onto c1/g1 and promotion pushes are not attacks; the
    // pawn on b7 still counts its diagonals a8 and c8.
    const GameState position = fromFen("4k3/1P6/8/3Pp3/8/8/8/R3K2R w KQ e6 0 1");
    // Two attackers meet on a8 (the rook on a1 and the pawn on b7), on d1 (that rook and the king)
    // and on f1 (the other rook and the king). e6 stays at 1: the d5 pawn's diagonal covers it and
    // the en passant capture adds no second count. b8 is missing because a push is no attack.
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
    // The king on e8 reaches its five neighbours and the pawn on e5 its diagonals d4 and f4; the
    // pawn's push to e4 is left out.
    EXPECT_EQ(
        position.enemyControl,
        countsOn({{"d8", 1}, {"d7", 1}, {"e7", 1}, {"f7", 1}, {"f8", 1}, {"d4", 1}, {"f4", 1}}));
}

}  // namespace
}  // namespace kestrow
