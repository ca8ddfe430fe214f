#!/usr/bin/env python3
"""Kestrow beside Stockfish and Fairy-Max on this machine, in one run.

1. Perft: Stockfish's "go perft N" against "kestrow-bench perft" over the positions of
   tools/perft_positions.txt, every count checked against the file; each run a new process
   of each program, both timed the same way, from starting the process to its exit.
2. Fresh replies: every position of the games in tools/peer_positions.txt (the Evergreen
   game) and tools/peer_positions_immortal.txt (the Immortal game), reached in a new
   process per engine, timed from "go" to the "move" line; Fairy-Max at "sd 3".
3. In game: whole games of Kestrow against Fairy-Max "sd 3", once with each colour, each
   engine one process for the game, every reply timed from writing the opponent's move to
   reading the "move" line; and the release time as kestrow-bench reports it.
4. Through UCI: Kestrow's replies over those games again, through CECP and through UCI
   with "position startpos moves ..." before each move, taking turns; every move checked
   against the game, and a probe of whether UCI keeps the table from move to move.
5. Start-up: Kestrow's time from being spawned to the end of its banner.
6. Memory: the table bytes per stored position of every search of "kestrow-bench bench".

A last section puts every figure that has a target beside it.

Markdown goes to standard output. The exit status is 1 when a node count is wrong or an
engine fails to answer, 0 otherwise. Needs the Debian packages stockfish and fairymax.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

from engine_process import Engine, EngineError

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "build", "release")
FAIRYMAX_SETUP = ["sd 3", "st 1000", "easy", "nopost"]  # depth 3, no clock, no pondering
MOVE = re.compile(r"^move (\S+)$")
GAME_END = re.compile(r"^(1-0|0-1|1/2-1/2)\b|^resign")
TIMEOUT = 120.0
problems = []  # wrong counts and engines that failed; any makes the exit status 1


def problem(text):
    problems.append(text)
    print("!!! " + text, file=sys.stderr, flush=True)


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def ms(seconds):
    return "%.1f" % (seconds * 1000)


def ratio(a, b):
    return "%.2f" % (a / b) if a and b else "-"


def find(explicit, name):
    return explicit or shutil.which(name) or shutil.which(name, path="/usr/games")


# ------------------------------------------------------------------ 1. perft

def perft_positions():
    """(name, FEN, counts at depth 1, 2, ..., the deepest depth every test run checks)."""
    positions = []
    with open(os.path.join(HERE, "perft_positions.txt")) as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                name, fen, quick, slow = (field.strip() for field in line.split(";"))
                counts = [int(count) for count in (quick + " " + slow).split()]
                positions.append((name, fen, counts, len(quick.split())))
    return positions


def bench_perft(bench, fen, depth):
    """kestrow-bench prints exactly "nodes: N", "seconds: S" and "nps: R"."""
    output = subprocess.run([bench, "perft", fen, str(depth)], capture_output=True, text=True,
                            check=True).stdout
    figures = dict(line.split(": ") for line in output.splitlines())
    return int(figures["nodes"]), float(figures["nps"])


# The depths of the perft targets; the other positions run at their deepest checked depth.
PERFT_TARGET_DEPTHS = {"start": 6, "kiwipete": 4, "endgame": 6}
PERFT_TARGET_RATIO = 1.0  # Kestrow's wall time at most Stockfish's
targets = []  # (figure, measured, target, met), for the last section


def target(figure, measured, wanted, met):
    targets.append([figure, measured, wanted, "yes" if met else "**no**"])


def stockfish_perft(stockfish, fen, depth):
    """Nodes and seconds of a new Stockfish process, from its start to its exit."""
    started = time.perf_counter()
    engine = Engine([stockfish])
    engine.send("setoption name Threads value 1")
    engine.send("position fen " + fen)
    engine.send("go perft %d" % depth)
    line, _ = engine.read_until(lambda text: text.startswith("Nodes searched:"), 600)
    engine.close()
    return int(line.split(":")[1]), time.perf_counter() - started


def kestrow_perft(bench, fen, depth):
    """Nodes and seconds of a new kestrow-bench process, from its start to its exit."""
    started = time.perf_counter()
    output = subprocess.run([bench, "perft", fen, str(depth)], capture_output=True, text=True,
                            check=True).stdout
    seconds = time.perf_counter() - started
    figures = dict(line.split(": ") for line in output.splitlines())
    return int(figures["nodes"]), seconds


def run_perft(stockfish, bench, quick):
    rows, worst = [], None
    for name, fen, counts, quick_depth in perft_positions():
        depth = quick_depth if quick else PERFT_TARGET_DEPTHS.get(name, len(counts))
        known = counts[depth - 1]
        stockfish_nodes, stockfish_seconds = stockfish_perft(stockfish, fen, depth)
        kestrow_nodes, kestrow_seconds = kestrow_perft(bench, fen, depth)
        for who, nodes in (("Stockfish", stockfish_nodes), ("Kestrow", kestrow_nodes)):
            if nodes != known:
                problem("%s perft %s depth %d: %d, not %d" % (who, name, depth, nodes, known))
        times = kestrow_seconds / stockfish_seconds
        is_target = not quick and PERFT_TARGET_DEPTHS.get(name) == depth
        if is_target and (worst is None or times > worst[1]):
            worst = (name, times)
        rows.append([name + (" (target)" if is_target else ""), depth, "{:,}".format(known),
                     "%.3f" % stockfish_seconds, "%.3f" % kestrow_seconds, "%.2f" % times,
                     "%.1f M" % (known / kestrow_seconds / 1e6)])
    if worst:
        target("perft, Kestrow / Stockfish wall time, worst of %s"
               % ", ".join("%s %d" % item for item in PERFT_TARGET_DEPTHS.items()),
               "%.2f (%s)" % (worst[1], worst[0]), "<= %g" % PERFT_TARGET_RATIO,
               worst[1] <= PERFT_TARGET_RATIO)
    return ("## Perft\n\nEach run a new process: Stockfish (single-threaded, `go perft`) and "
            "`kestrow-bench perft`, both timed from starting the process to its exit. Every "
            "count matched the file unless a problem is listed below.\n\n" +
            table(["position", "depth", "nodes", "Stockfish s", "Kestrow s",
                   "Kestrow / Stockfish", "Kestrow nodes/s"], rows))


# --------------------------------------------------------- CECP, both peers

def start_cecp(program, setup):
    """An engine in xboard mode that has been sent "new" and `setup`. Its `usermove` is the
    prefix its moves need ("usermove " when its features ask for it)."""
    engine = Engine([program])
    engine.send("xboard")
    engine.send("protover 2")
    _, seen = engine.read_until(lambda line: re.search(r"\bfeature\b.*\bdone=1\b", line), 10)
    engine.usermove = "usermove " if any("usermove=1" in line for line in seen) else ""
    for command in ["new"] + setup:
        engine.send(command)
    return engine


def synchronise(engine):
    engine.send("ping 1")
    engine.read_until(lambda line: line == "pong 1", TIMEOUT)


def next_move(engine):
    """The engine's next move (None when it ends the game instead), when it arrived, and the
    line it came in."""
    def answer(line):
        if line.startswith("Illegal move") or line.startswith("Error"):
            raise EngineError("%s: %s" % (engine.name, line))
        return MOVE.match(line) or GAME_END.match(line)
    line, _ = engine.read_until(answer, TIMEOUT)
    found = MOVE.match(line)
    return (found.group(1) if found else None), engine.read_time, line


# ----------------------------------------------------------- 2. fresh replies

# The games whose positions the fresh replies are measured over.
FRESH_GAMES = ["peer_positions.txt", "peer_positions_immortal.txt"]


def read_game(name="peer_positions.txt"):
    """The moves of a game file in tools/, the words after its "moves:" line."""
    with open(os.path.join(HERE, name)) as file:
        text = re.sub(r"#.*", "", file.read())
    return text.split("moves:", 1)[1].split()


def fresh_reply(program, setup, moves):
    """Seconds from "go" to the move line in a new process that has played `moves`, and the
    process's peak resident memory in kB."""
    engine = start_cecp(program, setup + ["force"])
    for move in moves:
        engine.send(engine.usermove + move)
    synchronise(engine)
    started = engine.send("go")
    move, arrived, _ = next_move(engine)
    peak = engine.status_kb("VmHWM")
    engine.close()
    if move is None:
        raise EngineError("%s made no move after %s" % (engine.name, " ".join(moves)))
    return arrived - started, peak


def run_fresh(kestrow, fairymax, repeat):
    rows, times, peaks = [], {"Kestrow": [], "Fairy-Max": []}, []
    for game in FRESH_GAMES:
        moves = read_game(game)
        for plies in range(len(moves)):  # the last position is mate: nothing to play
            runs = {"Kestrow": [], "Fairy-Max": []}
            for _ in range(repeat):  # alternating the engines
                for name, program, setup in (("Fairy-Max", fairymax, FAIRYMAX_SETUP),
                                             ("Kestrow", kestrow, [])):
                    seconds, peak = fresh_reply(program, setup, moves[:plies])
                    runs[name].append(seconds)
                    if name == "Kestrow":
                        peaks.append(peak or 0)
            fairy, ours = (statistics.median(runs[name]) for name in ("Fairy-Max", "Kestrow"))
            times["Fairy-Max"].append(fairy)
            times["Kestrow"].append(ours)
            rows.append([game, plies, ms(fairy), ms(ours), ratio(ours, fairy)])
    medians = {name: statistics.median(values) for name, values in times.items()}
    median_ratio = medians["Kestrow"] / medians["Fairy-Max"]
    slowest_ratio = max(times["Kestrow"]) / max(times["Fairy-Max"])
    target("fresh-process reply, median over %d positions, Kestrow / Fairy-Max `sd 3`"
           % len(rows), "%.2f" % median_ratio, "<= 1.5", median_ratio <= 1.5)
    target("fresh-process reply, slowest, Kestrow / Fairy-Max's slowest", "%.2f" % slowest_ratio,
           "<= 1.2", slowest_ratio <= 1.2)
    summary = [[name, ms(medians[name]), ms(max(times[name]))] for name in times]
    summary.append(["Kestrow / Fairy-Max", ratio(medians["Kestrow"], medians["Fairy-Max"]),
                    ratio(max(times["Kestrow"]), max(times["Fairy-Max"]))])
    return ("## Fresh replies\n\nEvery position of the games in %s (%d positions), reached in "
            "a new process with `force` and the moves, timed from `go` to the `move` line; the "
            "median of %d runs per position. Kestrow's peak resident memory: %s kB.\n\n"
            % (", ".join("`tools/%s`" % game for game in FRESH_GAMES), len(rows), repeat,
               "{:,}".format(max(peaks))) +
            table(["engine", "median ms", "slowest ms"], summary) + "\n" +
            table(["game", "plies played", "Fairy-Max ms", "Kestrow ms", "Kestrow / Fairy-Max"],
                  rows))


# ---------------------------------------------------------------- 3. in game

games_played = []  # (Kestrow plays white, the moves) of every game played, for section 4

def play_game(kestrow, fairymax, kestrow_white, max_plies):
    """One game; returns the reply times of each engine, the plies, how it ended and
    Kestrow's peak resident memory. The moves are kept in `games_played`."""
    ours = start_cecp(kestrow, [])
    theirs = start_cecp(fairymax, FAIRYMAX_SETUP)
    synchronise(ours)
    synchronise(theirs)
    names = {ours: "Kestrow", theirs: "Fairy-Max"}
    times = {"Kestrow": [], "Fairy-Max": []}
    mover, waiting = (ours, theirs) if kestrow_white else (theirs, ours)
    started = mover.send("go")
    plies, end, moves = 0, "stopped at %d plies" % max_plies, []
    while plies < max_plies:
        move, arrived, line = next_move(mover)
        if move is None:
            end = "%s: %s" % (names[mover], line)
            break
        times[names[mover]].append(arrived - started)
        plies += 1
        # Coordinate moves with lower-case promotion letters, as an interface sends them.
        moves.append(move.lower())
        started = waiting.send(waiting.usermove + moves[-1])
        mover, waiting = waiting, mover
    peak = ours.status_kb("VmHWM")
    ours.close()
    theirs.close()
    games_played.append((kestrow_white, moves))
    return times, plies, end, peak


def bench_release(bench):
    """The release figures of `kestrow-bench game` over the comparison game on one kept
    table: the words with "release" in their key from its summary line "game: key=value ...".
    Empty when this kestrow-bench has no game command."""
    run = subprocess.run([bench, "game", os.path.join(HERE, "peer_positions.txt"), "kept"],
                         capture_output=True, text=True)
    summary = [line for line in run.stdout.splitlines() if line.startswith("game: ")]
    words = summary[-1].split()[1:] if run.returncode == 0 and summary else []
    return [word for word in words if "release" in word.split("=")[0]]


def run_games(kestrow, fairymax, bench, max_plies):
    rows, all_times, peaks = [], {"Kestrow": [], "Fairy-Max": []}, []
    for kestrow_white in (True, False):
        times, plies, end, peak = play_game(kestrow, fairymax, kestrow_white, max_plies)
        peaks.append(peak or 0)
        for name in all_times:
            all_times[name] += times[name]
        rows.append(["white" if kestrow_white else "black", plies, end, "{:,}".format(peak or 0)]
                    + figures(times))
    rows.append(["both", "", "", ""] + figures(all_times))
    if all_times["Kestrow"] and all_times["Fairy-Max"]:
        ratio_in_game = (statistics.median(all_times["Kestrow"]) /
                         statistics.median(all_times["Fairy-Max"]))
        target("in-game reply, median over both games, Kestrow / Fairy-Max `sd 3`",
               "%.2f" % ratio_in_game, "<= 1.0", ratio_in_game <= 1.0)
    target("Kestrow's peak resident memory over the games", "%.1f MB" % (max(peaks) / 1000),
           "<= 14 MB", max(peaks) <= 14000)
    release = bench_release(bench)
    return ("## In game\n\nKestrow against Fairy-Max `sd 3`, one game with each colour, each "
            "engine one process for the game (both keep their tables); every reply timed from "
            "writing the opponent's move (or the first `go`) to reading the `move` line.\n\n" +
            table(["Kestrow plays", "plies", "end", "Kestrow peak kB", "Kestrow median ms",
                   "Fairy-Max median ms", "median ratio", "Kestrow slowest ms",
                   "Fairy-Max slowest ms", "slowest ratio"], rows) +
            "\nRelease after a move (`kestrow-bench game`, the game of `tools/peer_positions.txt` "
            "on one kept table; a share is of that move's search time): %s\n"
            % (", ".join(release) or "this kestrow-bench has no game command"))


def figures(times):
    """Median and slowest of each engine and their ratios."""
    ours, theirs = times["Kestrow"], times["Fairy-Max"]
    if not ours or not theirs:
        return ["-"] * 6
    return [ms(statistics.median(ours)), ms(statistics.median(theirs)),
            ratio(statistics.median(ours), statistics.median(theirs)),
            ms(max(ours)), ms(max(theirs)), ratio(max(ours), max(theirs))]


# ------------------------------------------------------------ 4. through UCI

UCI_RATIO = 1.10  # the in-game median through UCI at most this times the one through CECP
KEPT_RATIO = 0.5  # a search the table holds at most this times the same on a new table
UCI_ARMS = ["CECP", "UCI", "probe"]


def start_uci(program):
    engine = Engine([program])
    engine.send("uci")
    engine.read_until(lambda line: line == "uciok", 10)
    return engine


def ready(engine):
    engine.send("isready")
    engine.read_until(lambda line: line == "readyok", TIMEOUT)


def uci_go(engine, moves, depth, from_position=True):
    """The bestmove after "position startpos moves ..." and "go depth N", and the seconds
    to reading it from writing the position, or the "go" when not from_position."""
    ready(engine)
    started = engine.send(" ".join(["position startpos"] + (["moves"] + moves if moves else [])))
    if not from_position:
        ready(engine)
        started = engine.send("go depth %d" % depth)
    else:
        engine.send("go depth %d" % depth)
    line, _ = engine.read_until(lambda text: text.startswith("bestmove"), TIMEOUT)
    return line.split()[1], engine.read_time - started


def probe(engine, moves):
    """The game's move after `moves` through UCI, then the seconds of "go depth 2" after one
    more move (the depth-3 search stored all of that tree, so a kept table only walks it),
    and of the same after "ucinewgame", on a new table: (move, kept, new) or (move,)."""
    move, _ = uci_go(engine, moves, 3)
    if move == "(none)":
        return (move,)
    kept_move, kept = uci_go(engine, moves + [move], 2, False)
    engine.send("ucinewgame")
    new_move, new = uci_go(engine, moves + [move], 2, False)
    if kept_move != new_move:
        problem("UCI depth 2 after %s: %s on the kept table, %s on a new one"
                % (" ".join(moves + [move]), kept_move, new_move))
    return move, kept, new


def replay(kestrow, kestrow_white, moves):
    """Kestrow's replies over a game of section 3 in three processes, one reply of each in
    turn, the order reversed every other move: through CECP as it played them, through UCI
    with the game up to the move before each "go", and the probe. Returns the reply times
    of CECP and UCI, the probe's times kept and new, how many moves were not the game's,
    and the UCI process's peak resident memory in kB."""
    cecp, uci, prober = start_cecp(kestrow, []), start_uci(kestrow), start_uci(kestrow)
    synchronise(cecp)
    times, wrong = {"CECP": [], "UCI": [], "kept": [], "new": []}, 0
    for turn, ply in enumerate(range(0 if kestrow_white else 1, len(moves), 2)):
        for arm in UCI_ARMS if turn % 2 == 0 else UCI_ARMS[::-1]:
            if arm == "CECP":
                started = cecp.send(cecp.usermove + moves[ply - 1] if ply else "go")
                move, arrived, line = next_move(cecp)
                move = (move or line).lower()
                times[arm].append(arrived - started)
            elif arm == "UCI":
                move, seconds = uci_go(uci, moves[:ply], 3)
                times[arm].append(seconds)
            else:
                move, *kept_new = probe(prober, moves[:ply])
                for key, seconds in zip(("kept", "new"), kept_new):
                    times[key].append(seconds)
            if move != moves[ply]:
                wrong += 1
                problem("%s at ply %d: %s, not the game's %s" % (arm, ply, move, moves[ply]))
    peak = uci.status_kb("VmHWM") or 0
    for engine in (cecp, uci, prober):
        engine.close()
    return times, wrong, peak


def run_uci(kestrow, fairymax, max_plies):
    if not games_played:
        for kestrow_white in (True, False):
            play_game(kestrow, fairymax, kestrow_white, max_plies)
    rows, all_times, wrong, peaks = [], {"CECP": [], "UCI": [], "kept": [], "new": []}, 0, []
    for kestrow_white, moves in games_played:
        times, game_wrong, peak = replay(kestrow, kestrow_white, moves)
        wrong += game_wrong
        peaks.append(peak)
        for key in all_times:
            all_times[key] += times[key]
        rows.append(["white" if kestrow_white else "black", len(times["CECP"]), game_wrong]
                    + uci_figures(times) + ["{:,}".format(peak)])
    rows.append(["both", len(all_times["CECP"]), wrong] + uci_figures(all_times)
                + ["{:,}".format(max(peaks))])
    cecp, uci, kept, new = (statistics.median(all_times[key]) for key in all_times)
    is_kept = not wrong and kept <= KEPT_RATIO * new
    target("UCI: the table kept over `position startpos moves ...`: every move the game's, "
           "and `go depth 2` after one more move at most %g x the same on a new table"
           % KEPT_RATIO, "%s: %d of %d moves differ; %.2f ms kept, %.2f ms new (%s)"
           % ("yes" if is_kept else "no", wrong, 3 * len(all_times["CECP"]), kept * 1000,
              new * 1000, ratio(kept, new)), "kept", is_kept)
    target("UCI: in-game reply median, through UCI / through CECP, alternated",
           ratio(uci, cecp), "<= %.2f" % UCI_RATIO, uci <= UCI_RATIO * cecp)
    target("UCI: Kestrow's peak resident memory over the games", "%.1f MB" % (max(peaks) / 1000),
           "<= 14 MB", max(peaks) <= 14000)
    return ("## Through UCI\n\nKestrow's replies over the games of the section before, in "
            "three processes taking turns at every move: through CECP as it played them "
            "(timed from writing the opponent's move to the `move` line); through UCI with "
            "`position startpos moves ...` and `go depth 3` (timed from writing the position "
            "to the `bestmove` line); and a probe, which after the same `go depth 3` sends "
            "the position with its move played and times `go depth 2` to the `bestmove` "
            "line, then the same after `ucinewgame`, on a new table. The depth-3 search "
            "stored every position the depth-2 one visits, so a kept table need create "
            "none.\n\n" +
            table(["Kestrow plays", "replies", "moves not the game's", "CECP median ms",
                   "UCI median ms", "UCI / CECP", "probe kept ms", "probe new table ms",
                   "kept / new", "UCI peak kB"], rows))


def uci_figures(times):
    cecp, uci, kept, new = (statistics.median(times[key]) for key in times)
    return [ms(cecp), ms(uci), ratio(uci, cecp), "%.2f" % (kept * 1000), "%.2f" % (new * 1000),
            ratio(kept, new)]


# ---------------------------------------------------------------- 5. start-up

def run_startup(kestrow, runs):
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        engine = Engine([kestrow])
        lines = [engine.read(5) for _ in range(3)]  # "", the name and credits, ""
        times.append(engine.read_time - started)
        engine.close()
        if lines[0] or not lines[1].startswith("Kestrow") or lines[2]:
            problem("unexpected banner %r" % lines)
    return ("## Start-up\n\nFrom spawning Kestrow to reading the end of its banner, %d runs: "
            "median %s ms, slowest %s ms.\n" % (runs, ms(statistics.median(times)), ms(max(times))))


# ------------------------------------------------------------------ 6. memory

def run_memory(bench):
    """The search part of `kestrow-bench bench`: one row per search, with the positions it
    created and the table bytes per stored position (column B/node)."""
    output = subprocess.run([bench, "bench"], capture_output=True, text=True,
                            check=True).stdout.splitlines()
    start = next(index for index, line in enumerate(output) if line.startswith("search"))
    header = output[start].split()
    rows = []
    for line in output[start + 1:]:
        if not line.strip():
            break
        fields = line.split()
        named = dict(zip(header[-8:], fields[-8:]))  # the columns after move and score
        rows.append([fields[0], int(named["created"]), int(named["B/node"])])
    large = [row[2] for row in rows if row[1] > 8000]
    target("table bytes per node, tables of more than 8,000 nodes (`kestrow-bench bench`)",
           "%d" % max(large), "<= 160", max(large) <= 160)
    target("table bytes per node, any table", "%d" % max(row[2] for row in rows), "<= 220",
           max(row[2] for row in rows) <= 220)
    return ("## Memory\n\nTable bytes per stored position of each search of `kestrow-bench "
            "bench` (node storage blocks, child entries and the map's buckets).\n\n" +
            table(["search", "positions", "bytes per node"],
                  [[name, "{:,}".format(created), per] for name, created, per in rows]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestrow", default=os.path.join(BUILD, "kestrow"))
    parser.add_argument("--kestrow-bench", default=os.path.join(BUILD, "tools", "kestrow-bench"))
    parser.add_argument("--stockfish")
    parser.add_argument("--fairymax")
    parser.add_argument("--only", default="perft,fresh,game,uci,startup,memory",
                        help="a comma-separated choice of perft, fresh, game, uci, startup, "
                        "memory")
    parser.add_argument("--quick", action="store_true",
                        help="perft at the depths every test run checks, not the deepest")
    parser.add_argument("--repeat", type=int, default=3, help="runs per fresh position")
    parser.add_argument("--max-plies", type=int, default=400, help="plies per game at most")
    parser.add_argument("--startup-runs", type=int, default=20)
    args = parser.parse_args()
    stockfish, fairymax = find(args.stockfish, "stockfish"), find(args.fairymax, "fairymax")
    sections = args.only.split(",")
    report = ["# Kestrow against Stockfish and Fairy-Max\n",
              "`%s`, load average %.1f at the start.\n"
              % (" ".join(["compare_peers.py"] + sys.argv[1:]), os.getloadavg()[0])]
    steps = [("perft", stockfish, lambda: run_perft(stockfish, args.kestrow_bench, args.quick)),
             ("fresh", fairymax, lambda: run_fresh(args.kestrow, fairymax, args.repeat)),
             ("game", fairymax,
              lambda: run_games(args.kestrow, fairymax, args.kestrow_bench, args.max_plies)),
             ("uci", fairymax, lambda: run_uci(args.kestrow, fairymax, args.max_plies)),
             ("startup", True, lambda: run_startup(args.kestrow, args.startup_runs)),
             ("memory", True, lambda: run_memory(args.kestrow_bench))]
    for section, peer, run in steps:
        if section not in sections:
            continue
        print("... " + section, file=sys.stderr, flush=True)
        if not peer:
            problem("%s: skipped, Stockfish or Fairy-Max not found" % section)
            continue
        try:
            report.append(run())
        except (EngineError, OSError, subprocess.CalledProcessError) as error:
            problem("%s: %s" % (section, error))
    if targets:
        report.append("## Targets\n\n" + table(["figure", "measured", "target", "met"], targets))
    if problems:
        report.append("## Problems\n\n" + "".join("- %s\n" % text for text in problems))
    print("\n".join(report))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
