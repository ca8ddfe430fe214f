#!/usr/bin/env python3
"""Soak test: Kestrow plays whole games against itself through a plain pipe.

usage: soak.py KESTROW_BINARY OUTPUT_DIR [GAMES (5)]

Each game starts the engine afresh, sends "xboard", "protover 2" and "new", then "go" for
every turn, so the engine plays the side to move each time. The first game starts from the
initial position; later games first feed a short opening in force mode so that a
deterministic engine does not play the same game every time. A game ends when the engine
writes a result line, when it makes no move, or at the ply limit.

After every move the engine's resident memory (VmRSS) is sampled and the reply time noted;
both go to OUTPUT_DIR/soak-game-N.csv, and the largest RSS and slowest reply are printed.
Memory and speed are only reported here, never judged.

Then every game is replayed through XBoard (-noGUI, under xvfb-run, legality testing on) as
an independent referee, and the run fails if XBoard rejects any move.

The run fails (exit 1) on an illegal move, an engine that crashes, hangs, exits with a
non-zero status, or complains about a command ("Error ..."), and on a game in which the
engine makes no move while the game goes on. Kestrow writes result lines after the
opponent's moves, not after a move it makes on "go", so a game driven by "go" ends with the
engine making no move: the game must then be over, by mate or stalemate (as XBoard's replay
says) or by 100 halfmoves without a capture or pawn move (counted here). Exit 77 (ctest's skip code) when xboard,
xvfb-run or fairymax is missing.

Knobs: KESTROW_SOAK_MAX_PLIES (default 990, under the 1,000 plies XBoard loads), KESTROW_SOAK_REPLY_TIMEOUT in seconds
(default 60; a reply is expected within about a second).
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from engine_process import Engine, EngineError, describe_status  # noqa: E402

SKIP = 77

# Opening moves fed in force mode before game N (cycled); the first game has none.
# After 1.d4 d5 the engine shuffles rooks for more than the 1,000 plies that XBoard can load
# as a referee, so that opening is not among them.
OPENINGS = [
    [],
    ["e2e4", "e7e5"],
    ["c2c4", "e7e5"],
    ["g1f3", "d7d5", "g2g3"],
    ["e2e4", "c7c5"],
]

RESULT_LINE = re.compile(r"^(1-0|0-1|1/2-1/2)(\s|$)")
MOVE_LINE = re.compile(r"^move\s+(\S+)\s*$")


def settings_isolation():
    """XBoard finds "~" through the password database, not $HOME, and its system settings file
    makes it read ~/.xboardrc from there. Where a private mount namespace may be made (as
    root), the settings file is hidden so XBoard runs on its built-in defaults and the options
    given here. Returns the command prefix that does so, or [] where it cannot be done."""
    hide = "mount --bind /dev/null /etc/xboard/xboard.conf"
    prefix = ["unshare", "--mount", "--propagation", "private", "sh", "-c"]
    try:
        if subprocess.call(prefix + [hide], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL) == 0:
            return prefix + [hide + ' && exec "$@"', "sh"]
    except OSError:
        pass
    return []


def find_tool(name):
    return shutil.which(name) or shutil.which(name, path="/usr/games")


def fairymax_command():
    """The engine command, for XBoard's -fcp or -scp, that starts Fairy-Max through
    fairymax_filtered.sh beside this file, which keeps "computer" from it (the script says
    why). XBoard splits an engine command at blanks outside quotes, so the path is quoted."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fairymax_filtered.sh")
    quote = "'" if '"' in path else '"'
    return f"bash {quote}{path}{quote}"


def check_line(line):
    """Kestrow answering "Error ..." or "Illegal move ..." means it rejected what we sent."""
    if line.startswith("Error") or line.startswith("Illegal move"):
        raise EngineError(f"engine complained: {line!r}")


def play_game(binary, number, out_dir, max_plies, reply_timeout):
    """Plays one game; returns a dict describing it. Raises nothing: failures are recorded."""
    opening = OPENINGS[(number - 1) % len(OPENINGS)]
    game = {"number": number, "moves": list(opening), "result": None, "end": None,
            "failure": None, "rows": [], "max_rss": 0, "slowest": 0.0}
    engine = Engine([binary], os.path.join(out_dir, f"soak-game-{number}.stderr"))
    try:
        engine.send("xboard")
        engine.send("protover 2")
        while True:
            line = engine.read(reply_timeout)
            check_line(line)
            if re.search(r"\bfeature\b.*\bdone=1\b", line):
                break
        engine.send("new")
        if opening:
            engine.send("force")
            for move in opening:
                engine.send("usermove " + move)
        ping = 0
        while True:
            if len(game["moves"]) >= max_plies:
                game["end"] = f"stopped at the {max_plies}-ply limit"
                break
            ping += 1
            started = time.monotonic()
            engine.send("go")
            engine.send(f"ping {ping}")
            move = None
            reply = None
            while True:
                line = engine.read(reply_timeout)
                check_line(line)
                found = MOVE_LINE.match(line)
                if found:
                    if move is not None:
                        raise EngineError(f"two moves for one go: {move} and {found.group(1)}")
                    move = found.group(1)
                    reply = time.monotonic() - started
                elif RESULT_LINE.match(line):
                    game["result"] = line
                elif line.strip() == f"pong {ping}":
                    break
            if move is None:
                # Judged after the referee has seen the position.
                game["end"] = (f"result {game['result']!r} instead of a move" if game["result"]
                               else "no move and no result line")
                break
            game["moves"].append(move)
            rss = engine.status_kb("VmRSS")
            ply = len(game["moves"])
            game["rows"].append([ply, "w" if ply % 2 else "b", move, round(reply * 1000, 1), rss])
            game["max_rss"] = max(game["max_rss"], rss or 0)
            game["slowest"] = max(game["slowest"], reply)
            if game["result"] is not None:
                game["end"] = f"result {game['result']!r} after its move"
                break
    except EngineError as error:
        game["failure"] = f"game {number}, after {len(game['moves'])} plies: {error}"
    status = engine.close()
    if game["failure"] is None and status != 0:
        game["failure"] = f"game {number}: engine {describe_status(status)}"
    with open(os.path.join(out_dir, f"soak-game-{number}.csv"), "w", newline="") as file:
        writer = csv.writer(file)
        writer.writerow(["ply", "side", "move", "reply_ms", "rss_kb"])
        writer.writerows(game["rows"])
    return game


def halfmove_clock(moves):
    """Halfmoves since the last capture or pawn move at the end of a game given in coordinate
    notation from the starting position."""
    board = {}
    for file_index, piece in enumerate("RNBQKBNR"):
        file = "abcdefgh"[file_index]
        board[file + "1"], board[file + "2"] = piece, "P"
        board[file + "8"], board[file + "7"] = piece.lower(), "p"
    clock = 0
    for move in moves:
        origin, target, promotion = move[:2], move[2:4], move[4:]
        piece = board.pop(origin)
        captured = board.get(target)
        if piece in "Pp" and origin[0] != target[0] and captured is None:
            board.pop(target[0] + origin[1])  # en passant: the pawn beside the origin goes
            captured = "p"
        if piece in "Kk" and abs(ord(origin[0]) - ord(target[0])) == 2:
            rook_from, rook_to = ("h", "f") if target[0] == "g" else ("a", "d")
            board[rook_to + origin[1]] = board.pop(rook_from + origin[1])
        board[target] = (promotion.upper() if piece == "P" else promotion) or piece
        clock = 0 if piece in "Pp" or captured is not None else clock + 1
    return clock


def write_pgn(path, game):
    """The game in coordinate notation, which XBoard reads back with full legality checks."""
    words = []
    for index, move in enumerate(game["moves"]):
        if index % 2 == 0:
            words.append(f"{index // 2 + 1}.")
        words.append(move.lower())
    words.append("*")
    lines, line = [], ""
    for word in words:
        if len(line) + len(word) + 1 > 79:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    lines.append(line)
    with open(path, "w") as file:
        file.write(f'[Event "Kestrow soak game {game["number"]}"]\n[Site "?"]\n[Round "{game["number"]}"]\n'
                   '[White "Kestrow"]\n[Black "Kestrow"]\n[Result "*"]\n\n' + "\n".join(lines) + "\n\n")


def referee(game, out_dir, tools, home):
    """Loads the game into XBoard. Returns (problem, ending): problem is None when XBoard
    accepted every move; ending is how XBoard's game ended after the loaded moves, which says
    whether the final position was mate or stalemate."""
    number = game["number"]
    pgn = os.path.join(out_dir, f"soak-game-{number}.pgn")
    debug = os.path.join(out_dir, f"soak-game-{number}.referee.debug")
    console = os.path.join(out_dir, f"soak-game-{number}.referee.console")
    saved = os.path.join(out_dir, f"soak-game-{number}.referee.pgn")
    write_pgn(pgn, game)
    # XBoard loads a game file only with an engine attached; Fairy-Max at depth 1 plays one
    # move after the loaded game and the long-game adjudication ends it straight away.
    init = "new\nsd 1\n"
    command = tools["isolate"] + [
        "timeout", "-k", "10", "120", tools["xvfb-run"], "-a", "-n", "170",
        "-s", "-screen 0 800x600x24", tools["xboard"], "-noGUI",
        "-saveSettingsOnExit", "false", "-soundProgram", "", "-popupExitMessage", "false",
        "-popupMoveErrors", "false",
        "-fcp", fairymax_command(), "-scp", fairymax_command(),
        "-firstInitString", init, "-secondInitString", init,
        "-matchGames", "1", "-matchPause", "100", "-loadGameFile", pgn, "-loadGameIndex", "1",
        "-timeDelay", "0", "-testLegality", "true", "-adjudicateDrawMoves", "1",
        "-debug", "-nameOfDebugFile", debug, "-saveGameFile", saved,
    ]
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    with open(console, "w") as out:
        status = subprocess.call(command, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, cwd=home, env=env)
    ending = ""
    try:
        with open(saved, errors="replace") as file:
            comments = re.findall(r"\{([^}]*)\}", file.read())
            ending = comments[-1] if comments else ""
    except OSError:
        pass
    if status != 0:
        return f"xboard exited with status {status} (see {console})", ending
    try:
        with open(debug, errors="replace") as file:
            log = file.read()
    except OSError:
        return f"xboard wrote no debug log {debug}", ending
    with open(console, errors="replace") as file:
        said = file.read()
    illegal = re.findall(r"^Parsed IllegalMove: (\S+)", log, re.M)
    rejected = re.findall(r"^xboard: Illegal move: (.*)$", said, re.M)
    if illegal or rejected:
        return f"XBoard rejected {', '.join(illegal or rejected)}", ending
    parsed = len(re.findall(r"^Parsed \S+ into \S+", log, re.M))
    if parsed != len(game["moves"]):
        return f"XBoard read {parsed} of the {len(game['moves'])} moves (see {debug})", ending
    return None, ending


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    tools = {name: find_tool(name) for name in ("xboard", "xvfb-run", "fairymax")}
    if not all(tools.values()):
        missing = ", ".join(name for name, path in tools.items() if not path)
        print(f"SKIPPED: xboard/xvfb-run/fairymax not installed ({missing} missing)")
        return SKIP
    binary = os.path.abspath(argv[1])
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        print(f"FAIL: engine binary {argv[1]!r} is not an executable file", file=sys.stderr)
        return 2
    out_dir = os.path.abspath(argv[2])
    os.makedirs(out_dir, exist_ok=True)
    for name in os.listdir(out_dir):
        if name.startswith("soak-game-"):
            os.remove(os.path.join(out_dir, name))
    tools["isolate"] = settings_isolation()
    games = int(argv[3]) if len(argv) == 4 else 5
    max_plies = int(os.environ.get("KESTROW_SOAK_MAX_PLIES", "990"))
    reply_timeout = float(os.environ.get("KESTROW_SOAK_REPLY_TIMEOUT", "60"))

    failures = []
    played = []
    for number in range(1, games + 1):
        started = time.monotonic()
        game = play_game(binary, number, out_dir, max_plies, reply_timeout)
        played.append(game)
        print(f"game {number}: {len(game['moves'])} plies, {game['end'] or 'aborted'}; "
              f"max RSS {game['max_rss']} kB, slowest reply {game['slowest'] * 1000:.0f} ms, "
              f"{time.monotonic() - started:.1f} s")
        if game["failure"]:
            print(f"FAIL: {game['failure']}")
            failures.append(game["failure"])

    with tempfile.TemporaryDirectory(prefix="kestrow-soak-") as home:
        for game in played:
            if not game["moves"]:
                continue
            verdict, ending = referee(game, out_dir, tools, home)
            if verdict:
                print(f"FAIL: game {game['number']} replayed through XBoard: {verdict}")
                failures.append(verdict)
            else:
                print(f"game {game['number']}: XBoard accepted all {len(game['moves'])} moves")
            if game["end"] == "no move and no result line":
                # An engine asked to move may only stay silent when the game is over.
                clock = halfmove_clock(game["moves"])
                if re.search(r"mate", ending, re.I):
                    game["end"] = f"over after ply {len(game['moves'])}: {ending}"
                elif clock >= 100:
                    game["end"] = (f"over after ply {len(game['moves'])}: {clock} halfmoves "
                                   "without a capture or pawn move")
                else:
                    problem = (f"game {game['number']}: Kestrow made no move at ply "
                               f"{len(game['moves']) + 1} although the game goes on "
                               f"(XBoard: {ending}; halfmove clock {clock})")
                    print(f"FAIL: {problem}")
                    failures.append(problem)
                    continue
                print(f"game {game['number']}: {game['end']}")

    rows = [[game["number"]] + row for game in played for row in game["rows"]]
    if rows:
        biggest = max(rows, key=lambda row: row[5] or 0)
        slowest = max(rows, key=lambda row: row[4])
        print(f"max RSS {biggest[5]} kB (game {biggest[0]} ply {biggest[1]}); slowest reply "
              f"{slowest[4]:.0f} ms (game {slowest[0]} ply {slowest[1]}, {slowest[3]}); "
              f"{len(rows)} replies in {len(played)} games")
    print(f"artefacts: {out_dir}")
    if failures:
        print(f"soak: {len(failures)} problem(s)")
        return 1
    print("soak: all games clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
