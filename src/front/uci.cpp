#include "front/uci.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/move_text.h"
#include "front/protocol_output.h"
#include "kestrow_version.h"
#include "model/make_move.h"
#include "model/position_setup.h"
#include "movegen/legal_moves.h"
#include "search/position_map.h"
#include "search/search.h"

namespace kestrow {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::size_t MAX_MULTI_PV = 256;

// The rating of each level, depth 1 first: the maximum-likelihood fit of about 2,000 games
// against Stockfish 15.1 at its weakest settings, Fairy-Max and GNU Chess at low depths, on
// Stockfish's UCI_Elo scale, extrapolated below its floor of 1350.
constexpr auto LEVEL_RATINGS = std::to_array<int>({600, 845, 955});
static_assert(SEARCH_DEPTH <= static_cast<int>(LEVEL_RATINGS.size()));
constexpr int LOWEST_RATING = LEVEL_RATINGS.front();
constexpr int HIGHEST_RATING = LEVEL_RATINGS[SEARCH_DEPTH - 1];

// The deepest level whose rating does not exceed `rating` (at least one ply).
int levelForRating(int rating) {
    int level = 1;
    while (level < SEARCH_DEPTH && LEVEL_RATINGS[level] <= rating) {
        ++level;
    }
    return level;
}
// Room taken at the start for a line's words, more than a position of the longest game has,
// and for a message: the info lines of every legal move's line, in one write.
constexpr std::size_t WORD_ROOM = MAX_GAME_HALFMOVES + 64;
constexpr std::size_t MESSAGE_ROOM = 64 * 1024;

constexpr std::string_view SHALLOWER_SEARCH =
    "info string out of memory: the move is from a shallower search\n";
constexpr std::string_view NO_SEARCH =
    "info string out of memory: the move is the first legal one\n";
constexpr std::string_view NO_POSITION =
    "info string out of memory: the position cannot be set up, and Kestrow stops\n";

struct Session {
    Game& game;
    UciState& state;
    std::ostream& out;
    MessageBuffer message;
};

enum class Next { Continue, Quit, Fail };

// "info string " and the words, joined by blanks: one message, taking no memory.
void tell(Session& session, std::initializer_list<std::string_view> parts, Words words = {}) {
    MessageBuffer& message = session.message;
    message << "info string ";
    for (const std::string_view part : parts) {
        message << part;
    }
    for (std::size_t index = 0; index < words.size(); ++index) {
        message << (index == 0 ? "" : " ") << words[index];
    }
    message << "\n";
    message.flush();
}

void releaseHeldBestMove(Session& session) {
    if (session.state.heldBestMove) {
        const BestMoveLine line = *session.state.heldBestMove;
        session.state.heldBestMove.reset();
        writeMessage(session.out, line.view());
    }
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char letter) {
        return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// The words, joined by single blanks, equal `text` regardless of case.
bool wordsAre(Words words, std::string_view text) {
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (index > 0) {
            if (text.empty() || text.front() != ' ') {
                return false;
            }
            text.remove_prefix(1);
        }
        const std::string_view word = words[index];
        if (text.size() < word.size() || !equalIgnoringCase(word, text.substr(0, word.size()))) {
            return false;
        }
        text.remove_prefix(word.size());
    }
    return text.empty();
}

// A whole number, or none. One past the range of a long long is none too, or, when
// `saturating`, the largest there is (the smallest, with a minus sign): more than any limit.
std::optional<long long> parseNumber(std::string_view text, bool saturating) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range && saturating) {
        return text.front() == '-' ? std::numeric_limits<long long>::min()
                                   : std::numeric_limits<long long>::max();
    }
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// The move a UCI move text names, read by the engine's own move text: promotions need their
// letter, in lower case. The fault in words when it names none.
struct ReadMove {
    std::optional<Move> move;
    std::string_view fault;
};

ReadMove readMove(std::string_view text, const GameState& position) {
    const bool upperCaseLetter = text.size() == 5 && text[4] >= 'A' && text[4] <= 'Z';
    if (!isMoveText(text) || upperCaseLetter) {
        return {std::nullopt, "malformed move: "};
    }
    try {
        const Move move = parseUserMove(text, position);
        if (isPromotion(move.type) && text.size() == 4) {
            return {std::nullopt, "promotion letter missing: "};
        }
        return {move, {}};
    } catch (const IllegalMove&) {
        return {std::nullopt, "illegal move: "};
    }
}

void startIfNeeded(Game& game) {
    // Before any "position" the game is the one from the starting position.
    if (!game.started()) {
        game.start(game.position());
    }
}

// ---------------------------------------------------------------------------------------
// Output of a search.

void writeScore(MessageBuffer& message, const SearchLine& line) {
    if (const std::optional<int> mate = mateDistance(line)) {
        message << "mate ";
        message.number(*mate);
    } else {
        message << "cp ";
        message.number(centipawns(line));
    }
}

void writeInfoLines(MessageBuffer& message, const SearchReport& report) {
    const long long time = report.elapsed.count();
    const std::uint64_t nps =
        report.nodes * 1000 / static_cast<std::uint64_t>(std::max<long long>(time, 1));
    for (std::size_t index = 0; index < report.lines.size(); ++index) {
        const SearchLine& line = report.lines[index];
        message << "info depth ";
        message.number(report.depth);
        message << " multipv ";
        message.number(static_cast<long long>(index) + 1);
        message << " score ";
        writeScore(message, line);
        message << " nodes ";
        message.number(static_cast<long long>(report.nodes));
        message << " nps ";
        message.number(static_cast<long long>(nps));
        message << " time ";
        message.number(time);
        message << " pv";
        for (const Move& move : line.pv) {
            message << " " << formatUciMove(move);
        }
        message << "\n";
    }
}

// What is said when the side to move has no move: mated, or a draw (stalemate or the
// fifty-move rule).
void writeNoMove(Session& session) {
    const Outcome outcome = session.game.outcome();
    if (outcome == Outcome::Checkmated) {
        writeMessage(session.out, "info depth 0 score mate 0\n");
    } else {
        writeMessage(session.out, "info depth 0 score cp 0\n");
        if (outcome == Outcome::FiftyMoveRule) {
            tell(session, {"draw by the fifty-move rule"});
        }
    }
}

// ---------------------------------------------------------------------------------------
// Commands.

Next uci(Session& session, Words) {
    MessageBuffer& message = session.message;
    message << "\nid name Kestrow " << KESTROW_VERSION
            << "\nid author the Kestrow developers\n"
               "option name MultiPV type spin default 1 min 1 max ";
    message.number(static_cast<long long>(MAX_MULTI_PV));
    message << "\noption name Depth type spin default ";
    message.number(SEARCH_DEPTH);
    message << " min 1 max ";
    message.number(SEARCH_DEPTH);
    message << "\noption name UCI_LimitStrength type check default false"
               "\noption name UCI_Elo type spin default ";
    message.number(HIGHEST_RATING);
    message << " min ";
    message.number(LOWEST_RATING);
    message << " max ";
    message.number(HIGHEST_RATING);
    message << "\nuciok\n";
    message.flush();
    return Next::Continue;
}

Next isready(Session& session, Words) {
    writeMessage(session.out, "readyok\n");
    return Next::Continue;
}

Next ignore(Session&, Words) {
    return Next::Continue;
}

Next ucinewgame(Session& session, Words) {
    session.game.start(GameState());
    return Next::Continue;
}

// "setoption name <name> value <value>"; the name may have blanks in it.
Next setoption(Session& session, Words words) {
    const auto value = std::find(words.begin(), words.end(), "value");
    if (words.empty() || words.front() != "name") {
        tell(session, {"setoption needs a name: "}, words);
        return Next::Continue;
    }
    const Words name(words.begin() + 1, value);
    // Out of range, and not a number at all, read as 0.
    const long long setting = value != words.end() && value + 2 == words.end()
                                  ? parseNumber(*(value + 1), false).value_or(0)
                                  : 0;
    if (wordsAre(name, "MultiPV")) {
        if (setting < 1 || setting > static_cast<long long>(MAX_MULTI_PV)) {
            tell(session, {"MultiPV runs from 1 to ", NumberText(MAX_MULTI_PV), ": "}, words);
            return Next::Continue;
        }
        session.state.multiPv = static_cast<std::size_t>(setting);
    } else if (wordsAre(name, "Depth")) {
        if (setting < 1 || setting > SEARCH_DEPTH) {
            tell(session, {"Depth runs from 1 to ", NumberText(SEARCH_DEPTH), ": "}, words);
            return Next::Continue;
        }
        session.state.searchDepth = static_cast<int>(setting);
    } else if (wordsAre(name, "UCI_LimitStrength")) {
        const Words flag(value == words.end() ? value : value + 1, words.end());
        if (!wordsAre(flag, "true") && !wordsAre(flag, "false")) {
            tell(session, {"UCI_LimitStrength is true or false: "}, words);
            return Next::Continue;
        }
        session.state.limitStrength = wordsAre(flag, "true");
    } else if (wordsAre(name, "UCI_Elo")) {
        if (setting < LOWEST_RATING || setting > HIGHEST_RATING) {
            tell(session,
                 {"UCI_Elo runs from ", NumberText(LOWEST_RATING), " to ",
                  NumberText(HIGHEST_RATING), ": "},
                 words);
            return Next::Continue;
        }
        session.state.elo = static_cast<int>(setting);
    } else {
        tell(session, {"unknown option: "}, name);
    }
    return Next::Continue;
}

// Reads the moves of `words` into session.state.moves, each in the position the one before it
// leaves, from `from` on, and returns the position after the last. None, with the fault told,
// at the first word that names no legal move.
std::optional<GameState> readMoves(Session& session, const GameState& from, Words words) {
    session.state.moves.clear();
    GameState reached = from;
    for (const std::string_view word : words) {
        const ReadMove move = readMove(word, reached);
        if (!move.move) {
            tell(session, {move.fault, word});
            return std::nullopt;
        }
        if (session.state.moves.size() == session.state.moves.capacity()) {
            // Longer than any game: the halfmove limit ends a game long before.
            tell(session, {"illegal move: ", word});
            return std::nullopt;
        }
        session.state.moves.push_back(*move.move);
        reached = makeMove(reached, *move.move);
    }
    return reached;
}

// How many of the interface's words are the moves the game has played so far, when the game
// began at `start` and the words go on from all of them. A word that is the text of the move
// played is that move where it was played, so none of them needs reading again.
std::optional<std::size_t> wordsPlayedAlready(const Game& game, const GameState& start,
                                              Words words) {
    const std::vector<Move>& played = game.moves();
    if (!game.started() || !samePosition(game.startPosition(), start) ||
        played.size() > words.size()) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < played.size(); ++index) {
        if (!isUciTextOf(words[index], played[index])) {
            return std::nullopt;
        }
    }
    return played.size();
}

// A FEN's words joined by single blanks, as the reader takes it, in storage of its own; cut
// when it is longer than any FEN.
TextBuffer<256> joinedFen(Words words) {
    TextBuffer<256> fen;
    for (std::size_t index = 0; index < words.size(); ++index) {
        fen << (index > 0 ? " " : "") << words[index];
    }
    return fen;
}

// "position startpos|fen <fields> [moves <move>...]": all or nothing.
Next position(Session& session, Words words) {
    Game& game = session.game;
    const auto movesWord = std::find(words.begin(), words.end(), "moves");
    std::optional<GameState> start;
    // "startpos" is followed by the moves or by nothing.
    if (!words.empty() && words.front() == "startpos" && movesWord - words.begin() <= 1) {
        start = GameState();
    } else if (!words.empty() && words.front() == "fen") {
        const Words fenWords(words.begin() + 1, movesWord);
        const TextBuffer<256> fen = joinedFen(fenWords);
        if (!fen.cut()) {
            start = positionFromFen(fen.view());
        }
        if (!start) {
            tell(session, {"illegal position: "}, fenWords);
            return Next::Continue;
        }
    } else {
        tell(session, {"position needs startpos or fen: "}, words);
        return Next::Continue;
    }
    const Words moveWords(movesWord == words.end() ? movesWord : movesWord + 1, words.end());

    // The game goes on when it is the same game with moves added, as interfaces send it
    // before every move: only the moves added are read and played, and the table keeps what
    // the last search grew.
    if (const std::optional<std::size_t> played = wordsPlayedAlready(game, *start, moveWords)) {
        if (!readMoves(session, game.position(), moveWords.subspan(*played))) {
            return Next::Continue;
        }
        // The engine's own answer, first of them, the table has played already.
        for (const Move& move : session.state.moves) {
            game.play(move);
        }
        return Next::Continue;
    }

    // Every move is checked before anything changes.
    if (!readMoves(session, *start, moveWords)) {
        return Next::Continue;
    }
    game.start(*start);
    for (const Move& move : session.state.moves) {
        game.play(move);
    }
    return Next::Continue;
}

bool isGoWord(std::string_view word) {
    constexpr auto GO_WORDS = std::to_array<std::string_view>(
        {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo", "depth", "nodes",
         "mate", "movetime", "infinite"});
    return std::find(GO_WORDS.begin(), GO_WORDS.end(), word) != GO_WORDS.end();
}

Next go(Session& session, Words words) {
    Game& game = session.game;
    startIfNeeded(game);
    const int level =
        session.state.limitStrength ? levelForRating(session.state.elo) : session.state.searchDepth;
    int depth = level;
    bool hold = false;
    session.state.moves.clear();  // the moves of searchmoves
    for (std::size_t index = 0; index < words.size(); ++index) {
        const std::string_view word = words[index];
        if (word == "infinite" || word == "ponder") {
            hold = true;
            continue;
        }
        if (word == "searchmoves") {
            while (index + 1 < words.size() && !isGoWord(words[index + 1])) {
                const ReadMove read = readMove(words[++index], game.position());
                if (read.move) {
                    session.state.moves.push_back(*read.move);
                } else {
                    tell(session, {read.fault, words[index], " in searchmoves"});
                }
            }
            continue;
        }
        if (!isGoWord(word)) {
            tell(session, {"unknown go parameter: ", word});
            continue;
        }
        // Every other word takes a number, which a keyword after it is not.
        if (index + 1 == words.size() || isGoWord(words[index + 1])) {
            tell(session, {word, " needs a number"});
            continue;
        }
        const std::string_view value = words[++index];
        if (word == "depth") {
            const std::optional<long long> plies = parseNumber(value, true);
            if (!plies || *plies < 1) {
                tell(session, {"depth must be at least 1: depth ", value});
            } else {
                depth = static_cast<int>(std::min<long long>(*plies, level));
            }
        }
        // Clocks, node and mate limits: the depth is fixed, so their values go unread.
    }

    BestMoveLine bestMove;
    std::optional<Move> searched;
    MessageBuffer& message = session.message;
    if (game.outcome() != Outcome::Playing) {
        writeNoMove(session);
        bestMove << "bestmove (none)\n";
    } else {
        // Depth by depth, as analysis interfaces expect, each depth a whole search of its
        // own; the last one's move is played.
        SearchResult result;
        for (int plies = 1; plies <= depth; ++plies) {
            result = game.search(plies, session.state.multiPv, session.state.moves,
                                 Shortfall::Shallower);
            if (result.memoryRanOut) {
                message << (result.report ? SHALLOWER_SEARCH : NO_SEARCH);
                break;
            }
            writeInfoLines(message, *result.report);
        }
        const Move move = *result.move;
        if (result.report && result.report->lines.front().pv.size() > 1) {
            bestMove << "bestmove " << formatUciMove(move) << " ponder "
                     << formatUciMove(result.report->lines.front().pv[1]) << "\n";
        } else {
            bestMove << "bestmove " << formatUciMove(move) << "\n";
        }
        if (result.report) {
            searched = move;
        }
    }
    if (hold) {
        message.flush();
        session.state.heldBestMove = bestMove;
        return Next::Continue;
    }
    // The info lines go out with the bestmove, in one write.
    message << bestMove.view();
    message.flush();
    if (searched) {
        game.playAhead(*searched);
    }
    return Next::Continue;
}

Next stop(Session& session, Words) {
    releaseHeldBestMove(session);
    return Next::Continue;
}

Next quit(Session&, Words) {
    return Next::Quit;
}

struct Command {
    std::string_view word;
    Next (*handle)(Session&, Words);
    // A held bestmove is written before the command runs.
    bool endsHeldSearch;
};

constexpr auto COMMANDS = std::to_array<Command>({
    {"uci", uci, false},
    {"isready", isready, false},
    {"debug", ignore, false},
    {"register", ignore, false},
    {"ucinewgame", ucinewgame, true},
    {"setoption", setoption, false},
    {"position", position, true},
    {"go", go, true},
    {"stop", stop, false},
    {"ponderhit", stop, false},
    {"quit", quit, true},
});

// The words of a line: split at runs of blanks and tabs, a trailing carriage return dropped.
void splitWords(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

Next handleLine(Session& session, std::string_view line) {
    splitWords(line, session.state.words);
    const Words words(session.state.words);
    if (words.empty()) {
        return Next::Continue;
    }
    for (const Command& command : COMMANDS) {
        if (command.word == words.front()) {
            if (command.endsHeldSearch) {
                releaseHeldBestMove(session);
            }
            return command.handle(session, words.subspan(1));
        }
    }
    tell(session, {"unknown command: "}, words);
    return Next::Continue;
}

// Handles a line. A command that runs out of memory is tried again with the table gone, as
// the game's withRoom does, and the interface is told of each failure; should memory not
// come back, a position that cannot be set up ends the engine, which says so: no answer
// after it could be for the position the interface sent.
Next handleLineWithinMemory(Session& session, std::string_view line) {
    const auto outOfMemory = [&session] {
        session.game.dropTable();
        writeMessage(session.out, UCI_OUT_OF_MEMORY);
    };
    try {
        return withTries([&] { return handleLine(session, line); }, outOfMemory);
    } catch (const std::bad_alloc&) {
        outOfMemory();
        if (!session.state.words.empty() && session.state.words.front() == "position") {
            writeMessage(session.out, NO_POSITION);
            return Next::Fail;
        }
        return Next::Continue;
    }
}

}  // namespace

UciState::UciState() : elo(HIGHEST_RATING) {
    words.reserve(WORD_ROOM);
    moves.reserve(MAX_GAME_HALFMOVES);
    message.reserve(MESSAGE_ROOM);
}

bool handleUciLine(std::string_view line, std::ostream& out, Game& game, UciState& state,
                   int& status) {
    Session session{game, state, out, MessageBuffer(out, state.message)};
    const Next next = handleLineWithinMemory(session, line);
    if (next == Next::Continue) {
        return true;
    }
    if (next == Next::Fail) {
        status = 1;
        return false;
    }
    releaseHeldBestMove(session);
    status = 0;
    return false;
}

void endUci(std::ostream& out, Game& game, UciState& state) {
    Session session{game, state, out, MessageBuffer(out, state.message)};
    releaseHeldBestMove(session);
}

int runUci(LineReader& input, std::ostream& out, Game& game, UciState& state) {
    int status = 0;
    if (!handleUciLine("uci", out, game, state, status)) {
        return status;
    }
    while (true) {
        const LineReader::Read read = input.read(LineReader::WHOLE_LINE, &game);
        if (read == LineReader::Read::End) {
            break;
        }
        if (read == LineReader::Read::TooLong) {
            writeMessage(out, UCI_OUT_OF_MEMORY);
            continue;
        }
        if (!handleUciLine(input.line(), out, game, state, status)) {
            return status;
        }
    }
    endUci(out, game, state);
    return 0;
}

}  // namespace kestrow
