#include "front/uci.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "front/move_text.h"
#include "front/position_setup.h"
#include "front/protocol_output.h"
#include "kestrow_version.h"
#include "model/make_move.h"
#include "movegen/legal_moves.h"
#include "search/position_map.h"
#include "search/search.h"

namespace kestrow {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::size_t MAX_MULTI_PV = 256;

// Written without building a string: memory has just run out.
constexpr std::string_view OUT_OF_MEMORY = "info string out of memory\n";
constexpr std::string_view SHALLOWER_SEARCH =
    "info string out of memory: the move is from a shallower search\n";
constexpr std::string_view NO_SEARCH =
    "info string out of memory: the move is the first legal one\n";

struct Session {
    EngineContext& context;
    std::ostream& out;
    std::size_t multiPv = 1;
    // The bestmove of a "go infinite" or "go ponder", written on "stop" or "ponderhit".
    std::optional<std::string> heldBestMove;
};

enum class Next { Continue, Quit };

void tell(Session& session, std::string_view text) {
    writeMessage(session.out, "info string " + std::string(text) + "\n");
}

void releaseHeldBestMove(Session& session) {
    if (session.heldBestMove) {
        const std::string line = std::move(*session.heldBestMove);
        session.heldBestMove.reset();
        writeMessage(session.out, line);
    }
}

std::string joined(Words words) {
    std::string text;
    for (const std::string_view word : words) {
        text.append(text.empty() ? "" : " ").append(word);
    }
    return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char letter) {
        return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<long long> parseNumber(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The move a UCI move text names, read by the engine's own move text: promotions need their
// letter, in lower case. The fault in words when it names none.
struct ReadMove {
    std::optional<Move> move;
    std::string fault;
};

ReadMove readMove(std::string_view text, const GameState& position) {
    const bool upperCaseLetter = text.size() == 5 && text[4] >= 'A' && text[4] <= 'Z';
    if (!isMoveText(text) || upperCaseLetter) {
        return {std::nullopt, "malformed move: " + std::string(text)};
    }
    try {
        const Move move = parseUserMove(text, position);
        if (isPromotion(move.type) && text.size() == 4) {
            return {std::nullopt, "promotion letter missing: " + std::string(text)};
        }
        return {move, {}};
    } catch (const IllegalMove&) {
        return {std::nullopt, "illegal move: " + std::string(text)};
    }
}

void startIfNeeded(EngineContext& context) {
    // Before any "position" the game is the one from the starting position.
    if (!context.gameStarted()) {
        startFromPosition(context, context.currentPosition);
    }
}

// ---------------------------------------------------------------------------------------
// Output of a search.

std::string scoreText(const SearchLine& line) {
    if (const std::optional<int> mate = mateDistance(line)) {
        return "mate " + std::to_string(*mate);
    }
    return "cp " + std::to_string(centipawns(line));
}

std::string infoLines(const SearchReport& report) {
    const long long time = report.elapsed.count();
    const std::uint64_t nps =
        report.nodes * 1000 / static_cast<std::uint64_t>(std::max<long long>(time, 1));
    std::string text;
    for (std::size_t index = 0; index < report.lines.size(); ++index) {
        const SearchLine& line = report.lines[index];
        text += "info depth " + std::to_string(report.depth) + " multipv " +
                std::to_string(index + 1) + " score " + scoreText(line) + " nodes " +
                std::to_string(report.nodes) + " nps " + std::to_string(nps) + " time " +
                std::to_string(time) + " pv";
        for (const Move& move : line.pv) {
            text.append(" ").append(formatUciMove(move));
        }
        text += "\n";
    }
    return text;
}

std::string bestMoveLine(const std::vector<Move>& pv) {
    std::string text = "bestmove " + formatUciMove(pv.front());
    if (pv.size() > 1) {
        text += " ponder " + formatUciMove(pv[1]);
    }
    return text + "\n";
}

// What is said when the side to move has no move: mated, or a draw (stalemate or the
// fifty-move rule).
void writeNoMove(Session& session, std::string& bestMove) {
    const GameState& position = session.context.currentPosition;
    if (isLost(position)) {
        writeMessage(session.out, "info depth 0 score mate 0\n");
    } else {
        writeMessage(session.out, "info depth 0 score cp 0\n");
        if (position.halfMoveClock >= HALFMOVE_LIMIT) {
            tell(session, "draw by the fifty-move rule");
        }
    }
    bestMove = "bestmove (none)\n";
}

// The search at `depth`, or when memory runs out the deepest shallower one that fits: the
// table is rebuilt before each try. None when not even one ply fits.
std::optional<SearchReport> searchWithinMemory(Session& session, int depth,
                                               std::span<const Move> rootMoves, bool& exhausted) {
    EngineContext& context = session.context;
    for (int tried = depth; tried >= 1; --tried) {
        try {
            startIfNeeded(context);
            return searchAndReport(gameTable(context), context.currentPosition, tried,
                                   session.multiPv, rootMoves);
        } catch (const std::bad_alloc&) {
            // The game stands without its table, which the next try builds afresh.
            exhausted = true;
            dropTable(context);
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Commands.

Next uci(Session& session, Words) {
    writeMessage(session.out, "\nid name Kestrow " + std::string(KESTROW_VERSION) +
                                  "\n"
                                  "id author the Kestrow developers\n"
                                  "option name MultiPV type spin default 1 min 1 max " +
                                  std::to_string(MAX_MULTI_PV) +
                                  "\n"
                                  "option name Depth type spin default " +
                                  std::to_string(SEARCH_DEPTH) + " min 1 max " +
                                  std::to_string(SEARCH_DEPTH) + "\nuciok\n");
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
    newGame(session.context);
    return Next::Continue;
}

// "setoption name <name> value <value>"; the name may have blanks in it.
Next setoption(Session& session, Words words) {
    const auto value = std::ranges::find(words, "value");
    if (words.empty() || words.front() != "name") {
        tell(session, "setoption needs a name: " + joined(words));
        return Next::Continue;
    }
    const std::string name = joined({words.begin() + 1, value});
    // Out of range, and not a number at all, read as 0.
    const long long number =
        value == words.end() ? 0 : parseNumber(joined({value + 1, words.end()})).value_or(0);
    if (equalIgnoringCase(name, "MultiPV")) {
        if (number < 1 || number > static_cast<long long>(MAX_MULTI_PV)) {
            tell(session,
                 "MultiPV runs from 1 to " + std::to_string(MAX_MULTI_PV) + ": " + joined(words));
            return Next::Continue;
        }
        session.multiPv = static_cast<std::size_t>(number);
    } else if (equalIgnoringCase(name, "Depth")) {
        if (number < 1 || number > SEARCH_DEPTH) {
            tell(session,
                 "Depth runs from 1 to " + std::to_string(SEARCH_DEPTH) + ": " + joined(words));
            return Next::Continue;
        }
        session.context.searchDepth = static_cast<int>(number);
    } else {
        tell(session, "unknown option: " + name);
    }
    return Next::Continue;
}

// The moves of `words`, each read in the position the one before it leaves, from `from` on,
// and the position after the last. None, with the fault told, at the first word that names
// no legal move.
struct ReadMoves {
    std::vector<Move> moves;
    GameState reached;
};

std::optional<ReadMoves> readMoves(Session& session, const GameState& from, Words words) {
    ReadMoves read{{}, from};
    read.moves.reserve(words.size());
    for (const std::string_view word : words) {
        const ReadMove move = readMove(word, read.reached);
        if (!move.move) {
            tell(session, move.fault);
            return std::nullopt;
        }
        read.moves.push_back(*move.move);
        read.reached = makeMove(read.reached, *move.move);
    }
    return read;
}

// How many of the interface's words are the moves the game has played so far, when the game
// began at `start` and the words go on from all of them. A word that is the text of the move
// played is that move where it was played, so none of them needs reading again.
std::optional<std::size_t> wordsPlayedAlready(const EngineContext& context, const GameState& start,
                                              Words words) {
    const std::vector<Move>& played = context.history;
    if (!context.gameStarted() || !samePosition(context.startPosition, start) ||
        played.size() > words.size()) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < played.size(); ++index) {
        if (words[index] != formatUciMove(played[index])) {
            return std::nullopt;
        }
    }
    return played.size();
}

// "position startpos|fen <fields> [moves <move>...]": all or nothing.
Next position(Session& session, Words words) {
    EngineContext& context = session.context;
    const auto movesWord = std::ranges::find(words, "moves");
    std::optional<GameState> start;
    // "startpos" is followed by the moves or by nothing.
    if (!words.empty() && words.front() == "startpos" && movesWord - words.begin() <= 1) {
        start = GameState();
    } else if (!words.empty() && words.front() == "fen") {
        const std::string fen = joined({words.begin() + 1, movesWord});
        start = positionFromFen(fen);
        if (!start) {
            tell(session, "illegal position: " + fen);
            return Next::Continue;
        }
    } else {
        tell(session, "position needs startpos or fen: " + joined(words));
        return Next::Continue;
    }
    const Words moveWords(movesWord == words.end() ? movesWord : movesWord + 1, words.end());

    // The game goes on when it is the same game with moves added, as interfaces send it
    // before every move: only the moves added are read and played, and the table keeps what
    // the last search grew.
    if (const std::optional<std::size_t> played = wordsPlayedAlready(context, *start, moveWords)) {
        const std::optional<ReadMoves> added =
            readMoves(session, context.currentPosition, moveWords.subspan(*played));
        if (!added) {
            return Next::Continue;
        }
        // The engine's own answer, first of them, the table has played already.
        for (const Move& move : added->moves) {
            playMove(context, move);
        }
        // A position the table first met by another path keeps that path's castling rights,
        // en passant and clock; the game is then replayed as it was played.
        if (samePosition(context.currentPosition, added->reached)) {
            return Next::Continue;
        }
    }

    // Every move is checked before anything changes.
    const std::optional<ReadMoves> all = readMoves(session, *start, moveWords);
    if (!all) {
        return Next::Continue;
    }
    startFromPosition(context, *start);
    for (const Move& move : all->moves) {
        playMove(context, move);
    }
    return Next::Continue;
}

bool isGoWord(std::string_view word) {
    constexpr auto GO_WORDS = std::to_array<std::string_view>(
        {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo", "depth", "nodes",
         "mate", "movetime", "infinite"});
    return std::ranges::find(GO_WORDS, word) != GO_WORDS.end();
}

Next searchAndAnswer(Session& session, Words words) {
    EngineContext& context = session.context;
    int depth = context.searchDepth;
    bool hold = false;
    std::vector<Move> rootMoves;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const std::string_view word = words[index];
        if (word == "infinite" || word == "ponder") {
            hold = true;
        } else if (word == "depth") {
            const std::string_view value = index + 1 < words.size() ? words[++index] : "";
            const std::optional<long long> plies = parseNumber(value);
            if (!plies || *plies < 1) {
                tell(session, "depth must be at least 1: depth " + std::string(value));
            } else {
                depth = static_cast<int>(std::min<long long>(*plies, context.searchDepth));
            }
        } else if (word == "searchmoves") {
            while (index + 1 < words.size() && !isGoWord(words[index + 1])) {
                const ReadMove read = readMove(words[++index], context.currentPosition);
                if (read.move) {
                    rootMoves.push_back(*read.move);
                } else {
                    tell(session, read.fault + " in searchmoves");
                }
            }
        } else if (isGoWord(word)) {
            // Clocks, node and mate limits: the depth is fixed, so their values go unread.
            ++index;
        } else {
            tell(session, "unknown go parameter: " + std::string(word));
        }
    }

    std::string bestMove;
    // The info lines go out with the bestmove, in one write, unless the bestmove is held.
    std::string info;
    std::optional<Move> searched;
    if (legalMoves(context.currentPosition).empty()) {
        writeNoMove(session, bestMove);
    } else {
        bool exhausted = false;
        const std::optional<SearchReport> report =
            searchWithinMemory(session, depth, rootMoves, exhausted);
        if (exhausted) {
            writeMessage(session.out, report ? SHALLOWER_SEARCH : NO_SEARCH);
        } else {
            info = infoLines(*report);
        }
        bestMove = report ? bestMoveLine(report->lines.front().pv)
                          : bestMoveLine({legalMoves(context.currentPosition)[0]});
        if (report) {
            searched = report->lines.front().pv.front();
        }
    }
    if (hold) {
        writeMessage(session.out, info);
        session.heldBestMove = bestMove;
    } else {
        if (info.size() + bestMove.size() <= JOINED_MESSAGE_BYTES) {
            writeMessage(session.out, {info, bestMove});
        } else {
            // Many lines: one after the other, taking no memory for the two together.
            writeMessage(session.out, info);
            writeMessage(session.out, bestMove);
        }
        if (searched) {
            playAheadInTable(context, *searched);
        }
    }
    return Next::Continue;
}

// Every "go" is answered with a bestmove, whatever runs out of memory. The first legal move
// and its line fit in a string's own storage.
Next go(Session& session, Words words) {
    try {
        return searchAndAnswer(session, words);
    } catch (const std::bad_alloc&) {
        writeMessage(session.out, OUT_OF_MEMORY);
        const MoveList moves = legalMoves(session.context.currentPosition);
        if (moves.empty()) {
            writeMessage(session.out, "bestmove (none)\n");
        } else {
            std::string line = "bestmove ";
            line.append(formatUciMove(moves[0])).append("\n");
            writeMessage(session.out, line);
        }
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
std::vector<std::string_view> wordsOf(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

Next handleLine(Session& session, std::string_view line) {
    const std::vector<std::string_view> words = wordsOf(line);
    if (words.empty()) {
        return Next::Continue;
    }
    for (const Command& command : COMMANDS) {
        if (command.word == words.front()) {
            if (command.endsHeldSearch) {
                releaseHeldBestMove(session);
            }
            return command.handle(session, Words(words).subspan(1));
        }
    }
    tell(session, "unknown command: " + joined(words));
    return Next::Continue;
}

// Handles a line. Every command can be given twice to the same effect: one that runs out of
// memory is tried once more, on the game rebuilt from its start, or set up afresh by the
// command itself when not even that fits.
Next handleLineWithinMemory(Session& session, std::string_view line) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            return handleLine(session, line);
        } catch (const std::bad_alloc&) {
            writeMessage(session.out, OUT_OF_MEMORY);
            dropTable(session.context);
        }
    }
    return Next::Continue;
}

// Reads a line whole, without its newline; false at the end of input. A line that finds no
// memory to grow in gets the table's: it holds only what searches grew, and the next command
// sets the game up again. A line that does not fit even then is dropped.
bool readLine(std::istream& in, std::string& line, Session& session) {
    line.clear();
    bool read = false;
    char byte = 0;
    while (in.get(byte)) {
        read = true;
        if (byte == '\n') {
            break;
        }
        try {
            line += byte;
        } catch (const std::bad_alloc&) {
            dropTable(session.context);
            try {
                line += byte;
            } catch (const std::bad_alloc&) {
                writeMessage(session.out, OUT_OF_MEMORY);
                line.clear();
                while (in.get(byte) && byte != '\n') {
                }
                break;
            }
        }
    }
    return read;
}

}  // namespace

int runUci(std::istream& in, std::ostream& out, EngineContext& context) {
    Session session{context, out, 1, std::nullopt};
    if (handleLineWithinMemory(session, "uci") == Next::Quit) {
        return 0;
    }
    std::string line;
    while (readLine(in, line, session)) {
        if (handleLineWithinMemory(session, line) == Next::Quit) {
            return 0;
        }
    }
    releaseHeldBestMove(session);
    return 0;
}

}  // namespace kestrow
