#include "model/position_setup.h"

#include <algorithm>
#include <array>
#include <variant>

#include "model/castling.h"
#include "model/fen.h"

namespace kestrow {
namespace {

// A position put together from parts is written out and read back, so that it meets exactly
// the checks and gets the derived fields of every other position.
std::optional<GameState> checkedPosition(const GameState& parts) {
    return positionFromFen(formatFen(parts));
}

}  // namespace

std::optional<GameState> positionFromBoard(const Board& board, Side sideToMove) {
    GameState parts;
    parts.board = board;
    parts.sideToMove = sideToMove;
    // Every right to start with: the reader keeps only those whose king and rook are at home.
    for (const CastlingRule& rule : CASTLING_RULES) {
        parts.*rule.right = true;
    }
    return checkedPosition(parts);
}

std::optional<GameState> withSideToMove(const GameState& position, Side sideToMove) {
    GameState parts = position;
    parts.sideToMove = sideToMove;
    parts.enPassantValid = false;
    parts.halfMoveClock = 0;
    return checkedPosition(parts);
}

bool isReachablePieceSet(const Board& board) {
    // Per side, the count of each kind, indexed by kind (pawn to king).
    std::array<std::array<int, 6>, 2> counts{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        const PieceCode piece = board[square];
        if (piece == Empty) {
            continue;
        }
        ++counts[pieceSide(piece)][kindOf(piece)];
        if (kindOf(piece) == BlackPawn && (rowOf(square) == 0 || rowOf(square) == 7)) {
            return false;
        }
    }
    for (const auto& count : counts) {
        int pieces = 0;
        for (const int kind : count) {
            pieces += kind;
        }
        const int pawns = count[BlackPawn];
        const auto beyond = [](int present, int atStart) { return std::max(0, present - atStart); };
        const int promoted = beyond(count[BlackQueen], 1) + beyond(count[BlackRook], 2) +
                             beyond(count[BlackBishop], 2) + beyond(count[BlackKnight], 2);
        if (pieces > 16 || pawns > 8 || promoted > 8 - pawns) {
            return false;
        }
    }
    return true;
}

std::optional<GameState> positionFromFen(std::string_view fen) {
    auto parsed = parseFen(fen);
    const GameState* position = std::get_if<GameState>(&parsed);
    if (position == nullptr || !isReachablePieceSet(position->board)) {
        return std::nullopt;
    }
    return *position;
}

}  // namespace kestrow
