// Reads the input as lines typed in edit mode, which starts on the starting board with White
// to place. Each line changes the board as it says or, refused, changes nothing. A "." line
// leaves edit mode: the board is judged for either side to move, accepted exactly when a game
// can have it, and an accepted position must be consistent and write back to itself, with
// every right its kings and rooks at home allow. As in the command loop, editing then starts
// again on the board of the position set up, or on the one before when it was refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "front/cecp.h"
#include "model/position_setup.h"
#include "position_checks.h"

using namespace kestrow;

namespace {

constexpr std::string_view PIECE_LETTERS = "PNBRQKpnbrqk";

bool isSquare(std::string_view text) {
    return text.size() == 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8';
}

// The board of an accepted edit line must differ from the one before by what the line says.
void checkEditLine(std::string_view line, const PositionEdit& before, const PositionEdit& after,
                   bool accepted, const GameState& shown) {
    const bool emptied = std::all_of(after.board.begin(), after.board.end(),
                                     [](std::int8_t code) { return code == Empty; });
    if (line == "#") {
        fuzz::require(accepted && emptied && after.colour == before.colour,
                      "\"#\" does not clear the board alone", shown);
        return;
    }
    if (line == "c") {
        fuzz::require(
            accepted && after.board == before.board && after.colour == opponentOf(before.colour),
            "\"c\" does not change the colour alone", shown);
        return;
    }
    const bool placing =
        line.size() == 3 && isSquare(line.substr(1)) &&
        (line[0] == 'x' || line[0] == 'X' || PIECE_LETTERS.find(line[0]) != std::string_view::npos);
    if (!placing) {
        fuzz::require(!accepted && after.board == before.board && after.colour == before.colour,
                      "a line that is no edit is taken or changes the board", shown);
        return;
    }
    const int square = ('8' - line[2]) * 8 + (line[1] - 'a');
    const std::size_t letter = PIECE_LETTERS.find(line[0]);
    const PieceCode expected = letter == std::string_view::npos
                                   ? Empty
                                   : pieceOf(before.colour, static_cast<PieceCode>(letter % 6));
    PositionEdit predicted = before;
    predicted.board[square] = boardCode(expected);
    fuzz::require(accepted && after.board == predicted.board && after.colour == before.colour,
                  "a piece line does not put that piece of that colour there alone", shown);
}

// Leaving edit mode with `side` to move. The moves of the position are left to the FEN
// target, which reaches every board that edit mode can set up: checking them here made each
// input cost milliseconds.
std::optional<GameState> judge(const Board& board, Side side, const GameState& shown) {
    const std::optional<GameState> position = positionFromBoard(board, side);
    std::string_view fault = fuzz::boardFault(board, side);
    if (fault.empty()) {
        fault = fuzz::pieceSetFault(board);
    }
    fuzz::require(position.has_value() == fault.empty(),
                  fault.empty() ? std::string_view("a board a game can have is refused") : fault,
                  shown);
    if (!position) {
        return position;
    }
    const auto home = [&](int king, int rook, PieceCode kingCode, PieceCode rookCode) {
        return board[king] == kingCode && board[rook] == rookCode;
    };
    fuzz::require(
        position->board == board && position->sideToMove == side &&
            position->castleWhiteKingSide == home(60, 63, WhiteKing, WhiteRook) &&
            position->castleWhiteQueenSide == home(60, 56, WhiteKing, WhiteRook) &&
            position->castleBlackKingSide == home(4, 7, BlackKing, BlackRook) &&
            position->castleBlackQueenSide == home(4, 0, BlackKing, BlackRook) &&
            !position->enPassantValid && position->halfMoveClock == 0,
        "the position set up is not the board edited, with every right at home and no clock",
        *position);
    fuzz::checkPosition(*position);
    fuzz::checkFenRoundTrip(*position);
    return position;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    GameState current;
    PositionEdit edit{current.board, White};
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (line == ".") {
            const std::optional<GameState> asWhite = judge(edit.board, White, current);
            const std::optional<GameState> asBlack = judge(edit.board, Black, current);
            const std::optional<GameState>& chosen =
                current.sideToMove == White ? asWhite : asBlack;
            if (chosen) {
                current = *chosen;
            }
            edit = PositionEdit{current.board, White};
            continue;
        }
        const PositionEdit before = edit;
        const bool accepted = editBoard(edit, line);
        checkEditLine(line, before, edit, accepted, current);
    }
    return 0;
}
