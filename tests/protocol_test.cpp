// End-to-end tests: the real engine binary is started with pipes, fed exact bytes on its
// standard input (closed at the end), and its standard output is compared byte for byte.
// Every session must end by itself with status 0 and write nothing to standard error.

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine_process.h"

namespace kestrow {
namespace {

using namespace std::string_literals;

// A reply takes well under a second; a session that runs this long is hung.
constexpr std::chrono::seconds SESSION_TIMEOUT{20};

// The bytes with control and non-ASCII bytes escaped, for failure messages.
std::string printable(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes.substr(0, 600)) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\r') {
            text += "\\r";
        } else if (byte == '\t') {
            text += "\\t";
        } else if (byte == '\\') {
            text += "\\\\";
        } else if (code < 32 || code > 126) {
            std::array<char, 8> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02X", code);
            text += escape.data();
        } else {
            text += byte;
        }
    }
    if (bytes.size() > 600) {
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

// Runs one session and returns its standard output. Fails the test unless the engine ended
// by itself (no timeout, no signal) with status 0 and wrote nothing to standard error.
std::string session(std::string_view input, const std::vector<std::string>& arguments = {}) {
    const test_support::EngineRun run =
        test_support::runEngine(KESTROW_BINARY, input, SESSION_TIMEOUT, arguments);
    std::string where = "input: \"" + printable(input) + "\"";
    for (const std::string& argument : arguments) {
        where += " argument: \"" + printable(argument) + "\"";
    }
    EXPECT_FALSE(run.timedOut) << "killed after " << SESSION_TIMEOUT.count() << " s; " << where;
    if (!run.timedOut) {
        if (WIFSIGNALED(run.waitStatus)) {
            ADD_FAILURE() << "ended by signal " << WTERMSIG(run.waitStatus) << "; " << where;
        } else {
            EXPECT_EQ(WEXITSTATUS(run.waitStatus), 0) << where;
        }
    }
    EXPECT_EQ(run.errorOutput, "") << "nothing goes to standard error; " << where;
    return run.output;
}

// The banner as the engine writes it: an empty line, "Kestrow (r19) " and the credits, and
// another empty line. The credits are the engine's own, so they are read from a bare run.
const std::string& banner() {
    static const std::string text = [] {
        const std::string bare = session("");
        const std::size_t firstNewline = bare.find('\n');
        const std::size_t secondNewline = bare.find('\n', firstNewline + 1);
        if (firstNewline == std::string::npos || secondNewline == std::string::npos) {
            return bare;
        }
        return "\n" + bare.substr(firstNewline + 1, secondNewline - firstNewline - 1) + "\n\n";
    }();
    return text;
}

// What "xboard" writes: the line "feature done=0" and an empty line.
const std::string XBOARD_REPLY = "feature done=0\n\n";

const std::string FEATURE_BLOCK =
    "\nfeature analyze=0\n"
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
    "feature variants=\"normal\"\n"
    "feature done=1\n\n";

const std::vector<std::string> IGNORED_COMMANDS = {"accepted usermove",
                                                   "variant normal",
                                                   "random",
                                                   "result 1-0 {White mates}",
                                                   "post",
                                                   "easy",
                                                   "hard",
                                                   "?",
                                                   "level 40 5 0",
                                                   "computer",
                                                   "nopost",
                                                   "st 10",
                                                   "time 30000",
                                                   "otim 29000",
                                                   "memory 64",
                                                   "cores 1",
                                                   "name Fairy-Max 5.0b",
                                                   "rating 2100 1800",
                                                   "ics -",
                                                   "draw",
                                                   "bk"};

// The input as the framing and bad-input tables send it. A Windows interface ends its lines in
// CR LF, and the Windows engine reads its standard input as text, where each CR LF arrives as
// a newline: there every newline is sent as CR LF, and the engine must answer with the bytes
// it gives on Linux for the plain newlines. A carriage return that is part of a line stays
// one, since the CR LF that follows it is read as the newline.
std::string withInterfaceLineEnds(const std::string& input) {
#ifdef KESTROW_ENGINE_READS_TEXT_INPUT
    std::string text;
    for (const char byte : input) {
        if (byte == '\n') {
            text += '\r';
        }
        text += byte;
    }
    return text;
#else
    return input;
#endif
}

// The output after the banner; fails the test when the banner is not where it belongs.
std::string afterBanner(const std::string& output) {
    EXPECT_EQ(output.substr(0, banner().size()), banner());
    return output.substr(std::min(banner().size(), output.size()));
}

// A session in xboard mode: the output after the banner, the prompt and "xboard"'s reply.
std::string xboardSession(const std::string& commands) {
    const std::string head = "> " + XBOARD_REPLY;
    const std::string output = afterBanner(session("xboard\n" + commands));
    EXPECT_EQ(output.substr(0, head.size()), head);
    return output.substr(std::min(head.size(), output.size()));
}

std::string userMoves(const std::vector<std::string>& moves) {
    std::string lines;
    for (const std::string& move : moves) {
        lines += "usermove " + move + "\n";
    }
    return lines;
}

std::string times(std::size_t count, char byte) {
    return std::string(count, byte);
}

// Test names come from the cases' own names.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& testInfo) {
    return testInfo.param.name;
}

// ---------------------------------------------------------------------------------------
// Framing: exact transcripts of the command loop.

TEST(Banner, IsKestrowR19AndCreditsBetweenEmptyLines) {
    const std::string bare = session("");
    ASSERT_EQ(bare.substr(0, 15), "\nKestrow (r19) ");
    const std::size_t end = bare.find('\n', 1);
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, 15u) << "the credits text is missing";
    EXPECT_EQ(bare.substr(end), "\n\n> ");
}

// The command line: "--version" writes the release and nothing else, and reads no input;
// every other argument is ignored, and the engine starts as it does without one.
TEST(CommandLine, VersionWritesTheReleaseAloneAndOtherArgumentsAreIgnored) {
    const std::string version = "Kestrow "s + KESTROW_PROJECT_VERSION + "\n";
    const std::string game = "xboard\nping 1\n";
    const std::string played = banner() + "> " + XBOARD_REPLY + "pong 1\n";
    const struct {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{"--version"}, version},
        {{"--version", "--version"}, version},
        {{"-x", "--version"}, version},
        {{}, played},
        {{"-v"}, played},
        {{"version"}, played},
        {{"--Version"}, played},
        {{"--version="}, played},
        {{"--", "xboard"}, played},
    };
    for (const auto& test : cases) {
        std::string shown;
        for (const std::string& argument : test.arguments) {
            shown += " " + argument;
        }
        EXPECT_EQ(session(game, test.arguments), test.expected) << "kestrow" << shown;
    }
}

struct Transcript {
    std::string name;
    std::string input;
    std::string expected;  // after the banner
};

void PrintTo(const Transcript& transcript, std::ostream* out) {
    *out << transcript.name;
}

std::vector<Transcript> framingTranscripts() {
    const std::string a1023 = times(1023, 'a');
    const std::string a477 = times(477, 'a');
    const std::string pingFilling1023 = "ping " + times(1018, 'x');
    std::vector<Transcript> cases = {
        {"StartUpThenEndOfInput", "", "> "},
        {"QuitEndsTheSession", "quit\n", "> "},
        {"QuitIgnoresTheInputAfterIt", "quit\nping 1\nprotover 2\n", "> "},
        {"QuitWithAnArgumentStillQuits", "quit now\nping 1\n", "> "},
        {"QuitWithoutNewlineAtTheEnd", "quit", "> "},
        {"PromptBeforeEveryReadUntilXboard", "ping 1\nfoo\nxboard\nping 2\nbar\nping 3\n",
         "> pong 1\n> Error (unknown command): foo \n> " + XBOARD_REPLY +
             "pong 2\nError (unknown command): bar \npong 3\n"},
        {"XboardTwiceRepliesTwice", "xboard\nxboard\n", "> " + XBOARD_REPLY + XBOARD_REPLY},
        {"ProtoverTwiceWritesTheFeatureBlockTwice", "xboard\nprotover 2\nprotover 1\n",
         "> " + XBOARD_REPLY + FEATURE_BLOCK + FEATURE_BLOCK},
        {"ProtoverWithoutArgument", "xboard\nprotover\n", "> " + XBOARD_REPLY + FEATURE_BLOCK},
        {"ProtoverBeforeXboardKeepsPrompting", "protover 2\nping 1\n",
         "> " + FEATURE_BLOCK + "> pong 1\n> "},
        {"PingWithArgumentWithoutAndWithBlanks", "ping 7\nping\nping  two  words \nping \n",
         "> pong 7\n> pong \n> pong  two  words \n> pong \n> "},
        {"EmptyLineIsAnUnknownEmptyWord", "\n", "> Error (unknown command):  \n> "},
        {"SingleBlankIsAnEmptyWordAndArgument", " \n", "> Error (unknown command):  \n> "},
        {"LeadingBlankMakesAnEmptyWord", " ping 1\n", "> Error (unknown command):  ping 1\n> "},
        {"CarriageReturnMakesTheWordUnknown", "quit\r\nping 1\r\n",
         "> Error (unknown command): quit\r \n> pong 1\r\n> "},
        {"CarriageReturnStaysInThePingArgument", "xboard\nping 1\r\n",
         "> " + XBOARD_REPLY + "pong 1\r\n"},
        {"LoneCarriageReturn", "\r\n", "> Error (unknown command): \r \n> "},
        {"TabDoesNotSeparate", "ping\t5\nquit\t\n",
         "> Error (unknown command): ping\t5 \n> Error (unknown command): quit\t \n> "},
        {"CommandWordsAreCaseSensitive", "PING 5\nQuit\nXBOARD\n",
         "> Error (unknown command): PING 5\n> Error (unknown command): Quit \n"
         "> Error (unknown command): XBOARD \n> "},
        {"PrefixesAndExtensionsOfWordsAreUnknown", "pin 1\npingpong\nnewgame\nquitx\n",
         "> Error (unknown command): pin 1\n> Error (unknown command): pingpong \n"
         "> Error (unknown command): newgame \n> Error (unknown command): quitx \n> "},
        {"UnknownWordWithArgument", "foo bar  baz\n",
         "> Error (unknown command): foo bar  baz\n> "},
        {"LineOf1500BytesArrivesAsTwoCommands", a1023 + a477 + "\n",
         "> Error (unknown command): " + a1023 + " \n> Error (unknown command): " + a477 + " \n> "},
        {"LineOf1022BytesIsOneCommand", times(1022, 'a') + "\n",
         "> Error (unknown command): " + times(1022, 'a') + " \n> "},
        // The 1023 bytes fill the buffer, so the newline is read on its own: an empty line.
        {"LineOf1023BytesLeavesItsNewlineAsAnEmptyLine", pingFilling1023 + "\n",
         "> pong " + times(1018, 'x') + "\n> Error (unknown command):  \n> "},
        {"SecondPieceOfALongLineIsACommandOfItsOwn", a1023 + "ping 2\n",
         "> Error (unknown command): " + a1023 + " \n> pong 2\n> "},
        {"SecondPieceOfALongLineCanQuit", a1023 + "quit\nping 1\n",
         "> Error (unknown command): " + a1023 + " \n> "},
        {"LastLineWithoutNewlineInXboardMode", "xboard\nping 4", "> " + XBOARD_REPLY + "pong 4\n"},
        {"LastLineWithoutNewlineAtThePrompt", "ping 4", "> pong 4\n> "},
        {"InputEndingInsideAWord", "ping 1\npi", "> pong 1\n> Error (unknown command): pi \n> "},
        {"InputEndingInACarriageReturn", "ping 1\r", "> pong 1\r\n> "},
    };
    // Each ignored command, with its argument or alone, writes nothing: only the prompts.
    std::string allIgnored;
    for (const std::string& command : IGNORED_COMMANDS) {
        std::string name = "Ignored_" + command.substr(0, command.find(' '));
        if (command == "?") {
            name = "Ignored_QuestionMark";
        }
        cases.push_back({name + "_WritesNothing", command + "\nping 1\n", "> > pong 1\n> "});
        allIgnored += command + "\n";
    }
    cases.push_back({"AllIgnoredCommandsInXboardModeWriteNothing",
                     "xboard\n" + allIgnored + "ping 9\n", "> " + XBOARD_REPLY + "pong 9\n"});
    return cases;
}

class FramingTranscript : public testing::TestWithParam<Transcript> {};

TEST_P(FramingTranscript, MatchesByteForByte) {
    const Transcript& transcript = GetParam();
    EXPECT_EQ(afterBanner(session(withInterfaceLineEnds(transcript.input))), transcript.expected)
        << "input: \"" << printable(transcript.input) << "\"";
}

INSTANTIATE_TEST_SUITE_P(CommandLoop, FramingTranscript, testing::ValuesIn(framingTranscripts()),
                         caseName<Transcript>);

// ---------------------------------------------------------------------------------------
// Games whose outcome is forced: every engine move here is the only mate in one.

// 1.f3 e5 2.g4: Black mates with Qh4, the only mate.
const std::vector<std::string> BEFORE_FOOLS_MATE = {"f2f3", "e7e5", "g2g4"};
// 1.e4 e5 2.Bc4 Nc6 3.Qh5 Nf6: White mates with Qxf7, the only mate.
const std::vector<std::string> BEFORE_SCHOLARS_MATE = {"e2e4", "e7e5", "f1c4",
                                                       "b8c6", "d1h5", "g8f6"};
// Loyd's stalemate in ten moves, up to Black's tenth: 10.Qe6 then stalemates Black.
const std::vector<std::string> BEFORE_LOYDS_STALEMATE = {
    "e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7",
    "f7f6", "c7d7", "e8f7", "d7b7", "d8d3", "b7b8", "d3h7", "b8c8", "f7g6"};

// Both sides' queen knights going out and back: no pawn moves, no captures.
std::vector<std::string> knightShuffle(std::size_t plies) {
    const std::array<std::string, 4> cycle = {"b1c3", "b8c6", "c3b1", "c6b8"};
    std::vector<std::string> moves;
    for (std::size_t ply = 0; ply < plies; ++ply) {
        moves.push_back(cycle[ply % cycle.size()]);
    }
    return moves;
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<std::string> allBut(std::vector<std::string> moves) {
    moves.pop_back();
    return moves;
}

std::string forceGame(const std::vector<std::string>& moves) {
    return "new\nforce\n" + userMoves(moves);
}

std::vector<Transcript> forcedGameTranscripts() {
    return {
        {"FoolsMateInForceModeWritesTheResultOnce",
         forceGame(BEFORE_FOOLS_MATE) + "usermove d8h4\nping 1\n", "0-1 (Black wins)\npong 1\n"},
        {"UserMatingTheEngineWritesTheResultTwice",
         forceGame(BEFORE_FOOLS_MATE) + "playother\nusermove d8h4\nping 1\n",
         "0-1 (Black wins)\n0-1 (Black wins)\npong 1\n"},
        {"UserMatingTheEngineAsWhiteWritesTheResultTwice",
         forceGame(BEFORE_SCHOLARS_MATE) + "playother\nusermove h5f7\nping 1\n",
         "1-0 (White wins)\n1-0 (White wins)\npong 1\n"},
        {"EngineMatingOnGoWritesNoResultLine", forceGame(BEFORE_FOOLS_MATE) + "go\nping 1\n",
         "move d8h4\npong 1\n"},
        {"EngineMatingOnGoAsWhiteWritesNoResultLine",
         forceGame(BEFORE_SCHOLARS_MATE) + "go\nping 1\n", "move h5f7\npong 1\n"},
        {"EngineMatingAfterAUserMoveIsFollowedByTheResult",
         forceGame(allBut(BEFORE_FOOLS_MATE)) + "playother\nusermove g2g4\nping 1\n",
         "move d8h4\n0-1 (Black wins)\npong 1\n"},
        {"EngineMatingAsWhiteAfterAUserMoveIsFollowedByTheResult",
         forceGame(allBut(BEFORE_SCHOLARS_MATE)) + "playother\nusermove g8f6\nping 1\n",
         "move h5f7\n1-0 (White wins)\npong 1\n"},
        {"UserStalematingTheEngineWritesTheDrawTwice",
         forceGame(BEFORE_LOYDS_STALEMATE) + "playother\nusermove c8e6\nping 1\n",
         "1/2-1/2 (Draw game)\n1/2-1/2 (Draw game)\npong 1\n"},
        {"StalemateInForceModeWritesTheDrawOnce",
         forceGame(BEFORE_LOYDS_STALEMATE) + "usermove c8e6\nping 1\n",
         "1/2-1/2 (Draw game)\npong 1\n"},
        {"GoAfterMateWritesNothing",
         forceGame(BEFORE_FOOLS_MATE) + "usermove d8h4\ngo\nping 1\ngo\nping 2\n",
         "0-1 (Black wins)\npong 1\npong 2\n"},
        {"GoAfterStalemateWritesNothing",
         forceGame(BEFORE_LOYDS_STALEMATE) + "usermove c8e6\ngo\nping 1\n",
         "1/2-1/2 (Draw game)\npong 1\n"},
        {"GoAfterTheEngineMatedWritesNothing", forceGame(BEFORE_FOOLS_MATE) + "go\ngo\nping 1\n",
         "move d8h4\npong 1\n"},
        {"NoMoveIsLegalAfterMate",
         forceGame(BEFORE_FOOLS_MATE) + "usermove d8h4\nusermove e2e4\nusermove e1f2\nping 1\n",
         "0-1 (Black wins)\nIllegal move: e2e4\nIllegal move: e1f2\npong 1\n"},
        {"NewMidGameStartsFromTheStartingPosition",
         forceGame({"e2e4", "e7e5"}) + "new\nforce\nusermove e7e5\nusermove e2e4\nusermove e7e5\n"
                                       "usermove e4e5\nping 1\n",
         "Illegal move: e7e5\nIllegal move: e4e5\npong 1\n"},
        {"SpecialMovesAreAcceptedInForceMode",
         forceGame({"e2e4", "a7a6", "e4e5", "d7d5", "e5d6", "g8f6", "g1f3", "b8c6", "f1e2", "c8g4",
                    "e1g1"}) +
             "ping 1\n",
         "pong 1\n"},
        // The hundredth halfmove without a pawn move or capture ends the game in a draw.
        {"HalfmoveLimitIsADraw",
         forceGame(knightShuffle(99)) + "ping 1\nusermove c6b8\nping 2\n"
                                        "usermove b1c3\n",
         "pong 1\n1/2-1/2 (Draw game)\npong 2\nIllegal move: b1c3\n"},
        {"HalfmoveLimitAgainstTheEngineWritesTheDrawTwice",
         forceGame(knightShuffle(99)) + "playother\nusermove c6b8\nping 1\n",
         "1/2-1/2 (Draw game)\n1/2-1/2 (Draw game)\npong 1\n"},
        // 1.g4 a6 2.f3 e6, then 99 quiet halfmoves: Qh4 mates on the hundredth.
        {"MateOnTheHundredthHalfmoveStillWins",
         forceGame(joined({"g2g4", "a7a6", "f2f3", "e7e6"}, knightShuffle(99))) +
             "usermove d8h4\nping 1\n",
         "0-1 (Black wins)\npong 1\n"},
        // 1.f3 e6, then 99 quiet halfmoves: Qh4+ on the hundredth could be met by g3, but the
        // limit leaves White no move, and a check that is no mate is a draw.
        {"CheckOnTheHundredthHalfmoveIsADraw",
         forceGame(joined({"f2f3", "e7e6"}, knightShuffle(99))) + "usermove d8h4\nping 1\n",
         "1/2-1/2 (Draw game)\npong 1\n"},
        {"InputEndingInsideAMove", "new\nusermove e2", "Error (unrecognized move): usermove e2\n"},
    };
}

// 1.a4 b5 2.axb5 a6 3.bxa6 Bb7 4.axb7 Nc6: White's pawn on b7 can take the rook on a8.
const std::vector<std::string> BEFORE_PROMOTION = {"a2a4", "b7b5", "a4b5", "a7a6",
                                                   "b5a6", "c8b7", "a6b7", "b8c6"};

Transcript promotionTranscript() {
    std::string input;
    for (const std::string_view promotion : {"b7a8q", "b7a8Q", "b7a8n", "b7a8R", "b7a8"}) {
        // The queen on d8 takes back on a8 whatever the pawn became.
        input += forceGame(BEFORE_PROMOTION) + "usermove " + std::string(promotion) +
                 "\nusermove d8a8\n";
    }
    return {"PromotionsInEitherCaseAreAccepted", input + "ping 1\n", "pong 1\n"};
}

class ForcedGame : public testing::TestWithParam<Transcript> {};

TEST_P(ForcedGame, MatchesByteForByte) {
    const Transcript& transcript = GetParam();
    EXPECT_EQ(xboardSession(transcript.input), transcript.expected)
        << "input: \"" << printable(transcript.input) << "\"";
}

std::vector<Transcript> forcedGames() {
    std::vector<Transcript> cases = forcedGameTranscripts();
    cases.push_back(promotionTranscript());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Games, ForcedGame, testing::ValuesIn(forcedGames()), caseName<Transcript>);

// ---------------------------------------------------------------------------------------
// Taking moves back, setting positions up and hints. The engine moves here are again the
// only mates in one, so every byte is fixed.

std::string unknown(const std::string& word, const std::string& argument);

std::string notLegalNow(const std::string& word) {
    return "Error (command not legal now): " + word + "\n";
}

const std::string ILLEGAL_POSITION = "tellusererror Illegal position\n";

// The refusal of a FEN names it.
std::string illegalPosition(const std::string& fen) {
    return "tellusererror Illegal position: " + fen + "\n";
}

// Edit-mode lines for a board: "#", White's pieces, "c", Black's pieces, ".".
std::string editLines(const std::vector<std::string>& white,
                      const std::vector<std::string>& black) {
    std::string lines = "edit\n#\n";
    for (const std::string& piece : white) {
        lines += piece + "\n";
    }
    lines += "c\n";
    for (const std::string& piece : black) {
        lines += piece + "\n";
    }
    return lines + ".\n";
}

// Back-rank mates: White's rook to a8 (Black's king on h8 behind its pawns), and the same
// with the colours swapped. Either mate is the only one.
const std::string WHITE_MATES_ON_A8 = editLines({"Ra1", "Kg1"}, {"Kh8", "Pg7", "Ph7"});
const std::string BLACK_MATES_ON_A1 = editLines({"Kh1", "Pg2", "Ph2"}, {"Ra8", "Kg8"});
// A game of one move (1.e4) in force mode: after it, e7e5 is legal exactly when the game is
// still the old one.
const std::string AFTER_E4 = forceGame({"e2e4"});

std::vector<Transcript> setupTranscripts() {
    return {
        // undo and remove at the bounds of the history.
        {"UndoBeforeAnyGameIsNotLegalNow", "undo\nremove\nping 1\n",
         notLegalNow("undo") + notLegalNow("remove") + "pong 1\n"},
        {"UndoAtTheStartIsNotLegalNow", "new\nforce\nundo\nremove\nusermove e2e4\nping 1\n",
         notLegalNow("undo") + notLegalNow("remove") + "pong 1\n"},
        {"RemoveWithOneMoveChangesNothing", AFTER_E4 + "remove\nusermove e7e5\nping 1\n",
         notLegalNow("remove") + "pong 1\n"},
        {"UndoTakesBackOneHalfmove",
         forceGame({"e2e4", "e7e5"}) + "undo\nusermove e7e5\nundo\nusermove e7e6\nping 1\n",
         "pong 1\n"},
        {"UndoBackToTheStartThenNoFurther",
         forceGame({"e2e4", "e7e5"}) + "undo\nundo\nundo\nusermove e2e4\nping 1\n",
         notLegalNow("undo") + "pong 1\n"},
        {"RemoveTakesBackTwoHalfmoves",
         forceGame({"e2e4", "e7e5", "g1f3"}) + "remove\nusermove e7e5\nusermove d2d4\nping 1\n",
         "pong 1\n"},
        {"UndoAfterMateReopensTheGame",
         forceGame(BEFORE_FOOLS_MATE) + "usermove d8h4\nundo\nusermove d8e7\nping 1\n",
         "0-1 (Black wins)\npong 1\n"},
        {"UndoAfterTheEngineMatedOnGoLetsItMateAgain",
         forceGame(BEFORE_FOOLS_MATE) + "go\nforce\nundo\ngo\nping 1\n",
         "move d8h4\nmove d8h4\npong 1\n"},
        {"RemoveAfterTheEngineMatedGivesTheUserTheMoveBack",
         forceGame(allBut(BEFORE_FOOLS_MATE)) + "playother\nusermove g2g4\nremove\n"
                                                "usermove g2g4\nping 1\n",
         "move d8h4\n0-1 (Black wins)\nmove d8h4\n0-1 (Black wins)\npong 1\n"},
        {"RemoveKeepsTheEngineAsWhite",
         forceGame(allBut(BEFORE_SCHOLARS_MATE)) + "playother\nusermove g8f6\nremove\n"
                                                   "usermove g8f6\nping 1\n",
         "move h5f7\n1-0 (White wins)\nmove h5f7\n1-0 (White wins)\npong 1\n"},
        // Edit mode.
        {"EditThenGoWithWhiteToMove", "new\nforce\n" + WHITE_MATES_ON_A8 + "ping 1\ngo\nping 2\n",
         "pong 1\nmove a1a8\npong 2\n"},
        {"EditThenGoWithBlackToMove",
         "new\nforce\na2a3\n" + BLACK_MATES_ON_A1 + "ping 1\ngo\nping 2\n",
         "pong 1\nmove a8a1\npong 2\n"},
        {"EditThenAUserMoveStartsTheEnginesTurn",
         "new\n" + editLines({"Kh1", "Pg2", "Ph2", "Pe2"}, {"Ra8", "Kg8"}) +
             "ping 1\nusermove e2e3\nping 2\n",
         "pong 1\nmove a8a1\n0-1 (Black wins)\npong 2\n"},
        // The engine plays Black, Black is to move and force mode is off: only "go" moves.
        {"EditNeverStartsTheEnginesTurn",
         forceGame(BEFORE_FOOLS_MATE) + "go\nundo\nping 1\nedit\n.\nping 2\ngo\nping 3\n",
         "move d8h4\npong 1\npong 2\nmove d8h4\npong 3\n"},
        {"LowerCaseLettersAreTheSamePieces",
         "new\nforce\n" + editLines({"ra1", "kg1"}, {"kh8", "pg7", "ph7"}) + "go\nping 1\n",
         "move a1a8\npong 1\n"},
        {"EditStartsFromTheBoardAsItStands",
         AFTER_E4 + "edit\nc\nxe7\nxe8\nKe7\n.\nusermove e7e6\n"
                    "usermove e4e5\nping 1\n",
         "pong 1\n"},
        {"EditKeepsTheSideToMove", AFTER_E4 + "edit\n.\nusermove d2d4\nusermove e7e5\nping 1\n",
         "Illegal move: d2d4\npong 1\n"},
        {"EditGivesCastlingToKingsAndRooksAtHome",
         "new\nforce\n" + editLines({"Ke1", "Rh1", "Ra2"}, {"Ke8", "Ra8", "Rh7"}) +
             "usermove e1c1\nusermove e1g1\nusermove e8g8\nusermove e8c8\nping 1\n",
         "Illegal move: e1c1\nIllegal move: e8g8\npong 1\n"},
        {"EditGivesNoEnPassant",
         "new\nforce\n" + editLines({"Ke1", "Pe5"}, {"Ke8", "Pd5"}) + "usermove e5d6\nping 1\n",
         "Illegal move: e5d6\npong 1\n"},
        {"EditStartsTheHalfmoveClockAtZero",
         forceGame(knightShuffle(99)) + "edit\n.\nusermove c6b8\nusermove b1c3\nping 1\n",
         "pong 1\n"},
        {"EditSetsANewStartForUndo",
         AFTER_E4 + "edit\n.\nundo\nusermove e7e5\nundo\nusermove e7e6\nping 1\n",
         notLegalNow("undo") + "pong 1\n"},
        {"EditWithoutAWhiteKing",
         AFTER_E4 + editLines({"Qd1"}, {"Ke8"}) + "usermove e7e5\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        {"EditWithTwoBlackKings",
         AFTER_E4 + editLines({"Ke1"}, {"Ke8", "Ka8"}) + "usermove e7e5\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        {"EditWithAPawnOnTheLastRank",
         AFTER_E4 + editLines({"Ke1", "Pa8"}, {"Ke8"}) + "usermove e7e5\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        {"EditWithAPawnOnTheFirstRank",
         AFTER_E4 + editLines({"Ke1"}, {"Ke8", "Pa1"}) + "usermove e7e5\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        // Black to move, so White's king must not stand in check.
        {"EditWithTheSideNotToMoveInCheck",
         AFTER_E4 + editLines({"Ke1"}, {"Ke8", "Re4"}) + "usermove e7e5\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        {"EditWithSeventeenWhitePieces", AFTER_E4 + "edit\nPa3\n.\nusermove e7e5\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        {"InvalidEditLeavesEditModeAndTheGame",
         AFTER_E4 + editLines({}, {}) + "#\nc\n.\nusermove e7e5\nping 1\n",
         ILLEGAL_POSITION + unknown("#", "") + unknown("c", "") + unknown(".", "") + "pong 1\n"},
        // A piece letter before two characters that are no square names a piece in hand
        // (PyChess's "P_8"): ignored.
        {"OtherCommandsWorkInEditMode",
         AFTER_E4 + "edit\nping 1\nPz9\nxe9\nc 1\nprotover 2\n.\nusermove e7e5\nping 2\n",
         "pong 1\n" + unknown("xe9", "") + unknown("c", "1") + FEATURE_BLOCK + "pong 2\n"},
        {"EditLinesOutsideEditModeAreUnknown", "new\n#\nc\nPe4\nxe2\n.\nping 1\n",
         unknown("#", "") + unknown("c", "") + unknown("Pe4", "") + unknown("xe2", "") +
             unknown(".", "") + "pong 1\n"},
        {"NewLeavesEditMode", "new\nforce\nedit\n#\nnew\nforce\nKe1\n.\nusermove e2e4\nping 1\n",
         unknown("Ke1", "") + unknown(".", "") + "pong 1\n"},
        // A move in edit mode would play on the board from before the edit: refused whole,
        // legal or not, and the edit goes on. After "." Black, still to move, plays e7e5.
        {"MovesInEditModeAreNotLegalNow",
         AFTER_E4 + "edit\nusermove e7e5\ne7e5\nusermove\nusermove e2e4 x\nxe2\nusermove e7e5\n"
                    ".\nusermove e7e5\nusermove e2e4\nping 1\n",
         notLegalNow("usermove e7e5") + notLegalNow("e7e5") + notLegalNow("usermove") +
             notLegalNow("usermove e2e4 x") + notLegalNow("usermove e7e5") +
             "Illegal move: e2e4\npong 1\n"},
        // A position set up meanwhile leaves the edit going on the board being edited.
        {"SetboardInEditModeKeepsEditing",
         AFTER_E4 + "edit\nsetboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1\nKd1\n.\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        // The board set up before any "new" is played as after one: the engine is Black.
        {"MoveInEditModeBeforeAnyGameStartsNone", "edit\ne2e4\n.\nusermove e2e4\nping 1\n",
         notLegalNow("e2e4") + "move g8f6\npong 1\n"},
        {"SetboardBeforeAnyNewIsAnsweredAsAfterIt",
         "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nusermove e2e4\n"
         "ping 1\n",
         "move g8f6\npong 1\n"},
        // Text shaped like a move but off the board is an illegal move; Scid's "ponder"
        // is taken quietly.
        {"OffTheBoardMoveIsIllegal", "e9e4\nz0a1q\nponder off\nponder on\nping 1\n",
         "Illegal move: e9e4\nIllegal move: z0a1q\npong 1\n"},
        // setboard.
        {"SetboardWithEnPassant",
         "setboard rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3\nforce\n"
         "usermove e5d6\nusermove e5f6\nping 1\n",
         "Illegal move: e5d6\npong 1\n"},
        {"SetboardWithCastlingRights",
         "setboard r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1\nforce\nusermove e1c1\nusermove e1g1\n"
         "usermove e8g8\nusermove e8c8\nping 1\n",
         "Illegal move: e1c1\nIllegal move: e8g8\npong 1\n"},
        {"SetboardWithTheHalfmoveClock",
         "setboard 4k3/8/8/8/8/8/8/4K2R w K - 99 80\nforce\nusermove h1h2\nping 1\n",
         "1/2-1/2 (Draw game)\npong 1\n"},
        {"SetboardWithoutClocks",
         "new\nforce\nsetboard 6k1/8/8/8/8/8/8/6KR w - -\nusermove h1h8\nping 1\n", "pong 1\n"},
        {"SetboardThenGo", "new\nforce\nsetboard 7k/6pp/8/8/8/8/8/R5K1 w - - 0 1\ngo\nping 1\n",
         "move a1a8\npong 1\n"},
        {"SetboardThenUndoIsNotLegalNow",
         "new\nforce\nsetboard 7k/6pp/8/8/8/8/8/R5K1 w - - 0 1\nundo\nusermove a1a8\nundo\n"
         "usermove a1a8\nping 1\n",
         notLegalNow("undo") + "1-0 (White wins)\n1-0 (White wins)\npong 1\n"},
        {"SetboardRefusals",
         AFTER_E4 + "setboard\nsetboard junk\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\n"
                    "setboard 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1\n"
                    "setboard 4k3/8/8/8/8/8/8/4K3 w - e3 0 1\n"
                    "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1\n"
                    "usermove e7e5\nping 1\n",
         ILLEGAL_POSITION + illegalPosition("junk") + illegalPosition("8/8/8/8/8/8/8/8 w - - 0 1") +
             illegalPosition("4k3/8/8/8/8/8/8/4R1K1 w - - 0 1") +
             illegalPosition("4k3/8/8/8/8/8/8/4K3 w - e3 0 1") +
             illegalPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1") +
             "pong 1\n"},
        // Piece sets a game cannot reach: more promoted pieces than pawns missing. Each is
        // refused alone, and the game from the last accepted one goes on.
        {"SetboardRefusesPromotedPiecesBeyondThePawnsMissing",
         "new\nforce\n"
         "setboard 4k3/8/8/8/8/8/QQQQQQQQ/QQ2K3 b - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/QQQQQQQQ/Q3K3 b - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 b - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/PPPPPPPP/RRR1K3 b - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/PPPPPPPP/BBB1K3 b - - 0 1\n"
         "setboard nnn1k3/pppppppp/8/8/8/8/8/4K3 w - - 0 1\n"
         "setboard QQQQQQQQ/QQQQQQQk/8/8/8/8/qqqqqqqK/qqqqqqqq w - - 0 1\n"
         "setboard 4k3/8/8/8/8/8/PPPPPP2/QQRRRK2 b - - 0 1\n"
         "usermove e8d7\nusermove f1g1\nping 1\n",
         illegalPosition("4k3/8/8/8/8/8/QQQQQQQQ/QQ2K3 b - - 0 1") +
             illegalPosition("4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 b - - 0 1") +
             illegalPosition("4k3/8/8/8/8/8/PPPPPPPP/RRR1K3 b - - 0 1") +
             illegalPosition("4k3/8/8/8/8/8/PPPPPPPP/BBB1K3 b - - 0 1") +
             illegalPosition("nnn1k3/pppppppp/8/8/8/8/8/4K3 w - - 0 1") +
             illegalPosition("QQQQQQQQ/QQQQQQQk/8/8/8/8/qqqqqqqK/qqqqqqqq w - - 0 1") + "pong 1\n"},
        {"EditRefusesPromotedPiecesBeyondThePawnsMissing",
         AFTER_E4 +
             editLines(
                 {"Ke1", "Qd1", "Qd2", "Pa2", "Pb2", "Pc2", "Pe2", "Pf2", "Pg2", "Ph2", "Pa3"},
                 {"Ke8"}) +
             "usermove e7e5\n" +
             editLines({"Ke1", "Qd1", "Qd2", "Pa2", "Pb2", "Pc2", "Pe2", "Pf2", "Pg2"}, {"Ke8"}) +
             "usermove e1f1\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        // hint.
        {"HintShowsTheMateAndPlaysNothing",
         forceGame(BEFORE_FOOLS_MATE) + "hint\nping 1\nusermove d8h4\nping 2\n",
         "Hint: d8h4\npong 1\n0-1 (Black wins)\npong 2\n"},
        {"HintAsWhite", forceGame(BEFORE_SCHOLARS_MATE) + "hint\nping 1\n", "Hint: h5f7\npong 1\n"},
        {"HintAfterMateWritesNothing",
         forceGame(BEFORE_FOOLS_MATE) + "usermove d8h4\nhint\nping 1\n",
         "0-1 (Black wins)\npong 1\n"},
        {"HintInASetUpPosition",
         "new\nforce\nsetboard 7k/6pp/8/8/8/8/8/R5K1 w - - 0 1\nhint\nping 1\n",
         "Hint: a1a8\npong 1\n"},
        // The obsolete colour commands, which XBoard sends before "edit" when a2a3 cannot
        // give Black the move.
        {"BlackGivesBlackTheMove", "new\nforce\nblack\nusermove e2e4\nusermove e7e5\nping 1\n",
         "Illegal move: e2e4\npong 1\n"},
        {"BlackThenEditThenGo", "new\nforce\nblack\n" + BLACK_MATES_ON_A1 + "go\nping 1\n",
         "move a8a1\npong 1\n"},
        {"WhiteGivesWhiteTheMoveBack", "new\nforce\nblack\nwhite\nusermove e2e4\nping 1\n",
         "pong 1\n"},
        {"BlackWithBlackToMoveKeepsTheGame", AFTER_E4 + "black\nundo\nusermove e2e4\nping 1\n",
         "pong 1\n"},
        {"BlackMakesTheEngineWhite",
         "new\nsetboard 7k/1p4pp/8/8/8/8/8/R5K1 w - - 0 1\nblack\nusermove b7b6\nping 1\n",
         "move a1a8\n1-0 (White wins)\npong 1\n"},
        {"BlackKeepsTheCastlingRights",
         "new\nforce\nsetboard r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1\nblack\nusermove e8g8\n"
         "usermove e8c8\nusermove e1c1\nusermove e1g1\nping 1\n",
         "Illegal move: e8g8\nIllegal move: e1c1\npong 1\n"},
        {"BlackWithWhiteInCheckIsRefused",
         "new\nforce\nsetboard 4k3/8/8/8/8/8/8/4K2r w - - 0 1\nblack\nusermove e1d2\nping 1\n",
         ILLEGAL_POSITION + "pong 1\n"},
        // help, for a person at the prompt.
        {"HelpListsTheCommandWords", "help\nping 1\n",
         "Commands: protover new xboard force go playother usermove ping quit accepted variant "
         "random result post easy hard ? level computer undo remove edit setboard hint rejected "
         "white black sd nopost st time otim memory cores name rating ics draw bk ponder analyze "
         "exit help\nMoves are typed as e2e4 or e7e8q; man kestrow tells more.\npong 1\n"},
        // rejected and bare moves.
        {"RejectedIsIgnored", "rejected name\nrejected reuse\nrejected\nping 1\n", "pong 1\n"},
        {"BareMovesArePlayed", "new\nforce\ne2e4\ne7e5\ne5e4\ng1f3 x\nping 1\n",
         "Illegal move: e5e4\n" + unknown("g1f3", "x") + "pong 1\n"},
    };
}

class SetupTranscript : public testing::TestWithParam<Transcript> {};

TEST_P(SetupTranscript, MatchesByteForByte) {
    const Transcript& transcript = GetParam();
    EXPECT_EQ(xboardSession(transcript.input), transcript.expected)
        << "input: \"" << printable(transcript.input) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Takeback, SetupTranscript, testing::ValuesIn(setupTranscripts()),
                         caseName<Transcript>);

// ---------------------------------------------------------------------------------------
// Games where the engine chooses: the shape of the output is fixed, the engine's moves are
// its own. Each move it writes must be accepted when the game is replayed in force mode.

// Matches `text` against `pattern`, in which "{move}" stands for one coordinate move text
// (four characters, then an upper-case letter for a promotion). Returns the moves matched.
std::optional<std::vector<std::string>> matchWithMoves(std::string_view pattern,
                                                       std::string_view text) {
    constexpr std::string_view PLACEHOLDER = "{move}";
    std::vector<std::string> moves;
    while (!pattern.empty()) {
        if (pattern.substr(0, PLACEHOLDER.size()) == PLACEHOLDER) {
            pattern.remove_prefix(PLACEHOLDER.size());
            if (text.size() < 4) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < 4; ++i) {
                const char low = i % 2 == 0 ? 'a' : '1';
                const char high = i % 2 == 0 ? 'h' : '8';
                if (text[i] < low || text[i] > high) {
                    return std::nullopt;
                }
            }
            std::size_t length = 4;
            if (text.size() > 4 && std::string_view("QRBN").find(text[4]) != std::string::npos) {
                length = 5;
            }
            moves.emplace_back(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            if (text.empty() || text.front() != pattern.front()) {
                return std::nullopt;
            }
            pattern.remove_prefix(1);
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) {
        return std::nullopt;
    }
    return moves;
}

struct OpenGame {
    std::string name;
    std::string input;    // after "xboard"
    std::string pattern;  // the output after "xboard"'s reply
    // The whole game as user moves for a replay in force mode; "$0", "$1" stand for the
    // engine's moves in the order written.
    std::vector<std::string> replay;
};

void PrintTo(const OpenGame& game, std::ostream* out) {
    *out << game.name;
}

// The user's moves after an engine move are legal whatever the engine chose (e7e6 after any
// first move of White, d2d4 after any reply to 1.e4), so no session depends on its choice.
const std::vector<OpenGame> OPEN_GAMES = {
    {"NewThenAWhiteMoveGetsOneReply",
     "new\nusermove e2e4\nping 1\n",
     "move {move}\npong 1\n",
     {"e2e4", "$0"}},
    {"EngineKeepsReplyingMoveAfterMove",
     "new\nusermove e2e4\nusermove d2d4\nping 1\n",
     "move {move}\nmove {move}\npong 1\n",
     {"e2e4", "$0", "d2d4", "$1"}},
    {"GoBeforeNewPlaysWhitesFirstMove", "go\nping 1\n", "move {move}\npong 1\n", {"$0"}},
    {"GoBeforeNewThenTheEngineRepliesAsWhite",
     "go\nusermove e7e6\nping 1\n",
     "move {move}\nmove {move}\npong 1\n",
     {"$0", "e7e6", "$1"}},
    {"ForceForBothSidesThenGoMovesForWhite",
     "new\nforce\nusermove e2e4\nusermove e7e5\nping 1\ngo\nping 2\n",
     "pong 1\nmove {move}\npong 2\n",
     {"e2e4", "e7e5", "$0"}},
    {"ForceThenGoMovesForBlackAndKeepsPlayingBlack",
     "new\nforce\nusermove e2e4\ngo\nusermove d2d4\nping 1\n",
     "move {move}\nmove {move}\npong 1\n",
     {"e2e4", "$0", "d2d4", "$1"}},
    {"GoTwicePlaysBothSides",
     "go\ngo\nping 1\n",
     "move {move}\nmove {move}\npong 1\n",
     {"$0", "$1"}},
    {"PlayotherAfterNewWritesNothingAndRepliesToWhite",
     "new\nplayother\nping 1\nusermove e2e4\nping 2\n",
     "pong 1\nmove {move}\npong 2\n",
     {"e2e4", "$0"}},
    {"PlayotherThenGoPlaysWhite",
     "new\nplayother\ngo\nusermove e7e6\nping 1\n",
     "move {move}\nmove {move}\npong 1\n",
     {"$0", "e7e6", "$1"}},
    {"PlayotherInForceModeWithBlackToMovePlaysWhite",
     "new\nforce\nusermove e2e4\nplayother\nping 1\nusermove e7e5\nping 2\n",
     "pong 1\nmove {move}\npong 2\n",
     {"e2e4", "e7e5", "$0"}},
    {"ForceStopsTheReplies",
     "new\nusermove e2e4\nforce\nusermove d2d4\nping 1\n",
     "move {move}\npong 1\n",
     {"e2e4", "$0", "d2d4"}},
    // GNOME Chess never sends "new": its force holds for the first move, and "go" then
    // makes the engine Black and answers once.
    {"GnomeChessOpeningSequence",
     "random\nforce\nusermove e2e4\nping 1\ngo\nping 2\n",
     "pong 1\nmove {move}\npong 2\n",
     {"e2e4", "$0"}},
    {"GnomeChessOpeningSequenceWithABareMove",
     "random\nforce\ne2e4\ngo\nping 1\n",
     "move {move}\npong 1\n",
     {"e2e4", "$0"}},
    {"ForceBeforeAnyGameHoldsUntilGo",
     "force\nusermove e2e4\nusermove e7e5\nping 1\ngo\nusermove a7a6\nping 2\n",
     "pong 1\nmove {move}\nmove {move}\npong 2\n",
     {"e2e4", "e7e5", "$0", "a7a6", "$1"}},
    {"UsermoveBeforeAnyGameStartsOneWithTheEngineAsBlack",
     "usermove e2e4\nping 1\n",
     "move {move}\npong 1\n",
     {"e2e4", "$0"}},
    {"InputEndingAfterAMoveWithoutNewline", "new\nusermove e2e4", "move {move}\n", {"e2e4", "$0"}},
    {"InputEndingAfterGoWithoutNewline",
     "new\nforce\nusermove e2e4\ngo",
     "move {move}\n",
     {"e2e4", "$0"}},
};

class OpenGameSession : public testing::TestWithParam<OpenGame> {};

TEST_P(OpenGameSession, HasTheExpectedShapeAndLegalMoves) {
    const OpenGame& game = GetParam();
    const std::string output = xboardSession(game.input);
    const auto moves = matchWithMoves(game.pattern, output);
    ASSERT_TRUE(moves.has_value()) << "expected the shape \"" << printable(game.pattern)
                                   << "\", got \"" << printable(output) << "\"";
    std::vector<std::string> replay;
    for (const std::string& move : game.replay) {
        replay.push_back(move[0] == '$' ? moves->at(static_cast<std::size_t>(move[1] - '0'))
                                        : move);
    }
    // In force mode every move is only checked and applied: a move of the wrong side, or one
    // that is not legal, would write "Illegal move".
    EXPECT_EQ(xboardSession(forceGame(replay) + "ping 1\n"), "pong 1\n")
        << "the engine's moves " << printable(output) << " do not replay";
}

INSTANTIATE_TEST_SUITE_P(Games, OpenGameSession, testing::ValuesIn(OPEN_GAMES), caseName<OpenGame>);

// The same sessions, compared with each other: starting a game in different ways leaves the
// engine in the same state.
struct SameGame {
    std::string name;
    std::string input;
    std::string expectedPrefix;  // written before the part that equals the reference
    std::string reference;
};

void PrintTo(const SameGame& game, std::ostream* out) {
    *out << game.name;
}

const std::string NEW_GAME_E4 = "new\nusermove e2e4\nping 1\n";

const std::vector<SameGame> SAME_GAMES = {
    {"UsermoveBeforeAnyGameRepliesAsAfterNew", "usermove e2e4\nping 1\n", "", NEW_GAME_E4},
    {"NewManyTimesIsOneNew", "new\nnew\nnew\nusermove e2e4\nping 1\n", "", NEW_GAME_E4},
    {"NewAfterAForceGameRestarts", forceGame({"e2e4", "e7e5", "g1f3", "b8c6"}) + NEW_GAME_E4, "",
     NEW_GAME_E4},
    {"NewAfterMateRestarts", forceGame(BEFORE_FOOLS_MATE) + "usermove d8h4\n" + NEW_GAME_E4,
     "0-1 (Black wins)\n", NEW_GAME_E4},
    {"NewAfterTheEngineMatedRestarts", forceGame(BEFORE_FOOLS_MATE) + "go\n" + NEW_GAME_E4,
     "move d8h4\n", NEW_GAME_E4},
    // After "go" the engine plays White; "new" makes it Black again.
    {"NewAfterGoMakesTheEngineBlackAgain", "go\nnew\nping 0\n" + NEW_GAME_E4, "{move}\npong 0\n",
     NEW_GAME_E4},
    {"NewAfterPlayotherMakesTheEngineBlackAgain",
     "new\nforce\nusermove e2e4\nplayother\nnew\nping 0\n" + NEW_GAME_E4, "pong 0\n", NEW_GAME_E4},
    {"NewAfterForceLeavesForceMode", "new\nforce\nnew\n" + NEW_GAME_E4, "", NEW_GAME_E4},
};

class SameGameSession : public testing::TestWithParam<SameGame> {};

TEST_P(SameGameSession, EndsLikeTheReference) {
    const SameGame& game = GetParam();
    const std::string reference = xboardSession(game.reference);
    const std::string output = xboardSession(game.input);
    std::string prefix = game.expectedPrefix;
    if (prefix.substr(0, 6) == "{move}") {
        // One engine move of the earlier game, whichever it was.
        const std::size_t end = output.find('\n');
        ASSERT_TRUE(matchWithMoves("move {move}", output.substr(0, end)).has_value())
            << printable(output);
        prefix = output.substr(0, end) + prefix.substr(6);
    }
    EXPECT_EQ(output, prefix + reference) << "input: \"" << printable(game.input) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Games, SameGameSession, testing::ValuesIn(SAME_GAMES), caseName<SameGame>);

// The prompt mode shows the same game, with a prompt before every read.
TEST(GamesAtThePrompt, EngineReplyComesBetweenPrompts) {
    const std::string output = afterBanner(session("new\nusermove e2e4\nping 1\n"));
    EXPECT_TRUE(matchWithMoves("> > move {move}\n> pong 1\n> ", output).has_value())
        << printable(output);
}

// ---------------------------------------------------------------------------------------
// Bad input: a rejected line writes its own error and changes nothing. Each case runs a
// session with the line inserted between two pings and the same session without it; the
// output between the two pongs is the line's own, and the rest must be the same.

struct GameContext {
    std::string name;
    std::string prefix;  // after "xboard"
    std::string suffix;  // shows the state the game is in
};

const GameContext BEFORE_ANY_GAME{"BeforeAnyGame", "", "usermove e2e4\n"};
// The engine plays Black and has answered 1.e4; White is to move.
const GameContext ENGINE_REPLYING{"MidGame", "new\nusermove e2e4\n", "usermove d2d4\n"};
// Force mode after 1.e4 e5; "go" lets the engine choose White's move.
const GameContext FORCE_MODE{"ForceMode", forceGame({"e2e4", "e7e5"}),
                             "usermove g1f3\nusermove b8c6\ngo\n"};
// Black has mated White.
const GameContext GAME_OVER{"AfterMate", forceGame(BEFORE_FOOLS_MATE) + "usermove d8h4\n",
                            "go\nusermove e1f2\nnew\nusermove e2e4\n"};
// Force mode with a White pawn on b7 next to Black's rook on a8.
const GameContext BEFORE_PROMOTING{"BeforePromotion", forceGame(BEFORE_PROMOTION),
                                   "usermove b7a8q\nusermove d8a8\ngo\n"};

const std::vector<const GameContext*> ALL_CONTEXTS = {&BEFORE_ANY_GAME, &ENGINE_REPLYING,
                                                      &FORCE_MODE, &GAME_OVER};

struct BadLine {
    std::string name;
    const GameContext* context;
    std::string line;
    std::string ownOutput;
    // Set when the line holds a byte that the engine may or may not echo (NUL): its output
    // is then one line that begins with ownOutput.
    bool ownOutputIsPrefix = false;
};

void PrintTo(const BadLine& bad, std::ostream* out) {
    *out << bad.name;
}

std::string unrecognized(const std::string& argument) {
    return "Error (unrecognized move): usermove " + argument + "\n";
}

std::string unknown(const std::string& word, const std::string& argument) {
    return "Error (unknown command): " + word + " " + argument + "\n";
}

std::vector<BadLine> badLines() {
    struct Rejected {
        std::string name;
        std::string line;
        std::string ownOutput;
        bool ownOutputIsPrefix = false;
    };
    // Rejected the same way in every state of the game.
    const std::vector<Rejected> everywhere = {
        {"UsermoveWithNothing", "usermove\n", unrecognized("")},
        {"UsermoveWithEmptyArgument", "usermove \n", unrecognized("")},
        {"UsermoveWithTwoBlanks", "usermove  e2e4\n", unrecognized(" e2e4")},
        {"UsermoveWithTrailingBlank", "usermove e2e4 \n", unrecognized("e2e4 ")},
        {"UsermoveRankOffTheBoard", "usermove e2e9\n", unrecognized("e2e9")},
        {"UsermoveRankZero", "usermove e0e1\n", unrecognized("e0e1")},
        {"UsermoveFileOffTheBoard", "usermove i2i4\n", unrecognized("i2i4")},
        {"UsermoveUpperCaseSquares", "usermove E2E4\n", unrecognized("E2E4")},
        {"UsermoveGarbage", "usermove xyzzy\n", unrecognized("xyzzy")},
        {"UsermoveTooShort", "usermove e2\n", unrecognized("e2")},
        {"UsermoveTooLong", "usermove e2e4e5\n", unrecognized("e2e4e5")},
        {"UsermoveNoPromotionLetter", "usermove e2e4x\n", unrecognized("e2e4x")},
        {"UsermoveKingAsPromotion", "usermove b7a8k\n", unrecognized("b7a8k")},
        {"UsermoveEndingInCarriageReturn", "usermove e2e4\r\n", unrecognized("e2e4\r")},
        {"UsermoveByteAbove127", "usermove e2e4\xFF\n", unrecognized("e2e4\xFF")},
        {"UsermoveUtf8Knight",
         "usermove \xE2\x99\x9E"
         "f3\n",
         unrecognized("\xE2\x99\x9E"
                      "f3")},
        {"UsermoveHighByteSquare",
         "usermove e\xB2"
         "e4\n",
         unrecognized("e\xB2"
                      "e4")},
        {"UsermoveNulAfterTheMove", "usermove e2e4\0\n"s,
         "Error (unrecognized move): usermove e2e4", true},
        {"UsermoveNulInsideTheMove", "usermove e2\0e4\n"s, "Error (unrecognized move): usermove e2",
         true},
        {"UsermoveSeparatedByTab", "usermove\te2e4\n", unknown("usermove\te2e4", "")},
        {"UsermovePawnThroughAPiece", "usermove e2e5\n", "Illegal move: e2e5\n"},
        {"UsermoveCastlingThroughPieces", "usermove e1g1\n", "Illegal move: e1g1\n"},
        {"UsermovePromotionLetterOnAPawnPush", "usermove e2e4q\n", "Illegal move: e2e4q\n"},
        {"UsermoveFromAnEmptySquare", "usermove d5d4\n", "Illegal move: d5d4\n"},
        {"UsermoveToTheSameSquare", "usermove g1g1\n", "Illegal move: g1g1\n"},
        {"NewWithCarriageReturn", "new\r\n", unknown("new\r", "")},
        {"GoWithCarriageReturn", "go\r\n", unknown("go\r", "")},
        {"ForceWithTab", "force\t\n", unknown("force\t", "")},
        {"PlayotherWithTab", "playother\t\n", unknown("playother\t", "")},
        {"QuitWithCarriageReturn", "quit\r\n", unknown("quit\r", "")},
        {"LoneTab", "\t\n", unknown("\t", "")},
        {"EmptyLine", "\n", unknown("", "")},
        {"NulLine", "\0\n"s, "Error (unknown command): ", true},
        {"GoWithNul", "go\0\n"s, "Error (unknown command): go", true},
        {"BytesAbove127", "\xC3\xA9\xFF\x80\n", unknown("\xC3\xA9\xFF\x80", "")},
        {"UpperCaseNew", "NEW\n", unknown("NEW", "")},
        {"LineOf1500Bytes", times(1500, 'a') + "\n",
         unknown(times(1023, 'a'), "") + unknown(times(477, 'a'), "")},
        // A legal move padded to 1500 bytes: the first piece is too long to be a move, the
        // second is blanks (an empty word).
        {"LongUsermoveLine", "usermove d2d4" + times(1487, ' ') + "\n",
         unrecognized("d2d4" + times(1010, ' ')) + unknown("", times(476, ' '))},
        {"Protover", "protover 2\n", FEATURE_BLOCK},
        {"Xboard", "xboard\n", XBOARD_REPLY},
        {"PingWithNul", "ping a\0b\n"s, "pong a", true},
    };
    std::vector<BadLine> cases;
    for (const GameContext* context : ALL_CONTEXTS) {
        for (const Rejected& rejected : everywhere) {
            cases.push_back({context->name + "_" + rejected.name, context, rejected.line,
                             rejected.ownOutput, rejected.ownOutputIsPrefix});
        }
        std::string ignored;
        for (const std::string& command : IGNORED_COMMANDS) {
            ignored += command + "\n";
        }
        cases.push_back({context->name + "_IgnoredCommands", context, ignored, ""});
    }
    const std::vector<BadLine> particular = {
        {"BeforeAnyGame_UsermoveForBlack", &BEFORE_ANY_GAME, "usermove e7e5\n",
         "Illegal move: e7e5\n"},
        {"BeforeAnyGame_UsermoveKnightToOwnPawn", &BEFORE_ANY_GAME, "usermove g1e2\n",
         "Illegal move: g1e2\n"},
        {"MidGame_UsermovePawnAlreadyMoved", &ENGINE_REPLYING, "usermove e2e4\n",
         "Illegal move: e2e4\n"},
        {"MidGame_UsermoveForTheEngine", &ENGINE_REPLYING, "usermove a7a6\n",
         "Illegal move: a7a6\n"},
        {"MidGame_ForceThenPlayother", &ENGINE_REPLYING, "force\nplayother\n", ""},
        {"ForceMode_UsermoveForTheWrongSide", &FORCE_MODE, "usermove d7d5\n",
         "Illegal move: d7d5\n"},
        {"ForceMode_ForceAgain", &FORCE_MODE, "force\n", ""},
        {"AfterMate_UsermoveLegalBeforeTheMate", &GAME_OVER, "usermove e2e4\n",
         "Illegal move: e2e4\n"},
        {"AfterMate_UsermoveKingOutOfCheck", &GAME_OVER, "usermove e1f2\n", "Illegal move: e1f2\n"},
        {"AfterMate_GoTwice", &GAME_OVER, "go\ngo\n", ""},
        {"BeforePromotion_KingLetter", &BEFORE_PROMOTING, "usermove b7a8k\n",
         unrecognized("b7a8k")},
        {"BeforePromotion_PawnLetter", &BEFORE_PROMOTING, "usermove b7a8p\n",
         unrecognized("b7a8p")},
        {"BeforePromotion_LetterWithBlank", &BEFORE_PROMOTING, "usermove b7a8 q\n",
         unrecognized("b7a8 q")},
        {"BeforePromotion_DiagonalWithoutCapture", &BEFORE_PROMOTING, "usermove b7c8q\n",
         "Illegal move: b7c8q\n"},
        {"BeforePromotion_LetterOnANonPromotion", &BEFORE_PROMOTING, "usermove g1f3q\n",
         "Illegal move: g1f3q\n"},
    };
    cases.insert(cases.end(), particular.begin(), particular.end());
    return cases;
}

// Sessions without the bad line, shared by the cases of one context.
const std::string& referenceOutput(const std::string& input) {
    static std::map<std::string, std::string> outputs;
    const auto found = outputs.find(input);
    if (found != outputs.end()) {
        return found->second;
    }
    return outputs.emplace(input, xboardSession(input)).first->second;
}

class BadInput : public testing::TestWithParam<BadLine> {};

TEST_P(BadInput, WritesItsOwnOutputAndChangesNothing) {
    const BadLine& bad = GetParam();
    const GameContext& context = *bad.context;
    const std::string before = "ping 901\n";
    const std::string after = "ping 902\n";
    const std::string& reference =
        referenceOutput(withInterfaceLineEnds(context.prefix + before + after + context.suffix));
    const std::string output = xboardSession(
        withInterfaceLineEnds(context.prefix + before + bad.line + after + context.suffix));

    const std::size_t start = output.find("pong 901\n");
    ASSERT_NE(start, std::string::npos) << printable(output);
    const std::size_t ownStart = start + 9;
    const std::size_t ownEnd = output.find("pong 902\n", ownStart);
    ASSERT_NE(ownEnd, std::string::npos)
        << "the session stopped at the bad line: " << printable(output);
    const std::string own = output.substr(ownStart, ownEnd - ownStart);
    if (bad.ownOutputIsPrefix) {
        EXPECT_EQ(own.substr(0, bad.ownOutput.size()), bad.ownOutput) << printable(own);
        EXPECT_TRUE(!own.empty() && own.find('\n') == own.size() - 1)
            << "expected one line, got \"" << printable(own) << "\"";
    } else {
        EXPECT_EQ(own, bad.ownOutput);
    }
    EXPECT_EQ(output.substr(0, ownStart) + output.substr(ownEnd), reference)
        << "the bad line changed the game";
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadInput, testing::ValuesIn(badLines()), caseName<BadLine>);

// The references themselves show the states the bad lines are inserted into.
TEST(BadInputContexts, ShowTheGameTheyClaim) {
    const std::string pongs = "pong 901\npong 902\n";
    EXPECT_TRUE(matchWithMoves(pongs + "move {move}\n",
                               referenceOutput(BEFORE_ANY_GAME.prefix + "ping 901\nping 902\n" +
                                               BEFORE_ANY_GAME.suffix))
                    .has_value());
    EXPECT_TRUE(matchWithMoves("move {move}\n" + pongs + "move {move}\n",
                               referenceOutput(ENGINE_REPLYING.prefix + "ping 901\nping 902\n" +
                                               ENGINE_REPLYING.suffix))
                    .has_value());
    EXPECT_TRUE(matchWithMoves(
                    pongs + "move {move}\n",
                    referenceOutput(FORCE_MODE.prefix + "ping 901\nping 902\n" + FORCE_MODE.suffix))
                    .has_value());
    EXPECT_TRUE(matchWithMoves(
                    "0-1 (Black wins)\n" + pongs + "Illegal move: e1f2\nmove {move}\n",
                    referenceOutput(GAME_OVER.prefix + "ping 901\nping 902\n" + GAME_OVER.suffix))
                    .has_value());
    EXPECT_TRUE(matchWithMoves(pongs + "move {move}\n",
                               referenceOutput(BEFORE_PROMOTING.prefix + "ping 901\nping 902\n" +
                                               BEFORE_PROMOTING.suffix))
                    .has_value());
}

// ---------------------------------------------------------------------------------------
// UCI: chosen by a first line "uci". Scores and moves come from positions whose results the
// bench's golden file pins (tests/golden/search.txt holds the best child's score, the
// negation of the root's), node counts from perft: a search of depth d is called on every
// path of up to d plies, so on perft(0) + ... + perft(d) nodes.

// The reply to "uci", after the version.
const std::string UCI_REPLY_TAIL =
    "\nid author the Kestrow developers\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name Depth type spin default 3 min 1 max 3\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 955 min 600 max 955\n"
    "uciok\n";

// Times vary: " nps R time T " becomes " nps _ time _ ".
std::string withoutTimes(std::string text) {
    for (std::size_t at = text.find(" nps "); at != std::string::npos;
         at = text.find(" nps ", at + 1)) {
        const std::size_t time = text.find(" time ", at);
        const std::size_t end = text.find(' ', time + 6);
        if (time == std::string::npos || end == std::string::npos) {
            break;
        }
        text.replace(at, end - at, " nps _ time _");
    }
    return text;
}

// A UCI session: the output after the banner, the prompt and the reply to "uci", with the
// times taken out.
std::string uciSession(const std::string& commands) {
    const std::string output = afterBanner(session("uci\n" + commands));
    const std::string head = "> \nid name Kestrow ";
    EXPECT_EQ(output.substr(0, head.size()), head) << printable(output);
    const std::size_t tail = output.find(UCI_REPLY_TAIL);
    if (tail == std::string::npos) {
        ADD_FAILURE() << "no reply to uci: " << printable(output);
        return output;
    }
    return withoutTimes(output.substr(tail + UCI_REPLY_TAIL.size()));
}

TEST(UciHandshake, NamesTheEngineAndItsOptionsAfterThePrompt) {
    const std::string output = afterBanner(session("uci\n"));
    const std::string head = "> \nid name Kestrow ";
    ASSERT_EQ(output.substr(0, head.size()), head);
    const std::size_t versionEnd = output.find('\n', head.size());
    ASSERT_NE(versionEnd, std::string::npos);
    EXPECT_GT(versionEnd, head.size()) << "the version is missing";
    EXPECT_EQ(output.substr(versionEnd), UCI_REPLY_TAIL);
}

struct FirstLineCase {
    std::string name;
    std::string input;
    bool uci;
};

void PrintTo(const FirstLineCase& test, std::ostream* out) {
    *out << test.name;
}

const std::vector<FirstLineCase> FIRST_LINES = {
    {"Uci", "uci\n", true},
    {"UciAtTheEndOfInput", "uci", true},
    {"UciWithBlanksTabsAndCarriageReturn", " \t uci\t \r\n", true},
    {"UciAfter2000Blanks", times(2000, ' ') + "uci\n", true},
    {"UciBefore2000Blanks", "uci" + times(2000, ' ') + "\n", true},
    {"UpperCase", "UCI\n", false},
    {"UciWithAnArgument", "uci x\n", false},
    {"Ucinewgame", "ucinewgame\n", false},
    {"CarriageReturnInside", "uci\r \n", false},
    {"EmptyLineFirst", "\nuci\n", false},
    {"XboardFirst", "xboard\nuci\n", false},
};

class FirstLine : public testing::TestWithParam<FirstLineCase> {};

// UCI for the one line, the XBoard protocol byte for byte otherwise: the line is then read in
// the XBoard protocol's pieces, as if nothing had looked at it first.
TEST_P(FirstLine, ChoosesTheProtocol) {
    const FirstLineCase& test = GetParam();
    // An input that ends inside its first line gets nothing after it.
    const bool ended = !test.input.ends_with('\n');
    const std::string output = afterBanner(session(test.input + (ended ? "" : "isready\n")));
    if (test.uci) {
        EXPECT_EQ(output.substr(0, 3), "> \n");
        EXPECT_TRUE(output.ends_with(UCI_REPLY_TAIL + (ended ? "" : "readyok\n")))
            << printable(output);
    } else {
        EXPECT_EQ(output.find("uciok"), std::string::npos) << printable(output);
        EXPECT_NE(output.find("Error (unknown command): isready \n"), std::string::npos)
            << printable(output);
    }
}

INSTANTIATE_TEST_SUITE_P(Uci, FirstLine, testing::ValuesIn(FIRST_LINES), caseName<FirstLineCase>);

TEST(FirstLine, LongNonUciLinesArriveInTheSamePiecesAsBefore) {
    // Blanks that could still precede "uci", until the x: the XBoard reader's pieces of 1,023
    // bytes all the same.
    const std::string blanks = times(1500, ' ') + "x" + times(600, ' ');
    EXPECT_EQ(afterBanner(session(blanks + "\nping 1\n")),
              "> " + unknown("", times(1022, ' ')) + "> " +
                  unknown("", times(476, ' ') + "x" + times(545, ' ')) + "> " +
                  unknown("", times(54, ' ')) + "> pong 1\n> ");
}

struct UciTranscript {
    std::string name;
    std::string input;
    std::string expected;  // after the reply to "uci", times taken out
};

void PrintTo(const UciTranscript& transcript, std::ostream* out) {
    *out << transcript.name;
}

std::string info(const std::string& rest) {
    return "info " + rest + "\n";
}

std::string tell(const std::string& text) {
    return "info string " + text + "\n";
}

const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const std::string QUEEN_UP = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
const std::string ROOK_DOWN = "r3k3/8/8/8/8/8/8/4K3 w - - 0 1";
const std::string BACK_RANK_MATE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// White to move with a king on a1 and a pawn on h2: both pawn moves allow Qa4 mate.
const std::string MATED_NEXT = "8/8/8/8/8/1q6/2k4P/K7 w - - 0 1";
const std::string STALEMATE = "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1";
const std::string FIFTY_MOVES = "4k3/8/8/8/8/8/8/R3K3 w - - 100 80";
const std::string START_DEPTH_1 =
    info("depth 1 multipv 1 score cp -22 nodes 21 nps _ time _ pv a2a4");
// A search reports each depth in turn, each a whole search of its own.
const std::string START_DEPTH_2 =
    START_DEPTH_1 + info("depth 2 multipv 1 score cp 32 nodes 421 nps _ time _ pv e2e4 b8c6");
const std::string START_DEPTH_3 =
    START_DEPTH_2 +
    info("depth 3 multipv 1 score cp -31 nodes 9323 nps _ time _ pv f2f4 d7d5 f4f5");

std::vector<UciTranscript> uciTranscripts() {
    return {
        {"IsreadyAnswersAtOnce", "isready\n", "readyok\n"},
        {"SilentCommands", "debug on\nregister later\nucinewgame\n\n \t \n\r\nisready\n",
         "readyok\n"},
        {"UnknownCommandsAreToldNeverErrors", "protover 2\nxboard\nnew\nping 1\nUCI\n",
         tell("unknown command: protover 2") + tell("unknown command: xboard") +
             tell("unknown command: new") + tell("unknown command: ping 1") +
             tell("unknown command: UCI")},
        {"StartPosition", "position startpos\ngo\n", START_DEPTH_3 + "bestmove f2f4 ponder d7d5\n"},
        {"GoBeforeAnyPositionSearchesTheStart", "go\n",
         START_DEPTH_3 + "bestmove f2f4 ponder d7d5\n"},
        {"GoTwiceSearchesTheSamePositionAgain", "go depth 3\ngo\n",
         START_DEPTH_3 + "bestmove f2f4 ponder d7d5\n" + START_DEPTH_3 +
             "bestmove f2f4 ponder d7d5\n"},
        {"ScoresRoundToTheNearestCentipawn", "position fen " + QUEEN_UP + "\ngo\n",
         info("depth 1 multipv 1 score cp 938 nodes 22 nps _ time _ pv d1a4") +
             info("depth 2 multipv 1 score cp 931 nodes 95 nps _ time _ pv d1d4 e8f8") +
             info("depth 3 multipv 1 score cp 934 nodes 1946 nps _ time _ pv d1d6 e8f7 d6c7") +
             "bestmove d1d6 ponder e8f7\n"},
        {"HalvesRoundAwayFromZero", "position fen " + ROOK_DOWN + "\ngo\n",
         info("depth 1 multipv 1 score cp -502 nodes 6 nps _ time _ pv e1d1") +
             info("depth 2 multipv 1 score cp -533 nodes 81 nps _ time _ pv e1d2 a8a2") +
             info("depth 3 multipv 1 score cp -513 nodes 546 nps _ time _ pv e1d1 a8a5 d1c1") +
             "bestmove e1d1 ponder a8a5\n"},
        {"NodesOfDepthsOneAndTwo", "go depth 1\nucinewgame\ngo depth 2\n",
         START_DEPTH_1 + "bestmove a2a4\n" + START_DEPTH_2 + "bestmove e2e4 ponder b8c6\n"},
        {"NodesOfKiwipeteAtDepthTwo", "position fen " + KIWIPETE + "\ngo depth 2\n", "{kiwipete}"},
        // Depth: the smallest of go's depth, the Depth option and 3.
        {"GoDepthAboveThreeIsThree", "go depth 9\n", START_DEPTH_3 + "bestmove f2f4 ponder d7d5\n"},
        {"DepthOptionLimitsGoDepth", "setoption name Depth value 1\ngo depth 3\ngo\n",
         START_DEPTH_1 + "bestmove a2a4\n" + START_DEPTH_1 + "bestmove a2a4\n"},
        // A limited strength chooses the deepest level whose rating does not exceed UCI_Elo
        // (600, 845 and 955 for one to three plies), in place of Depth; go's depth is still
        // the smaller.
        {"UciEloChoosesTheLevel",
         "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 844\ngo\n"
         "setoption name UCI_Elo value 845\ngo\nsetoption name uci_elo value 955\ngo depth 1\n"
         "setoption name UCI_LimitStrength value false\nsetoption name Depth value 1\ngo\n",
         START_DEPTH_1 + "bestmove a2a4\n" + START_DEPTH_2 + "bestmove e2e4 ponder b8c6\n" +
             START_DEPTH_1 + "bestmove a2a4\n" + START_DEPTH_1 + "bestmove a2a4\n"},
        {"UciEloAtItsDefaultIsTheFullDepth", "setoption name UCI_LimitStrength value true\ngo\n",
         START_DEPTH_3 + "bestmove f2f4 ponder d7d5\n"},
        {"BadStrengthOptionsChangeNothing",
         "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 599\n"
         "setoption name UCI_Elo value 956\nsetoption name UCI_LimitStrength value yes\ngo\n",
         tell("UCI_Elo runs from 600 to 955: name UCI_Elo value 599") +
             tell("UCI_Elo runs from 600 to 955: name UCI_Elo value 956") +
             tell("UCI_LimitStrength is true or false: name UCI_LimitStrength value yes") +
             START_DEPTH_3 + "bestmove f2f4 ponder d7d5\n"},
        {"BadGoDepthsSearchAtTheDepthOption",
         "setoption name depth value 1\ngo depth 0\ngo depth -2\ngo depth two\ngo depth\n",
         tell("depth must be at least 1: depth 0") + START_DEPTH_1 + "bestmove a2a4\n" +
             tell("depth must be at least 1: depth -2") + START_DEPTH_1 + "bestmove a2a4\n" +
             tell("depth must be at least 1: depth two") + START_DEPTH_1 + "bestmove a2a4\n" +
             tell("depth needs a number") + START_DEPTH_1 + "bestmove a2a4\n"},
        // A word that needs a number leaves a keyword after it alone; a number past the range
        // of an integer is more plies than any limit, and one below it fewer than one.
        {"AWordWithoutItsNumberLeavesTheNextKeyword",
         "setoption name Depth value 1\ngo depth searchmoves a2a3\ngo wtime depth 1\n",
         tell("depth needs a number") +
             info("depth 1 multipv 1 score cp -22 nodes 2 nps _ time _ pv a2a3") +
             "bestmove a2a3\n" + tell("wtime needs a number") + START_DEPTH_1 + "bestmove a2a4\n"},
        {"DepthsPastTheRangeOfAnInteger",
         "setoption name Depth value 1\ngo depth 99999999999999999999\n"
         "go depth -99999999999999999999\n",
         START_DEPTH_1 + "bestmove a2a4\n" +
             tell("depth must be at least 1: depth -99999999999999999999") + START_DEPTH_1 +
             "bestmove a2a4\n"},
        {"ClockAndLimitParametersAreIgnored",
         "go wtime 1000 btime 1000 winc 10 binc 10 movestogo 5 nodes 7 mate 2 movetime 1 depth 1\n",
         START_DEPTH_1 + "bestmove a2a4\n"},
        // Options.
        {"OptionNamesAreCaseInsensitive", "setoption name MULTIPV value 2\ngo depth 1\n",
         START_DEPTH_1 + info("depth 1 multipv 2 score cp -22 nodes 21 nps _ time _ pv a2a3") +
             "bestmove a2a4\n"},
        {"BadOptionsChangeNothing",
         "setoption name Hash value 16\nsetoption name MultiPV value 0\n"
         "setoption name MultiPV value 257\nsetoption name Depth value 4\n"
         "setoption name Depth value x\nsetoption name Depth\nsetoption Depth value 1\ngo\n",
         tell("unknown option: Hash") + tell("MultiPV runs from 1 to 256: name MultiPV value 0") +
             tell("MultiPV runs from 1 to 256: name MultiPV value 257") +
             tell("Depth runs from 1 to 3: name Depth value 4") +
             tell("Depth runs from 1 to 3: name Depth value x") +
             tell("Depth runs from 1 to 3: name Depth") +
             tell("setoption needs a name: Depth value 1") + START_DEPTH_3 +
             "bestmove f2f4 ponder d7d5\n"},
        // Mates and positions without a move.
        {"MateInOne", "position fen " + BACK_RANK_MATE + "\nsetoption name MultiPV value 2\ngo\n",
         info("depth 1 multipv 1 score mate 1 nodes 18 nps _ time _ pv a1a8") +
             info("depth 1 multipv 2 score cp 195 nodes 18 nps _ time _ pv a1a2") +
             info("depth 2 multipv 1 score mate 1 nodes 146 nps _ time _ pv a1a8") +
             info("depth 2 multipv 2 score cp 212 nodes 146 nps _ time _ pv a1a4 g8f8") +
             info("depth 3 multipv 1 score mate 1 nodes 2459 nps _ time _ pv a1a8") +
             info("depth 3 multipv 2 score cp 296 nodes 2459 nps _ time _ pv a1a7 g7g5 a7f7") +
             "bestmove a1a8\n"},
        // Both moves score alike; the double push comes first in the move list.
        {"MatedInOne", "position fen " + MATED_NEXT + "\nsetoption name MultiPV value 3\ngo\n",
         info("depth 1 multipv 1 score cp -824 nodes 3 nps _ time _ pv h2h4") +
             info("depth 1 multipv 2 score cp -824 nodes 3 nps _ time _ pv h2h3") +
             info("depth 2 multipv 1 score mate -1 nodes 55 nps _ time _ pv h2h4 b3a4") +
             info("depth 2 multipv 2 score mate -1 nodes 55 nps _ time _ pv h2h3 b3a4") +
             info("depth 3 multipv 1 score mate -1 nodes 118 nps _ time _ pv h2h4 b3a4") +
             info("depth 3 multipv 2 score mate -1 nodes 118 nps _ time _ pv h2h3 b3a4") +
             "bestmove h2h4 ponder b3a4\n"},
        {"Checkmated", "position startpos moves f2f3 e7e5 g2g4 d8h4\ngo\n",
         "info depth 0 score mate 0\nbestmove (none)\n"},
        {"Stalemated", "position fen " + STALEMATE + "\ngo\n",
         "info depth 0 score cp 0\nbestmove (none)\n"},
        {"FiftyMoveRule", "position fen " + FIFTY_MOVES + "\ngo\n",
         "info depth 0 score cp 0\n" + tell("draw by the fifty-move rule") + "bestmove (none)\n"},
        // searchmoves.
        {"SearchmovesLimitsTheRootMoves",
         "position startpos moves f2f3 e7e5\nsetoption name MultiPV value 5\n"
         "go searchmoves g2g4 depth 3\n",
         info("depth 1 multipv 1 score cp -32 nodes 2 nps _ time _ pv g2g4") +
             info("depth 2 multipv 1 score mate -1 nodes 32 nps _ time _ pv g2g4 d8h4") +
             info("depth 3 multipv 1 score mate -1 nodes 607 nps _ time _ pv g2g4 d8h4") +
             "bestmove g2g4 ponder d8h4\n"},
        {"SearchmovesDropsWhatIsNoLegalMove", "go searchmoves e2e5 E2E4 e7e8 e2e4 depth 1\n",
         tell("illegal move: e2e5 in searchmoves") + tell("malformed move: E2E4 in searchmoves") +
             tell("illegal move: e7e8 in searchmoves") +
             info("depth 1 multipv 1 score cp -22 nodes 2 nps _ time _ pv e2e4") +
             "bestmove e2e4\n"},
        {"SearchmovesWithNoneLeftSearchesAll", "go searchmoves e2e5 depth 1\n",
         tell("illegal move: e2e5 in searchmoves") + START_DEPTH_1 + "bestmove a2a4\n"},
        // Held results.
        {"InfiniteHoldsTheBestmoveUntilStop", "go depth 1 infinite\nisready\nstop\nstop\n",
         START_DEPTH_1 + "readyok\nbestmove a2a4\n"},
        {"PonderhitReleasesThePonderResult", "go ponder depth 1\nponderhit\n",
         START_DEPTH_1 + "bestmove a2a4\n"},
        {"PositionReleasesTheHeldResult", "go infinite depth 1\nposition startpos moves e2e4\n",
         START_DEPTH_1 + "bestmove a2a4\n"},
        {"GoReleasesTheHeldResult", "go infinite depth 1\ngo depth 1\n",
         START_DEPTH_1 + "bestmove a2a4\n" + START_DEPTH_1 + "bestmove a2a4\n"},
        {"UcinewgameReleasesTheHeldResult", "go infinite depth 1\nucinewgame\n",
         START_DEPTH_1 + "bestmove a2a4\n"},
        {"QuitReleasesTheHeldResult", "go infinite depth 1\nquit\nisready\n",
         START_DEPTH_1 + "bestmove a2a4\n"},
        {"StopWithNothingHeldWritesNothing", "stop\nponderhit\nisready\n", "readyok\n"},
        // Words are split at runs of blanks and tabs; a carriage return at the end goes.
        {"BlanksTabsAndCarriageReturns", "position\tstartpos  moves \t e2e4\r\ngo  depth\t1\r\n",
         info("depth 1 multipv 1 score cp -32 nodes 21 nps _ time _ pv b8c6") + "bestmove b8c6\n"},
    };
}

class UciSession : public testing::TestWithParam<UciTranscript> {};

TEST_P(UciSession, MatchesTheTranscript) {
    const UciTranscript& test = GetParam();
    std::string expected = test.expected;
    if (expected == "{kiwipete}") {
        // Kiwipete has 48 moves and 2,039 replies.
        const std::string output = uciSession(test.input);
        EXPECT_NE(output.find(" nodes 2088 "), std::string::npos) << output;
        return;
    }
    EXPECT_EQ(uciSession(test.input), expected) << "input: \"" << printable(test.input) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Uci, UciSession, testing::ValuesIn(uciTranscripts()),
                         caseName<UciTranscript>);

// A bad "position" says what is wrong in one line and leaves the position it found: the
// search after it is the search of the old position.
struct BadPosition {
    std::string name;
    std::string line;
    std::string told;
};

void PrintTo(const BadPosition& bad, std::ostream* out) {
    *out << bad.name;
}

const std::vector<BadPosition> BAD_POSITIONS = {
    {"IllegalMove", "position startpos moves e2e4 e7e5 e4e5", "illegal move: e4e5"},
    {"IllegalMoveFirst", "position startpos moves e7e5", "illegal move: e7e5"},
    {"MalformedMove", "position startpos moves e2e4 e7e9", "malformed move: e7e9"},
    {"UpperCaseSquares", "position startpos moves E2E4", "malformed move: E2E4"},
    {"UpperCasePromotion", "position fen 8/1P5k/8/8/8/8/8/K7 w - - 0 1 moves b7b8Q",
     "malformed move: b7b8Q"},
    {"PromotionWithoutLetter", "position fen 8/1P5k/8/8/8/8/8/K7 w - - 0 1 moves b7b8",
     "promotion letter missing: b7b8"},
    {"BadFen", "position fen rnbqkbnr/pppppppp/8/8 w KQkq - 0 1",
     "illegal position: rnbqkbnr/pppppppp/8/8 w KQkq - 0 1"},
    {"FenWithTwoWhiteKings", "position fen 4k3/8/8/8/8/8/8/K3K3 w - - 0 1",
     "illegal position: 4k3/8/8/8/8/8/8/K3K3 w - - 0 1"},
    {"FenSideNotToMoveInCheck", "position fen R3k3/8/8/8/8/8/8/4K3 w - - 0 1 moves a8b8",
     "illegal position: R3k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"EmptyFen", "position fen", "illegal position: "},
    {"NoPosition", "position", "position needs startpos or fen: "},
    {"StartposWithoutMovesWord", "position startpos e2e4",
     "position needs startpos or fen: startpos e2e4"},
    {"MovesWithoutStart", "position moves e2e4", "position needs startpos or fen: moves e2e4"},
    {"MoveAfterMate", "position startpos moves f2f3 e7e5 g2g4 d8h4 e2e4", "illegal move: e2e4"},
};

class UciBadPosition : public testing::TestWithParam<BadPosition> {};

TEST_P(UciBadPosition, IsToldAndKeepsTheOldPosition) {
    const BadPosition& bad = GetParam();
    const std::string before = "position startpos moves e2e4\n";
    const std::string after = "go depth 1\n";
    EXPECT_EQ(uciSession(before + bad.line + "\n" + after),
              tell(bad.told) + uciSession(before + after));
}

INSTANTIATE_TEST_SUITE_P(Uci, UciBadPosition, testing::ValuesIn(BAD_POSITIONS),
                         caseName<BadPosition>);

// The score of an info line, in centipawns, mates far beyond any.
double infoScore(const std::string& line) {
    const std::size_t at = line.find(" score ");
    if (line.compare(at + 7, 5, "mate ") == 0) {
        const int mate = std::stoi(line.substr(at + 12));
        return mate > 0 ? 1e9 - mate : -1e9 - mate;
    }
    return std::stod(line.substr(at + 10));
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Every root move in a line of its own, best first, and line 1 the move the XBoard protocol
// plays in the same position.
TEST(UciMultiPv, ListsEveryRootMoveBestFirstAndLineOneIsTheCecpMove) {
    const struct {
        std::string fen;
        std::size_t moves;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20},
        {KIWIPETE, 48},
        {"r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 0},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 0},
        {BACK_RANK_MATE, 0},
        {MATED_NEXT, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.fen);
        const std::string output =
            uciSession("setoption name MultiPV value 256\nposition fen " + test.fen + "\ngo\n");
        // The last depth's lines and the bestmove; depths 1 and 2 come before them.
        std::vector<std::string> lines;
        for (const std::string& line : linesOf(output)) {
            if (!line.starts_with("info depth 1 ") && !line.starts_with("info depth 2 ")) {
                lines.push_back(line);
            }
        }
        ASSERT_GE(lines.size(), 2u) << output;
        if (test.moves != 0) {
            EXPECT_EQ(lines.size(), test.moves + 1) << output;
        }
        std::string nodes;
        for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
            const std::string& line = lines[index];
            const std::string prefix = "info depth 3 multipv " + std::to_string(index + 1) + " ";
            ASSERT_EQ(line.substr(0, prefix.size()), prefix);
            const std::size_t at = line.find(" nodes ");
            const std::string lineNodes = line.substr(at, line.find(' ', at + 7) - at);
            EXPECT_TRUE(nodes.empty() || lineNodes == nodes) << "every line carries one count";
            nodes = lineNodes;
            if (index > 0) {
                EXPECT_GE(infoScore(lines[index - 1]), infoScore(line)) << line;
            }
        }
        const std::string first = lines.front().substr(lines.front().find(" pv ") + 4, 4);
        EXPECT_EQ(lines.back().substr(0, 13), "bestmove " + first);
        EXPECT_EQ(xboardSession("setboard " + test.fen + "\ngo\n"), "move " + first + "\n");
    }
}

// The knights out and back, with a pawn move of each side after every 88 plies so that the
// halfmove limit never comes: 270 plies, a line of over 1,300 bytes.
std::string longGame() {
    std::string moves;
    for (const std::string pawns : {"a2a3 a7a6", "b2b3 b7b6", "h2h3 h7h6"}) {
        for (const std::string& move : knightShuffle(88)) {
            moves += " " + move;
        }
        moves += " " + pawns;
    }
    return moves;
}

TEST(UciLongLines, AreReadWhole) {
    const std::string line = "position startpos moves" + longGame();
    ASSERT_GT(line.size(), 1300u);
    EXPECT_EQ(uciSession(line + "\ngo\n"),
              uciSession("position fen rnbqkbnr/2ppppp1/pp5p/8/8/PP5P/2PPPPP1/RNBQKBNR w KQkq - 0 "
                         "136\ngo\n"));
    // A thousand blanks between the words change nothing either.
    EXPECT_EQ(uciSession("position" + times(1000, ' ') + "startpos moves e2e4\ngo depth 1\n"),
              uciSession("position startpos moves e2e4\ngo depth 1\n"));
}

// The moves a game adds to the last position are played on in the same table: the answer is
// the one of the whole position set up afresh.
TEST(UciGame, PositionsOfOneGameFollowEachOther) {
    const std::string game =
        "position startpos moves e2e4\ngo\nposition startpos moves e2e4 "
        "g8f6 e4e5\ngo\nposition startpos moves e2e4 g8f6 e4e5 f6e4 d2d3\ngo\n";
    // Each answer: the lines of depths 1, 2 and 3, then the bestmove.
    const std::vector<std::string> lines = linesOf(uciSession(game));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[3], "bestmove g8f6 ponder e4e5");
    EXPECT_EQ(lines[7], "bestmove f6e4 ponder d1g4");
    EXPECT_EQ(lines[8] + "\n" + lines[9] + "\n" + lines[10] + "\n" + lines[11] + "\n",
              uciSession("position startpos moves e2e4 g8f6 e4e5 f6e4 d2d3\ngo\n"));
}

// Whatever came before, each "go" answers as the same position set up alone in a new engine
// does, at the same depth and with the same options: the table the engine keeps from earlier
// searches saves work and never changes an answer.
struct KeptTableCase {
    std::string name;
    std::string input;
    // Sessions whose outputs, one after the other, are the output of the input.
    std::vector<std::string> alone;
};

void PrintTo(const KeptTableCase& test, std::ostream* out) {
    *out << test.name;
}

// Answered "bestmove g8f6 ponder e4e5".
const std::string UCI_AFTER_E4 = "position startpos moves e2e4\n";
const std::string UCI_AFTER_E4_E5 = "position startpos moves e2e4 e7e5\n";
const std::string MULTI_PV_2 = "setoption name MultiPV value 2\n";
// Black to move, answered 5...Bxg7; after 5...Qb4 instead, 6.Bc3.
constexpr const char* PLIES_BEFORE_QB4 = "f2f4 d7d5 g2g3 c8f5 b2b3 d8d6 c1b2 f5e4 b2g7";
const std::string UCI_BEFORE_QB4 = "position startpos moves " + std::string(PLIES_BEFORE_QB4);
// Answered "bestmove d8h4", which mates.
const std::string UCI_BEFORE_MATE = "position startpos moves f2f3 e7e5 g2g4\n";

const std::vector<KeptTableCase> KEPT_TABLE_CASES = {
    {"GoAgainSearchesTheSamePosition",
     UCI_AFTER_E4 + "go\ngo\n",
     {UCI_AFTER_E4 + "go\n", UCI_AFTER_E4 + "go\n"}},
    // The moves are read in the interface's position, Black to move.
    {"SearchmovesOfTheSamePosition",
     UCI_AFTER_E4 + "go\ngo searchmoves b8c6 d7d5\n",
     {UCI_AFTER_E4 + "go\n", UCI_AFTER_E4 + "go searchmoves b8c6 d7d5\n"}},
    {"GoAgainAfterAMatingBestmove",
     UCI_BEFORE_MATE + "go\ngo\n",
     {UCI_BEFORE_MATE + "go\n", UCI_BEFORE_MATE + "go\n"}},
    {"GoAfterAHeldBestmove",
     UCI_AFTER_E4 + "go infinite\nstop\ngo\n",
     {UCI_AFTER_E4 + "go\n", UCI_AFTER_E4 + "go\n"}},
    {"TheSamePositionSentAgain",
     UCI_AFTER_E4 + "go\n" + UCI_AFTER_E4 + "go\n",
     {UCI_AFTER_E4 + "go\n", UCI_AFTER_E4 + "go\n"}},
    {"AnotherMoveThanTheBestmove",
     UCI_AFTER_E4 + "go\nposition startpos moves e2e4 b8c6 d2d4\ngo\n",
     {UCI_AFTER_E4 + "go\n", "position startpos moves e2e4 b8c6 d2d4\ngo\n"}},
    {"TheBestmoveAndAReply",
     UCI_AFTER_E4 + "go\nposition startpos moves e2e4 g8f6 d2d4\ngo\n",
     {UCI_AFTER_E4 + "go\n", "position startpos moves e2e4 g8f6 d2d4\ngo\n"}},
    {"TwoGamePliesAtATime",
     UCI_AFTER_E4 + "go\nposition startpos moves e2e4 g8f6 d2d4\ngo\n" +
         "position startpos moves e2e4 g8f6 d2d4 f6e4 b1c3\ngo\n",
     {UCI_AFTER_E4 + "go\n", "position startpos moves e2e4 g8f6 d2d4\ngo\n",
      "position startpos moves e2e4 g8f6 d2d4 f6e4 b1c3\ngo\n"}},
    {"TheBestmoveAlone",
     UCI_AFTER_E4 + "go\nposition startpos moves e2e4 g8f6\ngo depth 2\n",
     {UCI_AFTER_E4 + "go\n", "position startpos moves e2e4 g8f6\ngo depth 2\n"}},
    {"TheBestmoveAndAReplyFromAFen",
     "position fen " + QUEEN_UP + "\ngo\nposition fen " + QUEEN_UP + " moves d1d6 e8f7\ngo\n",
     {"position fen " + QUEEN_UP + "\ngo\n",
      "position fen " + QUEEN_UP + " moves d1d6 e8f7\ngo\n"}},
    // The position refused leaves the last one.
    {"ABadPositionKeepsTheLastOne",
     UCI_AFTER_E4 + "go\nposition startpos moves e2e4 g8f6 e4e9\ngo\n",
     {UCI_AFTER_E4 + "go\n", "position startpos moves e4e9\n", UCI_AFTER_E4 + "go\n"}},
    {"UcinewgameAfterABestmove",
     UCI_AFTER_E4 + "go\nucinewgame\ngo depth 2\n",
     {UCI_AFTER_E4 + "go\n", "go depth 2\n"}},
    // What the search of the position before 5...Qb4 scored can be met again by the next
    // search's leaves, reached another way round; once the move is played it is out of the
    // game. (A table that let the search read it answered 6.a3, not 6.Bc3.)
    {"AnotherMoveAfterADeepSearch",
     UCI_BEFORE_QB4 + "\ngo\n" + UCI_BEFORE_QB4 + " d6b4\ngo\n",
     {UCI_BEFORE_QB4 + "\ngo\n", UCI_BEFORE_QB4 + " d6b4\ngo\n"}},
    // A shallower search after a deeper one: every node it reaches with no depth left is
    // worth its evaluation, whatever the deeper search backed up into it. (Read from the
    // table, depth 2 here said d1h5 cp 102 and d1f3 cp 70 for d1g4 and d1f3 at cp 38.)
    {"AShallowerSearchAfterADeeperOne",
     MULTI_PV_2 + UCI_AFTER_E4_E5 + "go depth 3\ngo depth 2\n",
     {MULTI_PV_2 + UCI_AFTER_E4_E5 + "go depth 3\n",
      MULTI_PV_2 + UCI_AFTER_E4_E5 + "go depth 2\n"}},
    // Depth 1 alone plays a2a4 at cp -32; the deeper search's value of d1h5 was cp 102.
    {"OnePlyAfterThree",
     UCI_AFTER_E4_E5 + "go depth 3\ngo depth 1\n",
     {UCI_AFTER_E4_E5 + "go depth 3\n", UCI_AFTER_E4_E5 + "go depth 1\n"}},
    {"TheDepthOptionLoweredAfterASearch",
     UCI_AFTER_E4_E5 + "go\nsetoption name Depth value 1\ngo\n",
     {UCI_AFTER_E4_E5 + "go\n", "setoption name Depth value 1\n" + UCI_AFTER_E4_E5 + "go\n"}},
    // The bestmove and another move, each one ply further, searched one ply deep.
    {"TheGameGrownByOnePlyThenOnePly",
     UCI_AFTER_E4 + "go depth 3\nposition startpos moves e2e4 g8f6\ngo depth 1\n" +
         "position startpos moves e2e4 g8f6 d2d4\ngo depth 1\n",
     {UCI_AFTER_E4 + "go depth 3\n", "position startpos moves e2e4 g8f6\ngo depth 1\n",
      "position startpos moves e2e4 g8f6 d2d4\ngo depth 1\n"}},
    {"EachPositionAtThreeThenTwo",
     MULTI_PV_2 + UCI_AFTER_E4 + "go depth 3\ngo depth 2\n" + MULTI_PV_2 + UCI_AFTER_E4_E5 +
         "go depth 3\ngo depth 2\n",
     {MULTI_PV_2 + UCI_AFTER_E4 + "go depth 3\n", MULTI_PV_2 + UCI_AFTER_E4 + "go depth 2\n",
      MULTI_PV_2 + UCI_AFTER_E4_E5 + "go depth 3\n",
      MULTI_PV_2 + UCI_AFTER_E4_E5 + "go depth 2\n"}},
};

class UciKeptTable : public testing::TestWithParam<KeptTableCase> {};

TEST_P(UciKeptTable, AnswersAsEachPositionAlone) {
    const KeptTableCase& test = GetParam();
    std::string expected;
    for (const std::string& part : test.alone) {
        expected += uciSession(part);
    }
    EXPECT_EQ(uciSession(test.input), expected) << "input: \"" << printable(test.input) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Uci, UciKeptTable, testing::ValuesIn(KEPT_TABLE_CASES),
                         caseName<KeptTableCase>);

// The same through CECP, where a hint searches the position before the user's move.
TEST(CecpKeptTable, TheAnswerToTheMoveAfterAHintIsThePositionAlone) {
    std::string game = "new\nforce\n";
    std::istringstream plies(PLIES_BEFORE_QB4);
    for (std::string move; plies >> move;) {
        game += "usermove " + move + "\n";
    }
    const std::string afterHint = session("xboard\n" + game + "playother\nhint\nusermove d6b4\n");
    const std::string alone = session("xboard\n" + game + "usermove d6b4\ngo\n");
    EXPECT_NE(afterHint.find("Hint: f8g7\nmove g7c3\n"), std::string::npos) << afterHint;
    EXPECT_NE(alone.find("move g7c3\n"), std::string::npos) << alone;
}

// ---------------------------------------------------------------------------------------
// The XBoard protocol's depth and thinking output.

// Thinking lines with the time (centiseconds, the third field) taken out.
std::string withoutThinkingTimes(const std::string& output) {
    std::string text;
    for (const std::string& line : linesOf(output)) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
            text += line + "\n";
            continue;
        }
        const std::size_t second = line.find(' ', line.find(' ') + 1);
        const std::size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
        // A result line ("1-0 (White wins)") starts with a digit too, but has no fourth field.
        text += third == std::string::npos
                    ? line + "\n"
                    : line.substr(0, second) + " _" + line.substr(third) + "\n";
    }
    return text;
}

std::string thinkingSession(const std::string& commands) {
    const std::string output = afterBanner(session("xboard\n" + commands, {"--thinking"}));
    return withoutThinkingTimes(output.substr(std::min(output.size(), 2 + XBOARD_REPLY.size())));
}

std::vector<Transcript> thinkingTranscripts() {
    return {
        {"PostShowsTheSearchBeforeTheMove", "post\ngo\n",
         "3 -31 _ 9323 f2f4 d7d5 f4f5\nmove f2f4\n"},
        {"OffUntilPost", "go\n", "move f2f4\n"},
        {"NopostTurnsItOff", "post\nnopost\ngo\n", "move f2f4\n"},
        {"MateScores", "setboard " + BACK_RANK_MATE + "\npost\ngo\n",
         "3 100001 _ 2459 a1a8\nmove a1a8\n"},
        {"MatedScores", "setboard " + MATED_NEXT + "\npost\ngo\n",
         "3 -100001 _ 118 h2h4 b3a4\nmove h2h4\n"},
        {"ReplyToTheUser", "new\npost\nusermove e2e4\n",
         "3 -32 _ 13781 g8f6 e4e5 b8c6\nmove g8f6\n"},
        // sd.
        {"SdSetsTheDepth", "sd 1\npost\ngo\n", "1 -22 _ 21 a2a4\nmove a2a4\n"},
        {"SdAboveThreeIsThree", "sd 40\npost\ngo\n", "3 -31 _ 9323 f2f4 d7d5 f4f5\nmove f2f4\n"},
        {"SdWithManyDigits", "sd 000000000000000000000000002\npost\ngo\n",
         "2 32 _ 421 e2e4 b8c6\nmove e2e4\n"},
        {"NewRemovesSd", "sd 1\nnew\npost\ngo\n", "3 -31 _ 9323 f2f4 d7d5 f4f5\nmove f2f4\n"},
        {"SetboardKeepsSd", "sd 1\nsetboard " + ROOK_DOWN + "\npost\ngo\n",
         "1 -502 _ 6 e1d1\nmove e1d1\n"},
        {"HintSearchesAtSd", "sd 1\nhint\n", "Hint: a2a4\n"},
        // Analysis: the thinking line of the position, again after every change to it (a
        // move, a takeback, a set-up), none for a status request, no move of the engine's,
        // until "exit".
        {"AnalyzeWritesTheLineAtEveryChange",
         "new\nanalyze\nusermove e2e4\nundo\n.\nsetboard " + BACK_RANK_MATE +
             "\nsd 1\nexit\nusermove a1a8\nping 1\n",
         "3 -31 _ 9323 f2f4 d7d5 f4f5\n3 -32 _ 13781 g8f6 e4e5 b8c6\n"
         "3 -31 _ 9323 f2f4 d7d5 f4f5\n3 100001 _ 2459 a1a8\n1-0 (White wins)\npong 1\n"},
        {"AnalyzeAtTheDepthSet", "sd 1\nanalyze\nusermove e2e4\nexit\nping 1\n",
         "1 -22 _ 21 a2a4\n1 -32 _ 21 b8c6\npong 1\n"},
        {"BadDepthsChangeNothing", "sd 1\nsd 0\nsd -2\nsd x\nsd\nsd 2x\npost\ngo\n",
         "Error (bad depth): sd 0\nError (bad depth): sd -2\nError (bad depth): sd x\n"
         "Error (bad depth): sd \nError (bad depth): sd 2x\n1 -22 _ 21 a2a4\nmove a2a4\n"},
    };
}

class ThinkingTranscript : public testing::TestWithParam<Transcript> {};

TEST_P(ThinkingTranscript, MatchesByteForByte) {
    const Transcript& transcript = GetParam();
    EXPECT_EQ(thinkingSession(transcript.input), transcript.expected)
        << "input: \"" << printable(transcript.input) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cecp, ThinkingTranscript, testing::ValuesIn(thinkingTranscripts()),
                         caseName<Transcript>);

// A hint searches three plies; a search one ply deep afterwards is the position's alone.
// (Read from the table, it played d1h5, the hint's move.)
TEST(CecpKeptTable, AShallowerSearchAfterAHintIsThePositionAlone) {
    const std::string game = "new\nforce\nusermove e2e4\nusermove e7e5\n";
    EXPECT_EQ(thinkingSession(game + "hint\nsd 1\npost\ngo\n"),
              "Hint: d1h5\n" + thinkingSession(game + "sd 1\npost\ngo\n"));
    EXPECT_EQ(thinkingSession(game + "sd 1\npost\ngo\n"), "1 -32 _ 30 a2a4\nmove a2a4\n");
}

// With --thinking the feature block offers analysis and names the engine; without, it stays
// as it was and "analyze" and "exit" are unknown commands.
TEST(Thinking, TheFeatureBlockOffersAnalysisOnlyWithTheOption) {
    std::string offered = FEATURE_BLOCK;
    offered.replace(offered.find("analyze=0"), 9, "analyze=1");
    offered.insert(offered.find("feature done=1"),
                   "feature myname=\"Kestrow " + std::string(KESTROW_PROJECT_VERSION) + "\"\n");
    EXPECT_EQ(thinkingSession("protover 2\n"), offered);
    EXPECT_EQ(xboardSession("protover 2\nanalyze\nexit\n"),
              FEATURE_BLOCK + unknown("analyze", "") + unknown("exit", ""));
}

// Without --thinking, post stays ignored: the transcripts above without their thinking lines.
TEST(Thinking, PostIsIgnoredWithoutTheOption) {
    EXPECT_EQ(xboardSession("post\ngo\nsd 1\nusermove e7e5\n"), "move f2f4\nmove f4e5\n");
}

TEST(Holdings, PyChessPiecesInHandAreIgnoredInEditMode) {
    EXPECT_EQ(xboardSession("new\nforce\nedit\nP_8\nPj1\nq@9\nZ_8\n.\nusermove e2e4\nping 1\n"),
              unknown("Z_8", "") + "pong 1\n");
    // Outside edit mode the line is an unknown command as before.
    EXPECT_EQ(xboardSession("P_8\n"), unknown("P_8", ""));
}

}  // namespace
}  // namespace kestrow
