/*
 * Checks text for the keyword before reading it as FEN.
 */
#include "position_text.h"

namespace kestrow {

std::variant<GameState, FenError> parsePosition(std::string_view text) {
    if (text == "startpos") {
        return GameState();
    }
    // Even "Startpos" lands here: the match is exact.
    return parseFen(text);
}

}  // namespace kestrow
