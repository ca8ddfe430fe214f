// Coordinate move text: "e2e4", "e7e8q". Read in either case for the promotion letter,
// written with an upper-case one.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "model/game_state.h"
#include "model/move.h"

namespace kestrow {

// The text is not a move at all.
class MoveParseError : public std::exception {};
// The text is well formed but names no legal move of the position.
class IllegalMove : public std::exception {};

// True when the text has the form of a move, legal or not: parseUserMove throws no
// MoveParseError for it.
bool isMoveText(std::string_view text);

// The legal move that the text names in `position`. Four characters take the first legal
// move with those squares, its kind (castling, double push, en passant, promotion to a
// rook) included; five characters name a promotion. Throws MoveParseError or IllegalMove.
Move parseUserMove(std::string_view text, const GameState& position);

// Four characters, or five for a promotion.
std::string formatMove(const Move& move);
// The same with a lower-case promotion letter, as UCI writes moves: "e7e8q".
std::string formatUciMove(const Move& move);
// Whether `text` is formatUciMove of `move`, found without building the text.
bool isUciTextOf(std::string_view text, const Move& move);

}  // namespace kestrow
