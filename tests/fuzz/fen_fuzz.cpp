// Reads the input as the argument of "setboard": a FEN. A FEN that is refused is refused the
// same way by every reader, and setboard also refuses a piece set no game can reach; an
// accepted one must be a consistent position that writes back to itself, with the legal
// moves the rules give and consistent successors, and the colour commands must turn it
// round exactly when the side to move is not in check.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "model/fen.h"
#include "model/position_setup.h"
#include "position_checks.h"
#include "position_text.h"

using namespace kestrow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parseFen(text);
    const std::optional<GameState> setUp = positionFromFen(text);
    const GameState* position = std::get_if<GameState>(&parsed);
    if (position == nullptr) {
        const GameState start;
        fuzz::require(!setUp, "setboard accepts a FEN that parseFen refuses", start);
        fuzz::require(!std::get<FenError>(parsed).message.empty(), "a refusal without a reason",
                      start);
        return 0;
    }
    // The interface's positions are also held to a piece set that a game can reach.
    const bool reachable = fuzz::pieceSetFault(position->board).empty();
    fuzz::require(setUp.has_value() == reachable,
                  reachable ? std::string_view("setboard refuses a piece set a game can reach")
                            : std::string_view("setboard accepts more promoted pieces than pawns "
                                               "missing"),
                  *position);
    fuzz::require(!setUp || fuzz::samePosition(*setUp, *position),
                  "setboard reads another position than parseFen", *position);
    if (text != "startpos") {
        const auto read = parsePosition(text);
        fuzz::require(std::holds_alternative<GameState>(read) &&
                          fuzz::samePosition(std::get<GameState>(read), *position),
                      "parsePosition reads another position than parseFen", *position);
    }
    fuzz::checkEverything(*position);

    // "white" and "black": the same board and rights, no en passant, the clock at 0.
    for (const Side side : {White, Black}) {
        const std::optional<GameState> turned = withSideToMove(*position, side);
        const bool possible = reachable && (side == position->sideToMove || !position->playerCheck);
        fuzz::require(turned.has_value() == possible,
                      "the colour command judges the check on the other side wrongly", *position);
        if (!turned) {
            continue;
        }
        fuzz::require(turned->board == position->board && turned->sideToMove == side &&
                          turned->castleWhiteKingSide == position->castleWhiteKingSide &&
                          turned->castleWhiteQueenSide == position->castleWhiteQueenSide &&
                          turned->castleBlackKingSide == position->castleBlackKingSide &&
                          turned->castleBlackQueenSide == position->castleBlackQueenSide &&
                          !turned->enPassantValid && turned->halfMoveClock == 0,
                      "the colour command changes more than the side to move", *position);
        fuzz::checkPosition(*turned);
        fuzz::checkFenRoundTrip(*turned);
    }
    return 0;
}
