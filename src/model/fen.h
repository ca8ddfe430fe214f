// Reading and writing positions in Forsyth-Edwards Notation.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "model/game_state.h"

namespace kestrow {

struct FenError {
    std::string message;
};

// A complete position, derived fields included, or the reason the text is refused: it is
// malformed, a side has no king or more than one, or the side not to move is in check.
// A castling right whose king or rook is not at home is dropped. The en-passant target
// square becomes the square of the pawn that has just made its double push.
// The last two fields (halfmove clock, move number) may be left out.
std::variant<GameState, FenError> parseFen(std::string_view fen);

// The position as a FEN that parseFen reads back to the same position: placement, side to
// move, the castling flags as they stand, the en-passant target, the halfmove clock, and 1
// for the move number, which a position does not keep.
std::string formatFen(const GameState& position);

}  // namespace kestrow
