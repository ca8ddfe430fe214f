#include "front/cecp.h"

#include <algorithm>
#include <array>
#include <new>
#include <ostream>

#include "front/move_text.h"
#include "front/protocol_output.h"
#include "kestrow_version.h"
#include "model/position_setup.h"
#include "search/position_map.h"

namespace kestrow {
namespace {

// The feature block, an empty line before and after, written as it stands: an interface
// that has read "feature done=0" waits for all of it. An engine started with --thinking also
// offers analysis and its name.
constexpr std::string_view FEATURES_AFTER_ANALYZE =
    "feature colors=0\n"
    "feature draw=0\n"
    "feature name=0\n"
    "feature pause=0\n"
    "feature ping=1\n"
    "feature reuse=0\n"
    "feature playother=1\n"
    "feature sigint=0\n"
    "feature sigterm=0\n"
    "feature time=0\n"
    "feature usermove=1\n"
    "feature variants=\"normal\"\n";

constexpr std::string_view ILLEGAL_POSITION = "tellusererror Illegal position\n";

// The protocol's mate scores: 100000 and the moves to mate, negative when mated.
constexpr long MATE_SCORE = 100'000;

struct Session {
    Game& game;
    CecpState& state;
    std::ostream& out;
    std::string_view line;
    std::string_view word;
    std::string_view argument;
    // Set once the command has asked for the engine's move: memory running out before the
    // move is played is then the engine's resignation.
    bool engineMoveAsked = false;
};

enum class Next { Continue, Quit };

// After memory ran out: the table goes, the game stays as it stands, and the user is told.
// When the command asked for the engine's move and the engine is still to move, it cannot
// find one, now or on a second try: it gives the game up, and plays again from the next new
// game. Takes no memory.
void recoverFromExhaustedMemory(Session& session) {
    Game& game = session.game;
    CecpState& state = session.state;
    game.dropTable();
    writeMessage(session.out, OUT_OF_MEMORY_LINE);
    if (session.engineMoveAsked && game.started() && !state.forceMode && !state.analyzing &&
        game.position().sideToMove == state.engineSide) {
        writeMessage(session.out, "resign\n");
        state.forceMode = true;
    }
}

// The thinking line of a report in storage of its own: a search that has finished is
// reported without taking memory.
using ThinkingText = TextBuffer<128>;

ThinkingText thinkingText(const SearchReport& report) {
    const SearchLine& line = report.lines.front();
    long score = centipawns(line);
    if (const std::optional<int> mate = mateDistance(line)) {
        score = *mate > 0 ? MATE_SCORE + *mate : -(MATE_SCORE - *mate);
    }
    ThinkingText text;
    text.number(report.depth) << " ";
    text.number(score) << " ";
    text.number(report.elapsed.count() / 10) << " ";
    text.number(static_cast<long long>(report.nodes));
    for (const Move& move : line.pv) {
        text << " " << formatMove(move);
    }
    text << "\n";
    return text;
}

// Writes the result line when the side to move has no legal move: a win for the other side
// after checkmate, a draw after stalemate or at the halfmove limit.
void reportGameEnd(Session& session) {
    switch (session.game.outcome()) {
        case Outcome::Playing:
            return;
        case Outcome::Checkmated:
            writeMessage(session.out, session.game.position().sideToMove == Black
                                          ? "1-0 (White wins)\n"
                                          : "0-1 (Black wins)\n");
            return;
        case Outcome::FiftyMoveRule:
        case Outcome::Stalemate:
            writeMessage(session.out, "1/2-1/2 (Draw game)\n");
            return;
    }
}

// Searches the current position at the set depth, writes the thinking line when it is asked
// for, then "move ..." for the first of the moves whose position is worst for the opponent,
// and plays it. Writes nothing when the side to move has no legal move; resigns when the
// search does not fit in memory.
void engineTurn(Session& session) {
    Game& game = session.game;
    const SearchResult result = game.search(session.state.searchDepth, 1, {}, Shortfall::GiveUp);
    if (result.memoryRanOut) {
        recoverFromExhaustedMemory(session);
        return;
    }
    if (!result.move) {
        return;
    }
    const Move best = *result.move;
    if (session.state.thinkingAllowed && session.state.post) {
        writeMessage(session.out, thinkingText(*result.report).view());
    }
    // Written before it is played, which frees what the game left behind.
    writeMessage(session.out, {"move ", formatMove(best), "\n"});
    game.play(best);
}

// A new game from the starting position, the engine playing Black and waiting.
void newGame(Session& session) {
    session.state.forceMode = false;
    session.state.engineSide = Black;
    session.state.positionEdit.reset();
    session.game.start(GameState());
}

// The first game, begun by a move or "go" before any "new": as a new game, but force mode
// stays as the interface set it.
void startFirstGame(Session& session) {
    session.state.engineSide = Black;
    session.state.positionEdit.reset();
    session.game.start(GameState());
}

Next protover(Session& session) {
    const bool thinking = session.state.thinkingAllowed;
    writeMessage(session.out,
                 {"\nfeature analyze=", thinking ? "1" : "0", "\n", FEATURES_AFTER_ANALYZE,
                  thinking ? "feature myname=\"Kestrow " : "", thinking ? KESTROW_VERSION : "",
                  thinking ? "\"\n" : "", "feature done=1\n\n"});
    return Next::Continue;
}

Next newCommand(Session& session) {
    newGame(session);
    // A new game is played at the full depth again, as the protocol has "new" do.
    session.state.searchDepth = SEARCH_DEPTH;
    return Next::Continue;
}

Next xboard(Session& session) {
    session.state.xboardMode = true;
    writeMessage(session.out, "feature done=0\n\n");
    return Next::Continue;
}

Next force(Session& session) {
    session.state.forceMode = true;
    return Next::Continue;
}

Next go(Session& session) {
    session.engineMoveAsked = true;
    if (!session.game.started()) {
        startFirstGame(session);
    }
    session.state.engineSide = session.game.position().sideToMove;
    session.state.forceMode = false;
    engineTurn(session);
    return Next::Continue;
}

Next playother(Session& session) {
    session.state.forceMode = false;
    session.state.engineSide = opponentOf(session.game.position().sideToMove);
    return Next::Continue;
}

void notLegalNow(Session& session, std::string_view what) {
    writeMessage(session.out, {"Error (command not legal now): ", what, "\n"});
}

// Plays the user's move `text`, then the engine's reply when it is the engine's turn.
Next playUserMove(Session& session, std::string_view text) {
    Game& game = session.game;
    // A move is a position changed: in edit mode the board being edited is the interface's.
    if (session.state.positionEdit) {
        notLegalNow(session, session.line);
        return Next::Continue;
    }
    session.engineMoveAsked = true;
    try {
        const Move move = parseUserMove(text, game.position());
        // A move before any game starts one, as the first "go" does.
        if (!game.started()) {
            startFirstGame(session);
        }
        game.play(move);
        reportGameEnd(session);
        if (!session.state.forceMode && !session.state.analyzing &&
            game.position().sideToMove == session.state.engineSide) {
            engineTurn(session);
            // Kept on purpose: docs/architecture.md, What is fixed.
            reportGameEnd(session);
        }
    } catch (const IllegalMove&) {
        writeMessage(session.out, {"Illegal move: ", text, "\n"});
    } catch (const MoveParseError&) {
        writeMessage(session.out, {"Error (unrecognized move): ", session.word, " ", text, "\n"});
    }
    return Next::Continue;
}

Next usermove(Session& session) {
    return playUserMove(session, session.argument);
}

// One halfmove back; the interface has put the engine in force mode first.
Next undo(Session& session) {
    if (!session.game.takeBack(1)) {
        notLegalNow(session, session.word);
    }
    return Next::Continue;
}

// The user's last move and the engine's reply back; the engine keeps its side.
Next remove(Session& session) {
    if (!session.game.takeBack(2)) {
        notLegalNow(session, session.word);
    }
    return Next::Continue;
}

// The board as it stands, to be changed line by line until ".".
Next edit(Session& session) {
    session.state.positionEdit = PositionEdit{session.game.position().board, White};
    return Next::Continue;
}

// A position that no game can have is refused where the user sees it, and the game that was
// there goes on.
void setUpPosition(Session& session, const std::optional<GameState>& position) {
    if (!position) {
        writeMessage(session.out, ILLEGAL_POSITION);
        return;
    }
    session.game.start(*position);
}

// Leaves edit mode. The side to move stays; the engine moves on the next "go" or user move.
Next leaveEdit(Session& session) {
    const PositionEdit edited = *session.state.positionEdit;
    session.state.positionEdit.reset();
    const Side sideToMove = session.game.position().sideToMove;
    setUpPosition(session, session.game.withRoom(
                               [&] { return positionFromBoard(edited.board, sideToMove); }));
    return Next::Continue;
}

Next setboard(Session& session) {
    const std::optional<GameState> position =
        session.game.withRoom([&] { return positionFromFen(session.argument); });
    if (!position && !session.argument.empty()) {
        // The refusal names the FEN: PyChess, which sets an empty board to stop its analysis,
        // shows no error for that one then.
        writeMessage(session.out, {"tellusererror Illegal position: ", session.argument, "\n"});
        return Next::Continue;
    }
    setUpPosition(session, position);
    return Next::Continue;
}

// The obsolete colour commands: the side named is to move on the same board, and the engine
// plays the other. XBoard still sends "black" before "edit" when it cannot give Black the
// move with a2a3.
void setSideToMove(Session& session, Side side) {
    Game& game = session.game;
    if (game.position().sideToMove == side) {
        session.state.engineSide = opponentOf(side);
        return;
    }
    const std::optional<GameState> position =
        game.withRoom([&] { return withSideToMove(game.position(), side); });
    if (!position) {
        writeMessage(session.out, ILLEGAL_POSITION);
        return;
    }
    session.state.engineSide = opponentOf(side);
    game.start(*position);
}

Next white(Session& session) {
    setSideToMove(session, White);
    return Next::Continue;
}

Next black(Session& session) {
    setSideToMove(session, Black);
    return Next::Continue;
}

void unknownCommand(Session& session) {
    writeMessage(session.out,
                 {"Error (unknown command): ", session.word, " ", session.argument, "\n"});
}

// A search of the position for the user, not for a move of the engine's (a hint, an
// analysis): none when the side to move has no move, or, told, when memory runs out.
std::optional<SearchReport> searchForTheUser(Session& session) {
    const SearchResult result =
        session.game.search(session.state.searchDepth, 1, {}, Shortfall::GiveUp);
    if (result.memoryRanOut) {
        recoverFromExhaustedMemory(session);
    }
    return result.report;
}

// Analysis: the thinking line of the position, written now and after every change to it until
// "exit"; the engine makes no move meanwhile. Offered only by an engine started with
// --thinking, whose feature block says so.
void writeAnalysis(Session& session) {
    if (const std::optional<SearchReport> report = searchForTheUser(session)) {
        writeMessage(session.out, thinkingText(*report).view());
    }
}

Next analyze(Session& session) {
    if (!session.state.thinkingAllowed) {
        unknownCommand(session);
        return Next::Continue;
    }
    session.state.analyzing = true;
    session.state.forceMode = true;
    writeAnalysis(session);
    return Next::Continue;
}

Next exit(Session& session) {
    if (!session.state.thinkingAllowed) {
        unknownCommand(session);
        return Next::Continue;
    }
    session.state.analyzing = false;
    return Next::Continue;
}

// The move the engine would play here, from the same search.
Next hint(Session& session) {
    if (const std::optional<SearchReport> report = searchForTheUser(session)) {
        writeMessage(session.out, {"Hint: ", formatMove(report->lines.front().pv.front()), "\n"});
    }
    return Next::Continue;
}

// A search depth of at least one ply, capped at the engine's own.
Next sd(Session& session) {
    const std::string_view text = session.argument;
    const bool digits =
        !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || text.find_first_not_of('0') == std::string_view::npos) {
        writeMessage(session.out, {"Error (bad depth): sd ", text, "\n"});
        return Next::Continue;
    }
    // More digits than the engine's depth has are more plies than it searches.
    const std::string_view significant = text.substr(text.find_first_not_of('0'));
    int depth = SEARCH_DEPTH;
    if (significant.size() == 1) {
        depth = std::min(significant[0] - '0', SEARCH_DEPTH);
    }
    session.state.searchDepth = depth;
    return Next::Continue;
}

// The thinking line is written only by an engine started with --thinking.
Next post(Session& session) {
    session.state.post = session.state.thinkingAllowed;
    return Next::Continue;
}

Next nopost(Session& session) {
    session.state.post = false;
    return Next::Continue;
}

Next ping(Session& session) {
    writeMessage(session.out, {"pong ", session.argument, "\n"});
    return Next::Continue;
}

Next quit(Session&) {
    return Next::Quit;
}

Next ignore(Session&) {
    return Next::Continue;
}

Next help(Session& session);

struct Command {
    std::string_view word;
    Next (*handle)(Session&);
};

// Compared in this order, by exact, case-sensitive equality.
constexpr auto COMMANDS = std::to_array<Command>({
    {"protover", protover},
    {"new", newCommand},
    {"xboard", xboard},
    {"force", force},
    {"go", go},
    {"playother", playother},
    {"usermove", usermove},
    {"ping", ping},
    {"quit", quit},
    {"accepted", ignore},
    {"variant", ignore},
    {"random", ignore},
    {"result", ignore},
    {"post", post},
    {"easy", ignore},
    {"hard", ignore},
    {"?", ignore},
    {"level", ignore},
    {"computer", ignore},
    {"undo", undo},
    {"remove", remove},
    {"edit", edit},
    {"setboard", setboard},
    {"hint", hint},
    {"rejected", ignore},
    {"white", white},
    {"black", black},
    {"sd", sd},
    {"nopost", nopost},
    // Sent by interfaces whatever the feature block says: clocks, hardware, the opponent's
    // name and rating, server play, draw offers (declined by silence), book queries.
    {"st", ignore},
    {"time", ignore},
    {"otim", ignore},
    {"memory", ignore},
    {"cores", ignore},
    {"name", ignore},
    {"rating", ignore},
    {"ics", ignore},
    {"draw", ignore},
    {"bk", ignore},
    // Scid's word for pondering, which the engine never does.
    {"ponder", ignore},
    {"analyze", analyze},
    {"exit", exit},
    {"help", help},
});

// A letter and a digit twice, and perhaps a letter: what a move looks like, on the board or
// not.
bool isMoveShaped(std::string_view word) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (word.size() == 4 || (word.size() == 5 && letter(word[4]))) && letter(word[0]) &&
           digit(word[1]) && letter(word[2]) && digit(word[3]);
}

// The command words, for a person at the prompt; the manual page says what each does.
Next help(Session& session) {
    TextBuffer<1024> text;
    text << "Commands:";
    for (const Command& command : COMMANDS) {
        text << " " << command.word;
    }
    text << "\nMoves are typed as e2e4 or e7e8q; man kestrow tells more.\n";
    writeMessage(session.out, text.view());
    return Next::Continue;
}

Next dispatch(Session& session) {
    const std::string_view line = session.line;
    if (session.state.positionEdit) {
        if (line == ".") {
            return leaveEdit(session);
        }
        if (editBoard(*session.state.positionEdit, line)) {
            return Next::Continue;
        }
    }
    for (const Command& command : COMMANDS) {
        if (command.word == session.word) {
            return command.handle(session);
        }
    }
    // A status update, asked for during analysis: the thinking line stands as written.
    if (session.state.analyzing && line == ".") {
        return Next::Continue;
    }
    // PyChess sends the pieces in hand after captures ("P_8"), which standard chess has none of.
    if (session.state.positionEdit && isHoldingsLine(line)) {
        return Next::Continue;
    }
    // A bare move, as interfaces send the move that hands Black the turn before "edit".
    if (session.argument.empty() && isMoveText(session.word)) {
        return playUserMove(session, session.word);
    }
    // Text shaped like a move, off the board ("e9e4"), is a move that is not legal.
    if (session.argument.empty() && isMoveShaped(session.word)) {
        writeMessage(session.out, {"Illegal move: ", session.word, "\n"});
        return Next::Continue;
    }
    unknownCommand(session);
    return Next::Continue;
}

}  // namespace

bool editBoard(PositionEdit& edit, std::string_view line) {
    if (line == "#") {
        edit.board.fill(Empty);
        return true;
    }
    if (line == "c") {
        edit.colour = opponentOf(edit.colour);
        return true;
    }
    if (line.size() != 3) {
        return false;
    }
    const std::optional<int> square = parseSquare(line.substr(1));
    if (!square) {
        return false;
    }
    // The letter names the kind in either case; the colour is the one being placed.
    if (line[0] == 'x' || line[0] == 'X') {
        edit.board[*square] = Empty;
        return true;
    }
    const PieceCode kind = kindFromLetter(line[0]);
    if (kind == Empty) {
        return false;
    }
    edit.board[*square] = boardCode(pieceOf(edit.colour, kind));
    return true;
}

bool isHoldingsLine(std::string_view line) {
    return line.size() == 3 && kindFromLetter(line[0]) != Empty && !parseSquare(line.substr(1));
}

bool handleCecpCommand(std::string_view line, Game& game, CecpState& state, std::ostream& out) {
    // Only the split at the first blank: tabs and carriage returns stay in the text.
    const std::size_t blank = line.find(' ');
    Session session{game,
                    state,
                    out,
                    line,
                    line.substr(0, blank),
                    blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1)};
    try {
        const GameState before = game.position();
        const std::size_t movesBefore = game.moves().size();
        const bool analyzing = state.analyzing;
        const Next next = dispatch(session);
        // During analysis every change of the position gets its thinking line.
        if (analyzing && state.analyzing &&
            (!samePosition(before, game.position()) || game.moves().size() != movesBefore)) {
            writeAnalysis(session);
        }
        return next == Next::Continue;
    } catch (const std::bad_alloc&) {
        recoverFromExhaustedMemory(session);
        return true;
    }
}

bool handleCecpLine(FirstLine line, Game& game, CecpState& state, std::ostream& out) {
    // The line comes in the pieces the reader would have read it in.
    const std::size_t bytes = line.text.size() + (line.newline ? 1 : 0);
    for (std::size_t at = 0; at < bytes; at += MAX_LINE_LENGTH) {
        if (at > 0 && !state.xboardMode) {
            writeMessage(out, "> ");
        }
        const std::string_view piece =
            line.text.substr(std::min(at, line.text.size()), MAX_LINE_LENGTH);
        if (!handleCecpCommand(piece, game, state, out)) {
            return false;
        }
    }
    return true;
}

int runCecp(LineReader& input, std::ostream& out, Game& game, CecpState& state,
            std::optional<FirstLine> first) {
    if (first && !handleCecpLine(*first, game, state, out)) {
        return 0;
    }
    while (true) {
        // Kept on purpose: docs/architecture.md, What is fixed.
        if (!state.xboardMode) {
            writeMessage(out, "> ");
        }
        const LineReader::Read read = input.read(MAX_LINE_LENGTH);
        if (read == LineReader::Read::End) {
            return 0;
        }
        if (read == LineReader::Read::Line && !handleCecpCommand(input.line(), game, state, out)) {
            return 0;
        }
    }
}

}  // namespace kestrow
