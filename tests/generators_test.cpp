// The plain generators of the reference rules (support/generators.h): the order of every
// generator, which the engine's legal move list keeps.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "model/attacks.h"
#include "model/game_state.h"
#include "movegen/bit_count.h"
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

// The case tables say whether a generator runs by the attack rules.
MoveRules rulesOf(bool attackMode) {
    // Under Attacks a pawn also lists its empty diagonals and the plain step onto the promotion
    // row; under Moves it lists neither. The knight, king, bishop, rook and queen generators take
    // no rules argument, so in these tables the flag matters for pawns.
    return attackMode ? MoveRules::Attacks : MoveRules::Moves;
}

// A board with only the given pieces, for the generators that do not need kings.
GameState bareBoard(std::initializer_list<std::pair<std::string_view, PieceCode>> pieces,
                    Side sideToMove = White) {
    // A default GameState is the start position, which the cases built from GameState() rely on.
    // Whatever does not fit a handful of pieces must therefore be overwritten here: the men, the
    // castling rights and the en-passant state.
    GameState state;
    state.board.fill(Empty);
    for (const auto& [square, piece] : pieces) {
        const Square s = at(square);
        // If a square is listed twice, the later piece stays.
        state.board[squareIndex(s.row, s.column)] = boardCode(piece);
    }
    state.sideToMove = sideToMove;
    // The start position grants all four rights; left alone, they would survive on a board whose
    // kings and rooks are gone.
    state.castleWhiteQueenSide = state.castleWhiteKingSide = false;
    state.castleBlackQueenSide = state.castleBlackKingSide = false;
    state.enPassantValid = false;
    // Must follow the board and the side to move, because the control counts and check flags are
    // derived from them. Run earlier, it would leave the values of some other position in the
    // state.
    updateControlAndCheckFlags(state);
    return state;
}

using PieceGenerator = void (*)(const GameState&, int, int, Side, MoveList&);

// The expected texts are compared as whole lists, so a move that is missing, extra or out of place
// fails the case. Nothing here filters for legality: most boards have no king, and a generator
// answers for one piece on one square.
TEST(PieceGenerators, MovesComeInTableOrderNearestFirstAlongEachRay) {
    struct Case {
        const char* what;
        GameState position;
        PieceGenerator generator;
        const char* from;
        // Passed to the generator apart from the position's side to move. The knight on h8 and the
        // bishop on d4 are Black's while the board says White is to move, so a generator that
        // looked at the turn instead of this argument would fail there.
        Side side;
        MoveTexts expected;
    };
    // The rook's rays run up the board, down, towards file a, then towards file h, each from the
    // nearest square outwards. From d4 that is 4 + 3 + 3 + 4 = 14 moves.
    const MoveTexts rookAloneOnD4 = {"d4d5", "d4d6", "d4d7", "d4d8", "d4d3", "d4d2", "d4d1",
                                     "d4c4", "d4b4", "d4a4", "d4e4", "d4f4", "d4g4", "d4h4"};
    // The bishop's rays go up towards file a, up towards file h, down towards file a, down towards
    // file h: 3 + 4 + 3 + 3 = 13 moves from d4.
    const MoveTexts bishopAloneOnD4 = {"d4c5", "d4b6", "d4a7", "d4e5", "d4f6", "d4g7", "d4h8",
                                       "d4c3", "d4b2", "d4a1", "d4e3", "d4f2", "d4g1"};
    // The queen's list is the bishop's followed by the rook's, 13 + 14 = 27 moves. Swapping the
    // two halves gives the same set of moves but fails the case.
    MoveTexts queenAloneOnD4 = bishopAloneOnD4;
    queenAloneOnD4.insert(queenAloneOnD4.end(), rookAloneOnD4.begin(), rookAloneOnD4.end());

    // Knight steps follow one fixed table, and a smaller list is that table with the unusable
    // steps dropped. From d4 the order is e2, c2, e6, c6, f3, f5, b3, b5. From a1 only the third
    // step (two up, one right, to b3) and the sixth (one up, two right, to c2) stay on the board,
    // so b3 comes before c2.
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
        // A new list for each case, so that the comparison sees this call's moves alone.
        MoveList moves;
        const Square from = at(c.from);
        c.generator(c.position, from.row, from.column, c.side, moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

// The double push comes before the single one, although it needs both squares empty: a piece on e4
// leaves e2e3, while a piece of either side on e3 leaves nothing. The "/dp" suffix marks the
// double push, so a plain e2e4 would not match.
TEST(PieceGenerators, PawnPushesComeBeforeCapturesAndAttackModeAddsEmptyDiagonals) {
    struct Case {
        const char* what;
        GameState position;
        const char* from;
        bool attackMode;
        MoveTexts expected;
    };
    // Even in attack mode a diagonal held by the pawn's own piece is left out, so the list does
    // not show which of its own men a pawn guards. On e7 with d8 taken by an enemy and f8 empty,
    // attack mode gives three plain moves, one per square and without promotion pieces, where
    // normal mode gives none.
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
        // pawnMoves is given no side, so the rows with a Black pawn also put Black to move. A
        // square that holds no pawn yields an empty list, as the last row checks.
        pawnMoves(c.position, from.row, from.column, rulesOf(c.attackMode), moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

// pieceMoves picks the generator from the piece on the square, and the side argument acts as a
// gate: a piece of the other side, an empty square or NoSide adds nothing. Black's knight on b8
// moves although White is to move in the start position, so the gate is the argument and not the
// turn.
TEST(PieceGenerators, PieceMovesDispatchesOnlyPiecesOfTheGivenSide) {
    struct Case {
        const char* what;
        GameState position;
        const char* square;
        Side side;
        bool attackMode;
        MoveTexts expected;
    };
    // The queen row tells a full queen from half of one. From a1 it takes c3 and stops, giving 2
    // diagonal moves, then 7 up the file and 7 along the rank, 16 in all. The bishop row has the
    // same pawn on c3 as its own piece, so its ray ends at b2.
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
// The order of the four pieces matters outside this test too. The legal move list keeps it, and a
// typed promotion without a letter takes the first legal move with its squares, which has to be
// the one to a rook.
TEST(SpecialMoves, PromotionsGoStraightThenTowardsFileAThenFileHInPieceOrder) {
    struct Case {
        const char* what;
        GameState position;
        MoveTexts expected;
    };
    // One pawn has at most three target squares with four pieces each, hence twelve moves. A
    // diagonal counts only when an enemy stands on it: for the pawn on c7, b8 is its own knight
    // and d8 is empty, so with c8 blocked nothing is left. The column-order row names g7 before
    // b7, so the order must come from the scan of the board.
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
        // Given neither a square nor a side: it looks for the pawns of the side to move itself, so
        // one call covers the whole board.
        promotionMoves(c.position, moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

// These positions come from a FEN because the capture depends on the en-passant square, which
// bareBoard switches off.
TEST(SpecialMoves, EnPassantCapturesFromTheFileASideFirst) {
    struct Case {
        const char* what;
        const char* fen;
        bool clearEnPassant;
        MoveTexts expected;
    };
    // A capturer must stand beside the pushed pawn, on its rank, and belong to the side to move.
    // With the target on e6 the squares to look at are d5 and then f5. The rows for files a and h
    // have a neighbour on one side only, so they also cover the edge of the board.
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
        // Only the flag is dropped; the square read from the FEN stays in place. The empty result
        // thus shows that the generator goes by enPassantValid and not by the square.
        if (c.clearEnPassant) {
            position.enPassantValid = false;
        }
        MoveList moves;
        enPassantMoves(position, moves);
        EXPECT_EQ(describe(moves), c.expected) << c.what;
    }
}

// Picks the castling moves out of a full legal list by move type and keeps their order, so the
// result can be compared with the same expected texts as castlingMoves, queen side first.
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
    // The king's move stands for the whole castling: two columns from e1 or e8, with the suffix
    // telling it from a plain king move.
    const MoveTexts bothWhite = {"e1c1/O-O-O", "e1g1/O-O"};
    const MoveTexts queenSideWhite = {"e1c1/O-O-O"};
    const MoveTexts kingSideWhite = {"e1g1/O-O"};
    const MoveTexts bothBlack = {"e8c8/O-O-O", "e8g8/O-O"};
    struct Case {
        const char* what;
        const char* fen;
        MoveTexts expected;
    };
    // The squares that must be empty and those that must not be attacked differ on the queen side:
    // b1, c1 and d1 must be empty, but only e1, d1 and c1 must be free of attack. A knight on a3
    // hits b1 and leaves both castlings; a knight on b3 hits c1 and leaves the king side alone. On
    // the king side both rules cover f1 and g1.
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
        castlingMoves(position, generated);
        // The plain generator does its own attack tests, so its output needs no legality filter
        // here and must already equal the engine's castling moves checked next.
        EXPECT_EQ(describe(generated), c.expected) << c.what << " (castlingMoves)";
        EXPECT_EQ(castlingIn(legalMoves(position)), c.expected) << c.what << " (legalMoves)";
        // The count finds castling from the attack set alone, without making the move.
        EXPECT_EQ(countLegalMoves(position), legalMoves(position).size()) << c.what;
        // Counts again with the Portable bit count chosen by name, so that this variant is tested
        // whichever one countLegalMoves uses.
        EXPECT_EQ(countLegalMovesWith<bit_count::Portable>(position), legalMoves(position).size())
            << c.what;
    }
}

}  // namespace
}  // namespace kestrow
