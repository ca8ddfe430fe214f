#include "movegen/legal_moves.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

#include "model/attack_sets.h"
#include "model/attacks.h"
#include "model/board_geometry.h"
#include "model/castling.h"
#include "model/make_move.h"
#include "movegen/bit_count.h"

namespace kestrow {
namespace {

// Whether the mover's king is attacked once `move` is made on `board`, which holds the
// position's board and is given back unchanged.
bool leavesKingAttacked(Board& board, const Position& state, const Move& move, int king) {
    const MoveEffect effect = moveEffect(state, move);
    std::array<std::int8_t, 4> saved{};
    for (int index = 0; index < effect.count; ++index) {
        saved[index] = board[effect.changes[index].square];
    }
    applyEffect(board, effect);
    const int guarded = fromSquare(move) == king ? toSquare(move) : king;
    const bool attacked = isAttacked(board, guarded, opponentOf(state.sideToMove));
    for (int index = 0; index < effect.count; ++index) {
        board[effect.changes[index].square] = saved[index];
    }
    return attacked;
}

// What decides the legality of every move of a position, found once before any move is
// looked at. A move is legal when the mover's king is not attacked once it is made: the
// king may step only onto squares that the other side does not attack with the king gone
// from its square; in check, every other piece must take the one checking piece or step
// between it and the king (and with two checking pieces only the king may move); a piece
// that stands alone between its king and an enemy slider on their line may move only along
// that line. En passant (two pawns leave one rank) and castling are made on the board and
// tested, as every move once was.
struct Setting {
    // In the order the constructor finds them, each from those before.
    PieceSets sets;
    Side mover;
    Side other;
    SquareSet own;
    SquareSet occupied;
    int king;
    // The squares that a move of a piece other than the king must end on.
    SquareSet evasion;
    Blockers pins;

    explicit Setting(const Position& state)
        : sets(pieceSets(state.board)),
          mover(state.sideToMove),
          other(opponentOf(mover)),
          own(sideSquares(sets, mover)),
          occupied(own | sideSquares(sets, other)),
          // Every position has one king a side: the FEN reader and the position editor
          // refuse others, and no move makes or takes a king.
          king(std::countr_zero(sets[pieceOf(mover, BlackKing)])),
          evasion(evasionSquares()),
          pins(king, occupied, own, lineSliders(sets, other), diagonalSliders(sets, other)) {}

    // Every square without a check; with one checking piece, its square and those between it
    // and the king; none with two.
    SquareSet evasionSquares() const {
        assert(king < BOARD_SQUARES);
        const SquareSet checkers = attackersOf(sets, occupied, king, other);
        if (checkers == 0) {
            return ~SquareSet{0};
        }
        if ((checkers & (checkers - 1)) == 0) {
            return lineTo(std::countr_zero(checkers));
        }
        return 0;
    }

    // The squares from the king's towards `square`, up to and including it, when they share
    // a line; `square` alone when they do not (a knight).
    SquareSet lineTo(int square) const {
        for (int ray = 0; ray < RAY_COUNT; ++ray) {
            if ((RAY_MASKS[ray][king] & squareBit(square)) != 0) {
                return RAY_MASKS[ray][king] & ~RAY_MASKS[ray][square];
            }
        }
        return squareBit(square);
    }

    // The squares a move of the piece on `square` (not the king) may end on.
    SquareSet allowedFor(int square) const {
        if ((pins.squares & squareBit(square)) == 0) {
            return evasion;
        }
        return evasion & pins.lineOf(square);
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

template <typename Sink>
void pawnMovesOf(const Position& state, const Setting& setting, int square, Sink& sink) {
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

template <typename Sink>
void kingMovesOf(const Setting& setting, Sink& sink) {
    const int king = setting.king;
    const SquareSet withoutKing = setting.occupied & ~squareBit(king);
    const SquareList& targets = KING_TARGETS[king];
    for (int index = 0; index < targets.count; ++index) {
        const int target = targets.squares[index];
        if ((setting.own & squareBit(target)) == 0 &&
            !attackedBy(setting.sets, withoutKing, target, setting.other)) {
            sink.one(Move(rowOf(king), columnOf(king), rowOf(target), columnOf(target), Normal));
        }
    }
}

template <typename Sink>
void enPassantMovesOf(const Position& state, const Setting& setting, Board& board, Sink& sink) {
    if (!state.enPassantValid) {
        return;
    }
    // (row, column) holds the enemy pawn that has just made its double push.
    const int row = state.enPassantRow;
    const int column = state.enPassantCol;
    const PieceCode capturer = pieceOf(setting.mover, BlackPawn);
    const int toRow = row + pawnForward(setting.mover);
    for (const int fromColumn : {column - 1, column + 1}) {
        if (onBoard(row, fromColumn) && board[squareIndex(row, fromColumn)] == capturer) {
            const Move move(row, fromColumn, toRow, column, EnPassant);
            if (!leavesKingAttacked(board, state, move, setting.king)) {
                sink.one(move);
            }
        }
    }
}

template <typename Sink>
void promotionMovesOf(const Position& state, const Setting& setting, Sink& sink) {
    const Side side = setting.mover;
    const int lastRow = promotionRow(side);
    const int row = lastRow - pawnForward(side);
    SquareSet pawns = setting.sets[pieceOf(side, BlackPawn)] & (SquareSet{0xFF} << (8 * row));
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

template <typename Sink>
void castlingMovesOf(const Position& state, const Setting& setting, Board& board, Sink& sink) {
    // Queen side before king side.
    for (const MoveType wing : {CastleQueenSide, CastleKingSide}) {
        const CastlingRule& rule = castlingRule(setting.mover, wing);
        if (!(state.*rule.right)) {
            continue;
        }
        bool allowed = true;
        for (const int column : rule.emptyColumns) {
            allowed = allowed && (column < 0 || board[squareIndex(rule.row, column)] == Empty);
        }
        // None of these squares holds a piece of the other side, so being attacked is what
        // the other side's control count says of them.
        for (const int column : rule.safeColumns) {
            allowed = allowed && !attackedBy(setting.sets, setting.occupied,
                                             squareIndex(rule.row, column), setting.other);
        }
        const Move move(rule.row, rule.kingFromColumn, rule.row, rule.kingToColumn, rule.type);
        if (allowed && !leavesKingAttacked(board, state, move, setting.king)) {
            sink.one(move);
        }
    }
}

// The legal moves in list order: the pieces' moves square by square from a8 to h1, each
// piece in its generator's order, then en passant, promotions and castling.
template <typename Sink>
void generateLegalMoves(const Position& state, Sink& sink) {
    const Setting setting(state);
    const bool onlyKing = setting.evasion == 0;
    // A sink that wants any one move takes the king's first: in check it most often has one.
    if constexpr (Sink::stopsEarly) {
        kingMovesOf(setting, sink);
        if (sink.done()) {
            return;
        }
    }
    for (SquareSet pieces = setting.own; pieces != 0; pieces &= pieces - 1) {
        const int square = std::countr_zero(pieces);
        const PieceCode kind = kindOf(state.board[square]);
        if (kind == BlackKing) {
            if constexpr (!Sink::stopsEarly) {
                kingMovesOf(setting, sink);
            }
        } else if (onlyKing) {
            continue;
        } else if (kind == BlackPawn) {
            pawnMovesOf(state, setting, square, sink);
        } else {
            const SquareSet allowed = setting.allowedFor(square) & ~setting.own;
            switch (kind) {
                case BlackKnight:
                    sink.steps(square, KNIGHT_TARGETS[square], KNIGHT_MASKS[square] & allowed);
                    break;
                case BlackBishop:
                    sink.slides(square, FIRST_BISHOP_RAY,
                                bishopReach(square, setting.occupied) & allowed);
                    break;
                case BlackRook:
                    sink.slides(square, FIRST_ROOK_RAY,
                                rookReach(square, setting.occupied) & allowed);
                    break;
                default:  // BlackQueen: diagonals first, then lines
                    sink.slides(square, FIRST_BISHOP_RAY,
                                bishopReach(square, setting.occupied) & allowed);
                    sink.slides(square, FIRST_ROOK_RAY,
                                rookReach(square, setting.occupied) & allowed);
                    break;
            }
        }
        if (Sink::stopsEarly && sink.done()) {
            return;
        }
    }
    Board board = state.board;
    enPassantMovesOf(state, setting, board, sink);
    if (!onlyKing) {
        promotionMovesOf(state, setting, sink);
    }
    castlingMovesOf(state, setting, board, sink);
}

}  // namespace

MoveList legalMovesIgnoringClock(const Position& state) {
    MoveList legal;
    ListSink sink(legal);
    generateLegalMoves(state, sink);
    return legal;
}

bool hasLegalMoveIgnoringClock(const Position& state) {
    AnySink sink;
    generateLegalMoves(state, sink);
    return sink.done();
}

namespace {

// Counting the legal moves without listing them: all the moves of a kind at once where the
// rules allow it, from one set of the squares the other side attacks. Every count equals the
// length of the list above.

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

// In the order of CASTLING_RULES.
struct CastlingSquares {
    SquareSet empty;
    SquareSet safe;
};
constexpr std::array<CastlingSquares, CASTLING_RULES.size()> castlingSquareSets() {
    std::array<CastlingSquares, CASTLING_RULES.size()> sets{};
    for (std::size_t index = 0; index < CASTLING_RULES.size(); ++index) {
        sets[index] = {castlingSquares(CASTLING_RULES[index], CASTLING_RULES[index].emptyColumns),
                       castlingSquares(CASTLING_RULES[index], CASTLING_RULES[index].safeColumns)};
    }
    return sets;
}
constexpr std::array<CastlingSquares, CASTLING_RULES.size()> CASTLING_SQUARES =
    castlingSquareSets();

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
std::uint64_t countMoves(const Position& state) {
    const PieceSets sets = pieceSets(state.board);
    const Side mover = state.sideToMove;
    const Side other = opponentOf(mover);
    const bool white = mover == White;
    const auto ownPieces = [&](PieceCode kind) { return sets[pieceOf(mover, kind)]; };
    const auto enemyPieces = [&](PieceCode kind) { return sets[pieceOf(other, kind)]; };
    const SquareSet own = sideSquares(sets, mover);
    const SquareSet enemy = sideSquares(sets, other);
    const SquareSet occupied = own | enemy;
    const SquareSet kingSquare = ownPieces(BlackKing);
    const int king = std::countr_zero(kingSquare);
    assert(king < BOARD_SQUARES && enemyPieces(BlackKing) != 0);
    const SquareSet enemyLines = lineSliders(sets, other);
    const SquareSet enemyDiagonals = diagonalSliders(sets, other);

    // The squares the other side attacks, with the king lifted off its own so that a step
    // back along a checking line shows as attacked.
    const SquareSet withoutKing = occupied ^ kingSquare;
    SquareSet attacked = pawnAttacks(enemyPieces(BlackPawn), !white) |
                         KING_MASKS[std::countr_zero(enemyPieces(BlackKing))];
    for (SquareSet pieces = enemyPieces(BlackKnight); pieces != 0; pieces &= pieces - 1) {
        attacked |= KNIGHT_MASKS[std::countr_zero(pieces)];
    }
    for (SquareSet pieces = enemyDiagonals; pieces != 0; pieces &= pieces - 1) {
        attacked |= Count::bishopReach(std::countr_zero(pieces), withoutKing);
    }
    for (SquareSet pieces = enemyLines; pieces != 0; pieces &= pieces - 1) {
        attacked |= Count::rookReach(std::countr_zero(pieces), withoutKing);
    }
    std::uint64_t count = Count::of(KING_MASKS[king] & ~own & ~attacked);

    // En passant takes two pawns off one row: it is made on the piece sets and tested.
    if (state.enPassantValid) {
        const int captured = squareIndex(state.enPassantRow, state.enPassantCol);
        const int to = squareIndex(state.enPassantRow + pawnForward(mover), state.enPassantCol);
        const SquareSet removed = squareBit(captured) | squareBit(to);
        for (const int fromColumn : {state.enPassantCol - 1, state.enPassantCol + 1}) {
            const int from = squareIndex(state.enPassantRow, fromColumn);
            if (!onBoard(state.enPassantRow, fromColumn) ||
                state.board[from] != pieceOf(mover, BlackPawn)) {
                continue;
            }
            const SquareSet after = (occupied & ~squareBit(from) & ~removed) | squareBit(to);
            const bool exposed = (stepAttackersOf(sets, king, other) & ~removed) != 0 ||
                                 (Count::rookReach(king, after) & enemyLines & ~removed) != 0 ||
                                 (Count::bishopReach(king, after) & enemyDiagonals & ~removed) != 0;
            count += exposed ? 0 : 1;
        }
    }

    // Out of check, a castling needs its squares empty and its king's path unattacked. The
    // king's goal is on that path, and the rook lands between the king's home and its goal,
    // so the castled king stands attacked only where the path is: nothing more to test.
    SquareSet evasion = ~SquareSet{0};
    if ((attacked & kingSquare) == 0) {
        for (std::size_t index = 0; index < CASTLING_RULES.size(); ++index) {
            const CastlingRule& rule = CASTLING_RULES[index];
            if (rule.side == mover && state.*rule.right &&
                (occupied & CASTLING_SQUARES[index].empty) == 0 &&
                (attacked & CASTLING_SQUARES[index].safe) == 0) {
                ++count;
            }
        }
    } else {
        const SquareSet checkers = stepAttackersOf(sets, king, other) |
                                   (Count::rookReach(king, occupied) & enemyLines) |
                                   (Count::bishopReach(king, occupied) & enemyDiagonals);
        // Two checking pieces: only the king may move.
        if ((checkers & (checkers - 1)) != 0) {
            return count;
        }
        evasion = SQUARES_BETWEEN[king][std::countr_zero(checkers)] | checkers;
    }

    const SquareSet empty = ~occupied;
    const SquareSet targets = ~own & evasion;
    // A piece alone between its king and an enemy slider on their line moves only along it.
    SquareSet pinned = 0;
    for (SquareSet snipers =
             (LINE_MASKS[king] & enemyLines) | (DIAGONAL_MASKS[king] & enemyDiagonals);
         snipers != 0; snipers &= snipers - 1) {
        const int sniper = std::countr_zero(snipers);
        const SquareSet between = SQUARES_BETWEEN[king][sniper] & occupied;
        if ((between & own) == 0 || (between & (between - 1)) != 0) {
            continue;
        }
        pinned |= between;
        const int square = std::countr_zero(between);
        const SquareSet line = targets & (SQUARES_BETWEEN[king][sniper] | squareBit(sniper));
        switch (kindOf(state.board[square])) {
            case BlackPawn:
                count += countPawnMoves<Count>(between, white, empty, enemy, line);
                break;
            case BlackBishop:
                count += Count::of(Count::bishopReach(square, occupied) & line);
                break;
            case BlackRook:
                count += Count::of(Count::rookReach(square, occupied) & line);
                break;
            case BlackQueen:
                count += Count::of(
                    (Count::bishopReach(square, occupied) | Count::rookReach(square, occupied)) &
                    line);
                break;
            default:  // a pinned knight never moves
                break;
        }
    }

    const SquareSet free = own & ~pinned;
    for (SquareSet pieces = ownPieces(BlackKnight) & free; pieces != 0; pieces &= pieces - 1) {
        count += Count::of(KNIGHT_MASKS[std::countr_zero(pieces)] & targets);
    }
    for (SquareSet pieces = diagonalSliders(sets, mover) & free; pieces != 0;
         pieces &= pieces - 1) {
        count += Count::of(Count::bishopReach(std::countr_zero(pieces), occupied) & targets);
    }
    for (SquareSet pieces = lineSliders(sets, mover) & free; pieces != 0; pieces &= pieces - 1) {
        count += Count::of(Count::rookReach(std::countr_zero(pieces), occupied) & targets);
    }
    return count + countPawnMoves<Count>(ownPieces(BlackPawn) & free, white, empty, enemy, evasion);
}

}  // namespace

template <typename Count>
std::uint64_t countLegalMovesWith(const Position& state) {
    if (state.halfMoveClock >= HALFMOVE_LIMIT) {
        return 0;
    }
    return countMoves<Count>(state);
}

template std::uint64_t countLegalMovesWith<bit_count::Portable>(const Position& state);
#if defined(KESTROW_SLIDER_TABLES)
template std::uint64_t countLegalMovesWith<bit_count::PextInstruction>(const Position& state);
#endif

namespace {

struct LegalMoveCount {
    template <typename Count>
    static std::uint64_t run(const Position& state) {
        return countLegalMovesWith<Count>(state);
    }
};

}  // namespace

std::uint64_t countLegalMoves(const Position& state) {
    return bit_count::ChosenCopy<LegalMoveCount, std::uint64_t(const Position&)>::run(state);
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
