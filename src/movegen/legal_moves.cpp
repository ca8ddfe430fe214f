#include "movegen/legal_moves.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

#include "model/attack_sets.h"
#include "model/board_geometry.h"
#include "model/castling.h"
#include "movegen/bit_count.h"

namespace kestrow {
namespace {

// The rows of the board as square sets.
constexpr SquareSet rowSquares(int row) {
    return SquareSet{0xFF} << (8 * row);
}

// The squares of `rule`'s back row in `columns` (-1 standing for none).
constexpr SquareSet castlingSquares(const CastlingRule& rule, const std::array<int, 3>& columns) {
    SquareSet squares = 0;
    for (const int column : columns) {
        if (column >= 0) {
            squares |= squareBit(squareIndex(rule.row, column));
        }
    }
    return squares;
}

// The squares a castling needs empty and those the other side must not attack.
struct CastlingSquares {
    SquareSet empty;
    SquareSet safe;
};
// In the order of CASTLING_RULES.
constexpr std::array<CastlingSquares, CASTLING_RULES.size()> castlingSquareSets() {
    std::array<CastlingSquares, CASTLING_RULES.size()> sets{};
    for (std::size_t index = 0; index < CASTLING_RULES.size(); ++index) {
        const CastlingRule& rule = CASTLING_RULES[index];
        sets[index] = {castlingSquares(rule, rule.emptyColumns),
                       castlingSquares(rule, rule.safeColumns)};
    }
    return sets;
}
constexpr std::array<CastlingSquares, CASTLING_RULES.size()> CASTLING_SQUARES =
    castlingSquareSets();

// What decides the legality of every move of a position, found once before any move is
// looked at. A move is legal when the mover's king is not attacked once it is made: the
// king may step only onto squares that the other side does not attack with the king gone
// from its square; in check, every other piece must take the one checking piece or step
// between it and the king (and with two checking pieces only the king may move); a piece
// that stands alone between its king and an enemy slider on their line may move only along
// that line. En passant (two pawns leave one row) is made on the piece sets and tested.
// `Count` is the copy's way of counting and of finding the sliders' reach.
template <typename Count>
struct Setting {
    PieceSets sets;
    Side mover;
    Side other;
    bool white;
    SquareSet own;
    SquareSet enemy;
    SquareSet occupied;
    SquareSet kingSquare;
    int king;
    SquareSet enemyLines;
    SquareSet enemyDiagonals;
    // The squares the other side attacks, with the king lifted off its own so that a step
    // back along a checking line shows as attacked.
    SquareSet attacked;
    bool inCheck;
    // The squares that a move of a piece other than the king must end on: every square
    // without a check; with one checking piece, its square and those between it and the
    // king; none with two.
    SquareSet evasion;
    // The pinned pieces, and for each the line from the king to its pinner, the pinner
    // included. Only the first `pinCount` entries are written: clearing the rest would cost
    // every position whose moves are generated.
    SquareSet pinned;
    int pinCount;
    std::array<int, 8> pinSquares;
    std::array<SquareSet, 8> pinLines;

    explicit Setting(const Position& state) : Setting(state, pieceSets(state.board)) {}

    // `boardSets` must be the piece sets of the state's board.
    Setting(const Position& state, const PieceSets& boardSets)
        : sets(boardSets),
          mover(state.sideToMove),
          other(opponentOf(mover)),
          white(mover == White),
          own(sideSquares(sets, mover)),
          enemy(sideSquares(sets, other)),
          occupied(own | enemy),
          kingSquare(sets[pieceOf(mover, BlackKing)]),
          // Every position has one king a side: the FEN reader and the position editor
          // refuse others, and no move makes or takes a king.
          king(std::countr_zero(kingSquare)),
          enemyLines(lineSliders(sets, other)),
          enemyDiagonals(diagonalSliders(sets, other)) {
        assert(king < BOARD_SQUARES);
        const SquareSet withoutKing = occupied ^ kingSquare;
        attacked = pawnAttacks(enemyPieces(BlackPawn), !white);
        for (SquareSet pieces = enemyPieces(BlackKnight); pieces != 0; pieces &= pieces - 1) {
            attacked |= KNIGHT_MASKS[std::countr_zero(pieces)];
        }
        for (SquareSet pieces = enemyPieces(BlackKing); pieces != 0; pieces &= pieces - 1) {
            attacked |= KING_MASKS[std::countr_zero(pieces)];
        }
        for (SquareSet pieces = enemyDiagonals; pieces != 0; pieces &= pieces - 1) {
            attacked |= Count::bishopReach(std::countr_zero(pieces), withoutKing);
        }
        for (SquareSet pieces = enemyLines; pieces != 0; pieces &= pieces - 1) {
            attacked |= Count::rookReach(std::countr_zero(pieces), withoutKing);
        }
        inCheck = (attacked & kingSquare) != 0;
        evasion = ~SquareSet{0};
        if (inCheck) {
            const SquareSet checkers = stepAttackersOf(sets, king, other) |
                                       (Count::rookReach(king, occupied) & enemyLines) |
                                       (Count::bishopReach(king, occupied) & enemyDiagonals);
            evasion = (checkers & (checkers - 1)) != 0
                          ? 0
                          : squaresBetween(king, std::countr_zero(checkers)) | checkers;
        }
        pinned = 0;
        pinCount = 0;
        for (SquareSet snipers =
                 (LINE_MASKS[king] & enemyLines) | (DIAGONAL_MASKS[king] & enemyDiagonals);
             snipers != 0; snipers &= snipers - 1) {
            const int sniper = std::countr_zero(snipers);
            const SquareSet between = squaresBetween(king, sniper) & occupied;
            if ((between & own) != 0 && (between & (between - 1)) == 0) {
                pinned |= between;
                pinSquares[pinCount] = std::countr_zero(between);
                pinLines[pinCount++] = squaresBetween(king, sniper) | squareBit(sniper);
            }
        }
    }

    SquareSet ownPieces(PieceCode kind) const { return sets[pieceOf(mover, kind)]; }
    SquareSet enemyPieces(PieceCode kind) const { return sets[pieceOf(other, kind)]; }

    // The squares a move of the piece on `square` (not the king) may end on.
    SquareSet allowedFor(int square) const {
        if ((pinned & squareBit(square)) == 0) {
            return evasion;
        }
        int index = 0;
        while (pinSquares[index] != square) {
            ++index;
        }
        return evasion & pinLines[index];
    }

    // The squares the king may step to.
    SquareSet kingTargets() const { return KING_MASKS[king] & ~own & ~attacked; }

    // Whether the castling of `rule` is allowed: its right, its squares empty, and its king's
    // path unattacked, out of check. The king's goal is on that path, and the rook lands
    // between the king's home and its goal, so the castled king stands attacked only where
    // the path already is: the castling need not be made and tested.
    bool mayCastle(const Position& state, const CastlingRule& rule) const {
        const CastlingSquares& squares =
            CASTLING_SQUARES[static_cast<std::size_t>(&rule - CASTLING_RULES.data())];
        return state.*rule.right && (occupied & squares.empty) == 0 &&
               (attacked & squares.safe) == 0;
    }

    // Whether the en passant capture from `from` onto `to`, taking the pawn on `captured`,
    // leaves the king attacked: it is made on the piece sets. Whatever stood on `to` is
    // replaced, as making the move on the board would replace it.
    bool enPassantExposes(int from, int to, int captured) const {
        const SquareSet removed = squareBit(captured) | squareBit(to);
        const SquareSet after = (occupied & ~squareBit(from) & ~removed) | squareBit(to);
        return (stepAttackersOf(sets, king, other) & ~removed) != 0 ||
               (Count::rookReach(king, after) & enemyLines & ~removed) != 0 ||
               (Count::bishopReach(king, after) & enemyDiagonals & ~removed) != 0;
    }
};

constexpr std::array<bool, RAY_COUNT> RAY_ASCENDS = {
    rayAscends(0), rayAscends(1), rayAscends(2), rayAscends(3),
    rayAscends(4), rayAscends(5), rayAscends(6), rayAscends(7),
};

// Receives the legal moves in list order: one at a time, a step piece's targets (in the
// order of its step table) or a slider's (ray by ray, nearest first) as a set.
class ListSink {
  public:
    explicit ListSink(MoveList& moves) : moves_(moves) {}
    void one(const Move& move) { moves_.push(move); }
    void steps(int from, const SquareList& targets, SquareSet legal) {
        for (int index = 0; index < targets.count; ++index) {
            const int target = targets.squares[index];
            if ((legal & squareBit(target)) != 0) {
                push(from, target);
            }
        }
    }
    void slides(int from, int firstRay, SquareSet legal) {
        for (int ray = firstRay; ray < firstRay + 4; ++ray) {
            SquareSet line = RAY_MASKS[ray][from] & legal;
            if (RAY_ASCENDS[ray]) {
                for (; line != 0; line &= line - 1) {
                    push(from, std::countr_zero(line));
                }
            } else {
                for (; line != 0; line ^= squareBit(63 - std::countl_zero(line))) {
                    push(from, 63 - std::countl_zero(line));
                }
            }
        }
    }
    static constexpr bool stopsEarly = false;
    bool done() const { return false; }

  private:
    void push(int from, int to) {
        moves_.push(Move(rowOf(from), columnOf(from), rowOf(to), columnOf(to), Normal));
    }
    MoveList& moves_;
};

// Stops at the first.
class AnySink {
  public:
    void one(const Move&) { found_ = true; }
    void steps(int, const SquareList&, SquareSet legal) { found_ = found_ || legal != 0; }
    void slides(int, int, SquareSet legal) { found_ = found_ || legal != 0; }
    static constexpr bool stopsEarly = true;
    bool done() const { return found_; }

  private:
    bool found_ = false;
};

template <typename Count, typename Sink>
void pawnMovesOf(const Position& state, const Setting<Count>& setting, int square, Sink& sink) {
    const int row = rowOf(square);
    const int column = columnOf(square);
    const Side side = setting.mover;
    const int forward = pawnForward(side);
    const int next = row + forward;
    // A pawn about to promote moves only by promotion, which comes after the pieces' moves.
    if (next == promotionRow(side)) {
        return;
    }
    const SquareSet allowed = setting.allowedFor(square);
    const auto at = [&state](int toRow, int toColumn) {
        return static_cast<PieceCode>(state.board[squareIndex(toRow, toColumn)]);
    };
    const auto offer = [&](int toRow, int toColumn, MoveType type) {
        if ((allowed & squareBit(squareIndex(toRow, toColumn))) != 0) {
            sink.one(Move(row, column, toRow, toColumn, type));
        }
    };
    // Double push before single push.
    if (row == pawnRow(side) && at(next, column) == Empty &&
        at(row + 2 * forward, column) == Empty) {
        offer(row + 2 * forward, column, PawnDoublePush);
    }
    if (onBoard(next, column) && at(next, column) == Empty) {
        offer(next, column, Normal);
    }
    for (const int toColumn : {column - 1, column + 1}) {
        if (onBoard(next, toColumn) && pieceSide(at(next, toColumn)) == setting.other) {
            offer(next, toColumn, Normal);
        }
    }
}

template <typename Count, typename Sink>
void enPassantMovesOf(const Position& state, const Setting<Count>& setting, Sink& sink) {
    if (!state.enPassantValid) {
        return;
    }
    // (row, column) holds the enemy pawn that has just made its double push.
    const int row = state.enPassantRow;
    const int column = state.enPassantCol;
    const PieceCode capturer = pieceOf(setting.mover, BlackPawn);
    const int toRow = row + pawnForward(setting.mover);
    for (const int fromColumn : {column - 1, column + 1}) {
        if (onBoard(row, fromColumn) && state.board[squareIndex(row, fromColumn)] == capturer &&
            !setting.enPassantExposes(squareIndex(row, fromColumn), squareIndex(toRow, column),
                                      squareIndex(row, column))) {
            sink.one(Move(row, fromColumn, toRow, column, EnPassant));
        }
    }
}

template <typename Count, typename Sink>
void promotionMovesOf(const Position& state, const Setting<Count>& setting, Sink& sink) {
    const Side side = setting.mover;
    const int lastRow = promotionRow(side);
    const int row = lastRow - pawnForward(side);
    SquareSet pawns = setting.ownPieces(BlackPawn) & rowSquares(row);
    for (; pawns != 0; pawns &= pawns - 1) {
        const int square = std::countr_zero(pawns);
        const int column = columnOf(square);
        const SquareSet allowed = setting.allowedFor(square);
        const auto offer = [&](int toColumn) {
            if ((allowed & squareBit(squareIndex(lastRow, toColumn))) == 0) {
                return;
            }
            for (const MoveType type : {PromoteRook, PromoteKnight, PromoteBishop, PromoteQueen}) {
                sink.one(Move(row, column, lastRow, toColumn, type));
            }
        };
        if (state.board[squareIndex(lastRow, column)] == Empty) {
            offer(column);
        }
        for (const int toColumn : {column - 1, column + 1}) {
            if (onBoard(lastRow, toColumn) &&
                pieceSide(state.board[squareIndex(lastRow, toColumn)]) == setting.other) {
                offer(toColumn);
            }
        }
    }
}

template <typename Count, typename Sink>
void castlingMovesOf(const Position& state, const Setting<Count>& setting, Sink& sink) {
    if (setting.inCheck) {
        return;
    }
    // Queen side before king side.
    for (const MoveType wing : {CastleQueenSide, CastleKingSide}) {
        const CastlingRule& rule = castlingRule(setting.mover, wing);
        if (setting.mayCastle(state, rule)) {
            sink.one(Move(rule.row, rule.kingFromColumn, rule.row, rule.kingToColumn, rule.type));
        }
    }
}

// The legal moves in list order: the pieces' moves square by square from a8 to h1, each
// piece in its generator's order, then en passant, promotions and castling.
// The pawns that are neither pinned nor about to promote, as the sets of those that have
// each kind of step, found a kind at a time.
struct PawnSteps {
    SquareSet doublePushes;
    SquareSet pushes;
    SquareSet towardsA;
    SquareSet towardsH;
};

template <typename Count>
PawnSteps pawnSteps(const Setting<Count>& setting) {
    const bool white = setting.white;
    const SquareSet pawns = setting.ownPieces(BlackPawn) & ~setting.pinned &
                            ~rowSquares(promotionRow(setting.mover) - pawnForward(setting.mover));
    const SquareSet empty = ~setting.occupied;
    const auto forward = [white](SquareSet squares, int rows) {
        return white ? squares >> (8 * rows) : squares << (8 * rows);
    };
    const auto back = [white](SquareSet squares, int rows) {
        return white ? squares << (8 * rows) : squares >> (8 * rows);
    };
    const SquareSet single = forward(pawns, 1) & empty;
    const SquareSet passed =
        single & rowSquares(pawnRow(setting.mover) + pawnForward(setting.mover));
    const SquareSet doubles = forward(passed, 1) & empty & setting.evasion;
    // Each target back on the square of the pawn that steps to it.
    const SquareSet captures = setting.enemy & setting.evasion;
    return {back(doubles, 2), back(single & setting.evasion, 1),
            pawns & pawnAttacksTowardsH(pawnAttacksTowardsA(pawns, white) & captures, !white),
            pawns & pawnAttacksTowardsA(pawnAttacksTowardsH(pawns, white) & captures, !white)};
}

template <typename Count, typename Sink>
void generateLegalMoves(const Position& state, const PieceSets& sets, Sink& sink) {
    const Setting<Count> setting(state, sets);
    const bool onlyKing = setting.evasion == 0;
    const int king = setting.king;
    const PawnSteps pawns = pawnSteps(setting);
    for (SquareSet pieces = setting.own; pieces != 0; pieces &= pieces - 1) {
        const int square = std::countr_zero(pieces);
        const PieceCode kind = kindOf(state.board[square]);
        if (kind == BlackKing) {
            sink.steps(king, KING_TARGETS[king], setting.kingTargets());
        } else if (onlyKing) {
            continue;
        } else if (kind == BlackPawn) {
            if ((setting.pinned & squareBit(square)) != 0) {
                pawnMovesOf(state, setting, square, sink);
                continue;
            }
            // Double push before single push, then the captures towards file a and file h.
            const int row = rowOf(square);
            const int column = columnOf(square);
            const int next = row + pawnForward(setting.mover);
            const SquareSet pawn = squareBit(square);
            if ((pawns.doublePushes & pawn) != 0) {
                sink.one(
                    Move(row, column, next + pawnForward(setting.mover), column, PawnDoublePush));
            }
            if ((pawns.pushes & pawn) != 0) {
                sink.one(Move(row, column, next, column, Normal));
            }
            if ((pawns.towardsA & pawn) != 0) {
                sink.one(Move(row, column, next, column - 1, Normal));
            }
            if ((pawns.towardsH & pawn) != 0) {
                sink.one(Move(row, column, next, column + 1, Normal));
            }
        } else {
            const SquareSet allowed = setting.allowedFor(square) & ~setting.own;
            switch (kind) {
                case BlackKnight:
                    sink.steps(square, KNIGHT_TARGETS[square], KNIGHT_MASKS[square] & allowed);
                    break;
                case BlackBishop:
                    sink.slides(square, FIRST_BISHOP_RAY,
                                Count::bishopReach(square, setting.occupied) & allowed);
                    break;
                case BlackRook:
                    sink.slides(square, FIRST_ROOK_RAY,
                                Count::rookReach(square, setting.occupied) & allowed);
                    break;
                default:  // BlackQueen: diagonals first, then lines
                    sink.slides(square, FIRST_BISHOP_RAY,
                                Count::bishopReach(square, setting.occupied) & allowed);
                    sink.slides(square, FIRST_ROOK_RAY,
                                Count::rookReach(square, setting.occupied) & allowed);
                    break;
            }
        }
        if (Sink::stopsEarly && sink.done()) {
            return;
        }
    }
    enPassantMovesOf(state, setting, sink);
    if (!onlyKing) {
        promotionMovesOf(state, setting, sink);
    }
    castlingMovesOf(state, setting, sink);
}

// Counting the legal moves without listing them: all the moves of a kind at once where the
// rules allow it. Every count equals the length of the list above.

// The moves of the pawns in `pawns` that end on `allowed`: pushes onto empty squares, the
// double push from the pawns' first row, captures of the other side's pieces, and on the last
// row each of them four times, once for each piece a pawn may become.
template <typename Count>
std::uint64_t countPawnMoves(SquareSet pawns, bool white, SquareSet empty, SquareSet enemy,
                             SquareSet allowed) {
    const SquareSet single = (white ? pawns >> 8 : pawns << 8) & empty;
    const SquareSet passed = single & rowSquares(white ? WHITE_PAWN_ROW - 1 : BLACK_PAWN_ROW + 1);
    const SquareSet doubles = (white ? passed >> 8 : passed << 8) & empty & allowed;
    const SquareSet pushes = single & allowed;
    const SquareSet towardsA = pawnAttacksTowardsA(pawns, white) & enemy & allowed;
    const SquareSet towardsH = pawnAttacksTowardsH(pawns, white) & enemy & allowed;
    std::uint64_t count =
        Count::of(doubles) + Count::of(pushes) + Count::of(towardsA) + Count::of(towardsH);
    const SquareSet lastRow = rowSquares(white ? BLACK_BACK_ROW : WHITE_BACK_ROW);
    if (((pushes | towardsA | towardsH) & lastRow) != 0) {
        count += 3 * static_cast<std::uint64_t>(Count::of(pushes & lastRow) +
                                                Count::of(towardsA & lastRow) +
                                                Count::of(towardsH & lastRow));
    }
    return count;
}

template <typename Count>
std::uint64_t countMoves(const Position& state, const PieceSets& sets) {
    const Setting<Count> setting(state, sets);
    std::uint64_t count = Count::of(setting.kingTargets());
    // En passant and castling as in the list.
    struct Tally {
        std::uint64_t& count;
        void one(const Move&) { ++count; }
    } tally{count};
    enPassantMovesOf(state, setting, tally);
    castlingMovesOf(state, setting, tally);
    if (setting.evasion == 0) {
        return count;
    }

    const SquareSet empty = ~setting.occupied;
    const SquareSet targets = ~setting.own & setting.evasion;
    const auto reachOf = [&](PieceCode kind, int square) {
        SquareSet reach = 0;
        if (kind == BlackBishop || kind == BlackQueen) {
            reach |= Count::bishopReach(square, setting.occupied);
        }
        if (kind == BlackRook || kind == BlackQueen) {
            reach |= Count::rookReach(square, setting.occupied);
        }
        return reach;
    };
    // A pinned piece moves only along its line (a pinned knight not at all).
    for (int index = 0; index < setting.pinCount; ++index) {
        const int square = setting.pinSquares[index];
        const SquareSet line = targets & setting.pinLines[index];
        const PieceCode kind = kindOf(state.board[square]);
        if (kind == BlackPawn) {
            count +=
                countPawnMoves<Count>(squareBit(square), setting.white, empty, setting.enemy, line);
        } else {
            count += Count::of(reachOf(kind, square) & line);
        }
    }

    const SquareSet free = setting.own & ~setting.pinned;
    for (SquareSet pieces = setting.ownPieces(BlackKnight) & free; pieces != 0;
         pieces &= pieces - 1) {
        count += Count::of(KNIGHT_MASKS[std::countr_zero(pieces)] & targets);
    }
    for (SquareSet pieces = diagonalSliders(setting.sets, setting.mover) & free; pieces != 0;
         pieces &= pieces - 1) {
        count +=
            Count::of(Count::bishopReach(std::countr_zero(pieces), setting.occupied) & targets);
    }
    for (SquareSet pieces = lineSliders(setting.sets, setting.mover) & free; pieces != 0;
         pieces &= pieces - 1) {
        count += Count::of(Count::rookReach(std::countr_zero(pieces), setting.occupied) & targets);
    }
    return count + countPawnMoves<Count>(setting.ownPieces(BlackPawn) & free, setting.white, empty,
                                         setting.enemy, setting.evasion);
}

// The three uses, each built in every copy.
struct LegalMoveList {
    template <typename Count>
    static MoveList run(const Position& state) {
        MoveList legal;
        ListSink sink(legal);
        generateLegalMoves<Count>(state, pieceSets(state.board), sink);
        return legal;
    }
};

// Whether the king of the side to move has a step to a square the other side does not
// attack, tried one square at a time: cheaper than all the other side's attacks when the
// first square tried will do.
template <typename Count>
bool kingHasStep(const Position& state, const PieceSets& sets) {
    const Side mover = state.sideToMove;
    const Side other = opponentOf(mover);
    const SquareSet own = sideSquares(sets, mover);
    const SquareSet kingSquare = sets[pieceOf(mover, BlackKing)];
    const SquareSet withoutKing = (own | sideSquares(sets, other)) ^ kingSquare;
    const SquareSet lines = lineSliders(sets, other);
    const SquareSet diagonals = diagonalSliders(sets, other);
    for (SquareSet targets = KING_MASKS[std::countr_zero(kingSquare)] & ~own; targets != 0;
         targets &= targets - 1) {
        const int target = std::countr_zero(targets);
        if (stepAttackersOf(sets, target, other) == 0 &&
            (lines == 0 || (Count::rookReach(target, withoutKing) & lines) == 0) &&
            (diagonals == 0 || (Count::bishopReach(target, withoutKing) & diagonals) == 0)) {
            return true;
        }
    }
    return false;
}

struct AnyLegalMove {
    template <typename Count>
    static bool run(const Position& state) {
        // The king's steps first: the search asks only in check, where it most often has one.
        const PieceSets sets = pieceSets(state.board);
        if (kingHasStep<Count>(state, sets)) {
            return true;
        }
        AnySink sink;
        generateLegalMoves<Count>(state, sets, sink);
        return sink.done();
    }
};

struct LegalMoveCount {
    template <typename Count>
    static std::uint64_t run(const Position& state, const PieceSets& sets) {
        if (state.halfMoveClock >= HALFMOVE_LIMIT) {
            return 0;
        }
        return countMoves<Count>(state, sets);
    }
};

// The list and the test for a move find reaches but count nothing: their copy for popcnt
// alone would be the portable one again.
using ListCopies = bit_count::ChosenReachCopy<LegalMoveList, MoveList(const Position&)>;
using AnyCopies = bit_count::ChosenReachCopy<AnyLegalMove, bool(const Position&)>;
using CountCopies =
    bit_count::ChosenCopy<LegalMoveCount, std::uint64_t(const Position&, const PieceSets&)>;

}  // namespace

// The copies themselves, for the tests.
template <>
MoveList legalMovesIgnoringClockWith<bit_count::Portable>(const Position& state) {
    return ListCopies::portably(state);
}
template <>
std::uint64_t countLegalMovesWith<bit_count::Portable>(const Position& state) {
    return CountCopies::portably(state, pieceSets(state.board));
}
#if defined(KESTROW_SLIDER_TABLES)
template <>
MoveList legalMovesIgnoringClockWith<bit_count::PextInstruction>(const Position& state) {
    return ListCopies::withPextInstruction(state);
}
template <>
std::uint64_t countLegalMovesWith<bit_count::PextInstruction>(const Position& state) {
    return CountCopies::withPextInstruction(state, pieceSets(state.board));
}
#endif

MoveList legalMovesIgnoringClock(const Position& state) {
    return ListCopies::run(state);
}

bool hasLegalMoveIgnoringClock(const Position& state) {
    return AnyCopies::run(state);
}

std::uint64_t countLegalMoves(const Position& state) {
    return countLegalMoves(state, pieceSets(state.board));
}

std::uint64_t countLegalMoves(const Position& state, const PieceSets& sets) {
    return CountCopies::run(state, sets);
}

MoveList legalMoves(const Position& state) {
    if (state.halfMoveClock >= HALFMOVE_LIMIT) {
        return MoveList();
    }
    return legalMovesIgnoringClock(state);
}

bool isLegalMove(const Position& state, const Move& move) {
    for (const Move& legal : legalMoves(state)) {
        if (legal == move) {
            return true;
        }
    }
    return false;
}

bool isLost(const GameState& position) {
    return position.playerCheck && !hasLegalMoveIgnoringClock(position);
}

}  // namespace kestrow
