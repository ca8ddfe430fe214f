#!/usr/bin/env python3
"""Every answer of a long-lived engine process against a fresh process's answer.

usage: answers_from_position.py KESTROW [--seed S] [--sessions N] [--session K]
                                [--named-only] [--jobs J]

Kestrow answers from the position and the depth alone: whatever one process searched before
(another depth, another MultiPV, a hint, a line the game then left, a game taken back or
given up for a new one), its answer is the one a freshly started process gives for the same
position and depth. This plays sessions into one process and asks a fresh process the same
question for every answer the session gets:

- UCI: every `info` line and the `bestmove` of each `go`, with `time N` and `nps N` taken
  out. The fresh process gets `uci`, `setoption name MultiPV value N` when N is not 1,
  `position` with the session's own text, and `go depth D [searchmoves ...]`, where D is the
  depth the session's search had: the smallest of its `go depth`, the Depth option and 3.
- CECP: every `move` line with the thinking line before it (the engine started as
  `kestrow --thinking` with `post` on), and every `Hint:` line; the thinking line's third
  field, the time, is taken out, and so are result lines. The fresh process gets `xboard`,
  `protover 2`, then `new`, `force`, `setboard FEN` when the session's game began with one,
  the moves since as `usermove`, `sd D`, `post` when it is on, and `go` (for a move) or
  `hint`. A set-up game is reached by the same route, a FEN and the moves after it, since
  castling rights, en passant and the halfmove clock belong to the position.

First come the named cases: short sessions whose answers are written out below, each the
answer of a fresh process. Then --sessions random sessions (half UCI, half CECP), each from
its own seed derived from --seed and the session's number, so that --session K plays
session K alone. The sessions mix depth changes, MultiPV up to 256, searchmoves, go
infinite and stop, hints, takebacks, set-up positions, force-mode stretches, lines analysed
and then left, new games and the thinking line. Random legal moves come from another
Kestrow process over UCI with MultiPV 256 at depth 1. The fresh processes run in a thread
pool of --jobs workers, each distinct question asked once.

A differing answer prints the session's commands, the session's answer and the fresh one,
and then a shorter session, steps dropped one at a time while it still differs. Exit status
1 when any answer differs or a command that answers nothing wrote something; 0 otherwise,
after a closing line "N passed, 0 failed" counting the answers compared.
"""

import argparse
import concurrent.futures
import os
import random
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_process import Engine, EngineError  # noqa: E402

REPLY_TIMEOUT = 60  # seconds for one reply; a three-ply search takes a few milliseconds
THINKING = re.compile(r"-?\d+ -?\d+ \d+ \d+( |$)")
RESULT = re.compile(r"(1-0|0-1|1/2-1/2) \(")
UCI_TIMES = re.compile(r" (nps|time) \d+")
GO_WORDS = {"depth", "searchmoves", "infinite", "ponder", "wtime", "btime", "winc", "binc",
            "movestogo", "movetime", "nodes", "mate"}
MULTIPV = [1, 1, 2, 3, 4, 7, 40, 256]

# Set-up positions: castling rights kept and lost, en passant squares that can and cannot be
# taken, halfmove clocks near the fifty-move limit, promotions, mates in one, a mated and a
# stalemated side to move.
POSITIONS = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
    "8/8/4k3/8/8/3QK3/8/8 w - - 97 120",
    "8/8/4k3/8/8/3QK3/8/8 w - - 0 120",
    "8/1P4k1/8/8/8/8/1p4K1/8 w - - 0 1",
    "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
]

# Short sessions and the answers a fresh process gives at each answering step. A step is
# (command lines, expected answer lines), the answer None for a step that answers nothing.
# UCI answers are written without time and nps, CECP thinking lines without the time.
# The start position's answers at each depth, which several cases ask for.
START_AT_1 = ["info depth 1 multipv 1 score cp -22 nodes 21 pv a2a4", "bestmove a2a4"]
START_AT_2 = START_AT_1[:1] + ["info depth 2 multipv 1 score cp 32 nodes 421 pv e2e4 b8c6",
                               "bestmove e2e4 ponder b8c6"]
START_AT_3 = START_AT_2[:2] + ["info depth 3 multipv 1 score cp -31 nodes 9323 pv f2f4 d7d5 f4f5",
                               "bestmove f2f4 ponder d7d5"]

NAMED = [
    ("uci MultiPV 2 at depth 3, then depth 2 on the same position", "uci", [], [
        (["setoption name MultiPV value 2"], None),
        (["position startpos moves e2e4 e7e5"], None),
        (["go depth 3"], [
            "info depth 1 multipv 1 score cp -32 nodes 30 pv a2a4",
            "info depth 1 multipv 2 score cp -32 nodes 30 pv a2a3",
            "info depth 2 multipv 1 score cp 38 nodes 865 pv d1g4 f7f5",
            "info depth 2 multipv 2 score cp 38 nodes 865 pv d1f3 f7f5",
            "info depth 3 multipv 1 score cp 102 nodes 25690 pv d1h5 d8f6 h5e5",
            "info depth 3 multipv 2 score cp 70 nodes 25690 pv d1f3 f7f5 e4f5",
            "bestmove d1h5 ponder d8f6"]),
        (["go depth 2"], [
            "info depth 1 multipv 1 score cp -32 nodes 30 pv a2a4",
            "info depth 1 multipv 2 score cp -32 nodes 30 pv a2a3",
            "info depth 2 multipv 1 score cp 38 nodes 865 pv d1g4 f7f5",
            "info depth 2 multipv 2 score cp 38 nodes 865 pv d1f3 f7f5",
            "bestmove d1g4 ponder f7f5"]),
    ]),
    ("uci depth 3, then depth 1 on the same position", "uci", [], [
        (["position startpos"], None),
        (["go depth 3"], START_AT_3),
        (["go depth 1"], START_AT_1),
    ]),
    ("uci the Depth option set to 1 after a depth-3 search", "uci", [], [
        (["position startpos"], None),
        (["go"], START_AT_3),
        (["setoption name Depth value 1"], None),
        (["go"], START_AT_1),
    ]),
    ("uci a game grown by one ply, then depth 1", "uci", [], [
        (["position startpos moves e2e4"], None),
        (["go depth 3"], [
            "info depth 1 multipv 1 score cp -32 nodes 21 pv b8c6",
            "info depth 2 multipv 1 score cp 32 nodes 621 pv e7e5 a2a4",
            "info depth 3 multipv 1 score cp -32 nodes 13781 pv g8f6 e4e5 b8c6",
            "bestmove g8f6 ponder e4e5"]),
        (["position startpos moves e2e4 g8f6"], None),
        (["go depth 1"], [
            "info depth 1 multipv 1 score cp -22 nodes 31 pv e4e5",
            "bestmove e4e5"]),
    ]),
    ("uci a game analysed at depth 3 and then 2 at each position", "uci", [], [
        (["position startpos"], None),
        (["go depth 3"], START_AT_3),
        (["go depth 2"], START_AT_2),
        (["position startpos moves f2f4"], None),
        (["go depth 3"], [
            "info depth 1 multipv 1 score cp -23 nodes 21 pv b8c6",
            "info depth 2 multipv 1 score cp 31 nodes 422 pv d7d5 f4f5",
            "info depth 3 multipv 1 score cp -21 nodes 9351 pv e7e6 g2g3 b8c6",
            "bestmove e7e6 ponder g2g3"]),
        (["go depth 2"], [
            "info depth 1 multipv 1 score cp -23 nodes 21 pv b8c6",
            "info depth 2 multipv 1 score cp 31 nodes 422 pv d7d5 f4f5",
            "bestmove d7d5 ponder f4f5"]),
        (["position startpos moves f2f4 d7d5"], None),
        (["go depth 3"], [
            "info depth 1 multipv 1 score cp -31 nodes 21 pv f4f5",
            "info depth 2 multipv 1 score cp 31 nodes 578 pv d2d4 b8c6",
            "info depth 3 multipv 1 score cp -32 nodes 12987 pv c2c3 b8c6 f4f5",
            "bestmove c2c3 ponder b8c6"]),
        (["go depth 2"], [
            "info depth 1 multipv 1 score cp -31 nodes 21 pv f4f5",
            "info depth 2 multipv 1 score cp 31 nodes 578 pv d2d4 b8c6",
            "bestmove d2d4 ponder b8c6"]),
    ]),
    ("uci go infinite and stop, then depth 2", "uci", [], [
        (["position startpos"], None),
        (["go infinite", "stop"], START_AT_3),
        (["go depth 2"], START_AT_2),
    ]),
    ("uci MultiPV 256 at depth 3, then searchmoves at depth 2", "uci", [], [
        (["setoption name MultiPV value 256"], None),
        (["position startpos moves d2d4 g8f6 c2c4"], None),
        (["go depth 3"], [
            "info depth 1 multipv 1 score cp -34 nodes 23 pv b8c6",
            "info depth 1 multipv 2 score cp -34 nodes 23 pv b8a6",
            "info depth 1 multipv 3 score cp -34 nodes 23 pv h8g8",
            "info depth 1 multipv 4 score cp -34 nodes 23 pv a7a5",
            "info depth 1 multipv 5 score cp -34 nodes 23 pv a7a6",
            "info depth 1 multipv 6 score cp -34 nodes 23 pv b7b5",
            "info depth 1 multipv 7 score cp -34 nodes 23 pv b7b6",
            "info depth 1 multipv 8 score cp -34 nodes 23 pv c7c5",
            "info depth 1 multipv 9 score cp -34 nodes 23 pv c7c6",
            "info depth 1 multipv 10 score cp -34 nodes 23 pv d7d5",
            "info depth 1 multipv 11 score cp -34 nodes 23 pv d7d6",
            "info depth 1 multipv 12 score cp -34 nodes 23 pv e7e5",
            "info depth 1 multipv 13 score cp -34 nodes 23 pv e7e6",
            "info depth 1 multipv 14 score cp -34 nodes 23 pv g7g5",
            "info depth 1 multipv 15 score cp -34 nodes 23 pv g7g6",
            "info depth 1 multipv 16 score cp -34 nodes 23 pv h7h5",
            "info depth 1 multipv 17 score cp -34 nodes 23 pv h7h6",
            "info depth 1 multipv 18 score cp -34 nodes 23 pv f6g4",
            "info depth 1 multipv 19 score cp -34 nodes 23 pv f6e4",
            "info depth 1 multipv 20 score cp -34 nodes 23 pv f6g8",
            "info depth 1 multipv 21 score cp -34 nodes 23 pv f6h5",
            "info depth 1 multipv 22 score cp -34 nodes 23 pv f6d5",
            "info depth 2 multipv 1 score cp 30 nodes 681 pv f6e4 c4c5",
            "info depth 2 multipv 2 score cp 27 nodes 681 pv f6g4 c4c5",
            "info depth 2 multipv 3 score cp 27 nodes 681 pv e7e6 c4c5",
            "info depth 2 multipv 4 score cp 24 nodes 681 pv f6h5 c4c5",
            "info depth 2 multipv 5 score cp 23 nodes 681 pv g7g6 c4c5",
            "info depth 2 multipv 6 score cp 23 nodes 681 pv b8a6 c4c5",
            "info depth 2 multipv 7 score cp 22 nodes 681 pv b8c6 c4c5",
            "info depth 2 multipv 8 score cp 22 nodes 681 pv h8g8 c4c5",
            "info depth 2 multipv 9 score cp 22 nodes 681 pv a7a5 c4c5",
            "info depth 2 multipv 10 score cp 22 nodes 681 pv a7a6 c4c5",
            "info depth 2 multipv 11 score cp 22 nodes 681 pv h7h5 c4c5",
            "info depth 2 multipv 12 score cp 22 nodes 681 pv f6g8 c4c5",
            "info depth 2 multipv 13 score cp 21 nodes 681 pv b7b6 c4c5",
            "info depth 2 multipv 14 score cp 18 nodes 681 pv c7c6 c4c5",
            "info depth 2 multipv 15 score cp -13 nodes 681 pv d7d6 d1a4",
            "info depth 2 multipv 16 score cp -69 nodes 681 pv d7d5 c4d5",
            "info depth 2 multipv 17 score cp -73 nodes 681 pv e7e5 d4e5",
            "info depth 2 multipv 18 score cp -77 nodes 681 pv g7g5 c1g5",
            "info depth 2 multipv 19 score cp -79 nodes 681 pv h7h6 c1h6",
            "info depth 2 multipv 20 score cp -79 nodes 681 pv b7b5 c4b5",
            "info depth 2 multipv 21 score cp -79 nodes 681 pv c7c5 d4c5",
            "info depth 2 multipv 22 score cp -280 nodes 681 pv f6d5 c4d5",
            "info depth 3 multipv 1 score cp 60 nodes 16392 pv b8c6 d1d3 c6d4",
            "info depth 3 multipv 2 score cp 60 nodes 16392 pv f6g4 e2e4 g4f2",
            "info depth 3 multipv 3 score cp -29 nodes 16392 pv f6e4 f2f4 e4d2",
            "info depth 3 multipv 4 score cp -33 nodes 16392 pv d7d5 d1a4 b7b5",
            "info depth 3 multipv 5 score cp -35 nodes 16392 pv c7c6 b1c3 b8a6",
            "info depth 3 multipv 6 score cp -35 nodes 16392 pv e7e6 b1c3 b8c6",
            "info depth 3 multipv 7 score cp -39 nodes 16392 pv b8a6 d1d3 f6e4",
            "info depth 3 multipv 8 score cp -40 nodes 16392 pv h8g8 d1b3 b7b5",
            "info depth 3 multipv 9 score cp -40 nodes 16392 pv a7a5 d1b3 b7b5",
            "info depth 3 multipv 10 score cp -40 nodes 16392 pv a7a6 d1b3 b7b5",
            "info depth 3 multipv 11 score cp -40 nodes 16392 pv b7b6 d1b3 b6b5",
            "info depth 3 multipv 12 score cp -40 nodes 16392 pv d7d6 d1b3 b7b5",
            "info depth 3 multipv 13 score cp -40 nodes 16392 pv g7g6 d1b3 b7b5",
            "info depth 3 multipv 14 score cp -40 nodes 16392 pv h7h5 d1b3 b7b5",
            "info depth 3 multipv 15 score cp -40 nodes 16392 pv h7h6 d1b3 b7b5",
            "info depth 3 multipv 16 score cp -41 nodes 16392 pv f6h5 e2e4 h5f4",
            "info depth 3 multipv 17 score cp -42 nodes 16392 pv f6g8 e2e4 b8c6",
            "info depth 3 multipv 18 score cp -100 nodes 16392 pv c7c5 d4c5 d8a5",
            "info depth 3 multipv 19 score cp -101 nodes 16392 pv e7e5 d4e5 f8b4",
            "info depth 3 multipv 20 score cp -132 nodes 16392 pv b7b5 c4b5 b8c6",
            "info depth 3 multipv 21 score cp -135 nodes 16392 pv g7g5 c1g5 b8c6",
            "info depth 3 multipv 22 score cp -334 nodes 16392 pv f6d5 c4d5 b8c6",
            "bestmove b8c6 ponder d1d3"]),
        (["go depth 2 searchmoves e7e6 c7c5 g7g6"], [
            "info depth 1 multipv 1 score cp -34 nodes 4 pv c7c5",
            "info depth 1 multipv 2 score cp -34 nodes 4 pv e7e6",
            "info depth 1 multipv 3 score cp -34 nodes 4 pv g7g6",
            "info depth 2 multipv 1 score cp 27 nodes 94 pv e7e6 c4c5",
            "info depth 2 multipv 2 score cp 23 nodes 94 pv g7g6 c4c5",
            "info depth 2 multipv 3 score cp -79 nodes 94 pv c7c5 d4c5",
            "bestmove e7e6 ponder c4c5"]),
    ]),
    ("uci a line analysed and left for another from a set-up position", "uci", [], [
        (["setoption name MultiPV value 3"], None),
        (["position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"], None),
        (["go"], [
            "info depth 1 multipv 1 score cp 70 nodes 32 pv e5f6",
            "info depth 1 multipv 2 score cp 10 nodes 32 pv d1h5",
            "info depth 1 multipv 3 score cp 10 nodes 32 pv f1b5",
            "info depth 2 multipv 1 score cp 40 nodes 739 pv d1f3 f5f4",
            "info depth 2 multipv 2 score cp 38 nodes 739 pv d2d4 f5f4",
            "info depth 2 multipv 3 score cp 35 nodes 739 pv d1h5 g7g6",
            "info depth 3 multipv 1 score cp 111 nodes 22376 pv d1h5 g7g6 h5g6",
            "info depth 3 multipv 2 score cp 67 nodes 22376 pv d1f3 e7e6 f3f5",
            "info depth 3 multipv 3 score cp 67 nodes 22376 pv f1d3 e7e6 d3f5",
            "bestmove d1h5 ponder g7g6"]),
        (["position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 "
          "moves e5f6 g8f6"], None),
        (["go depth 2"], [
            "info depth 1 multipv 1 score cp 12 nodes 30 pv d1h5",
            "info depth 1 multipv 2 score cp 12 nodes 30 pv f1b5",
            "info depth 1 multipv 3 score cp -28 nodes 30 pv a2a4",
            "info depth 2 multipv 1 score cp 38 nodes 874 pv d1f3 c8f5",
            "info depth 2 multipv 2 score cp 38 nodes 874 pv d2d4 b8c6",
            "info depth 2 multipv 3 score cp 30 nodes 874 pv d1e2 f6e4",
            "bestmove d1f3 ponder c8f5"]),
        (["position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 "
          "moves d2d4"], None),
        (["go depth 1"], [
            "info depth 1 multipv 1 score cp -38 nodes 24 pv f5f4",
            "info depth 1 multipv 2 score cp -39 nodes 24 pv b8c6",
            "info depth 1 multipv 3 score cp -39 nodes 24 pv b8a6",
            "bestmove f5f4"]),
    ]),
    ("cecp hint, then sd 1 and go", "cecp", [], [
        (["new"], None),
        (["hint"], [
            "Hint: f2f4"]),
        (["sd 1"], None),
        (["go"], [
            "move a2a4"]),
    ]),
    ("cecp hint, then sd 2 and go with the thinking shown", "cecp", ["--thinking"], [
        (["new"], None),
        (["post"], None),
        (["hint"], [
            "Hint: f2f4"]),
        (["sd 2"], None),
        (["go"], [
            "2 32 421 e2e4 b8c6",
            "move e2e4"]),
    ]),
    ("cecp hint, another move, a takeback and a move at depth 2", "cecp", ["--thinking"], [
        (["new"], None),
        (["post"], None),
        (["usermove e2e4"], [
            "3 -32 13781 g8f6 e4e5 b8c6",
            "move g8f6"]),
        (["hint"], [
            "Hint: d1f3"]),
        (["usermove b1c3"], [
            "3 60 17371 b8c6 d2d4 c6d4",
            "move b8c6"]),
        (["remove"], None),
        (["sd 2"], None),
        (["usermove d2d4"], [
            "2 130 854 f6e4 d4d5",
            "move f6e4"]),
    ]),
    ("cecp a set-up game with castling, taken back in force mode", "cecp", ["--thinking"], [
        (["new"], None),
        (["post"], None),
        (["force"], None),
        (["setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"],
         None),
        (["usermove e1g1"], None),
        (["usermove e8c8"], None),
        (["go"], [
            "3 599 95460 e2a6 c8b8 f3f6",
            "move e2a6"]),
        (["sd 2"], None),
        (["undo"], None),
        (["undo"], None),
        (["go"], [
            "2 27 2103 a6e2 c3e2",
            "move a6e2"]),
        (["hint"], [
            "Hint: c3e2"]),
    ]),
]


def normal_uci(line):
    return UCI_TIMES.sub("", line)


def normal_cecp(line):
    """A thinking line without its time field; any other line as it is."""
    if THINKING.match(line):
        fields = line.split(" ")
        return " ".join(fields[:2] + fields[3:])
    return line


def go_arguments(line):
    """The depth (None when not given) and the searchmoves of a `go` line."""
    words, depth, searchmoves, index = line.split()[1:], None, [], 0
    while index < len(words):
        word = words[index]
        index += 1
        if word == "depth" and index < len(words):
            depth = int(words[index])
            index += 1
        elif word == "searchmoves":
            while index < len(words) and words[index] not in GO_WORDS:
                searchmoves.append(words[index])
                index += 1
    return depth, searchmoves


class Process:
    """An engine process and the lines it writes, read with a timeout."""

    def __init__(self, program, flags):
        self.engine = Engine([program] + list(flags))
        self.pings = 0

    def send(self, line):
        self.engine.send(line)

    def until(self, wanted):
        """The lines before and including the first for which wanted(line) holds."""
        line, seen = self.engine.read_until(wanted, REPLY_TIMEOUT)
        return seen + [line]

    def ping(self):
        """CECP: the lines written before the answer to a new ping."""
        self.pings += 1
        pong = "pong %d" % self.pings
        self.send("ping %d" % self.pings)
        return self.until(lambda line: line == pong)[:-1]

    def close(self):
        self.engine.close()


def fresh_answer(program, protocol, flags, commands):
    """What a freshly started engine answers to the commands, normalised as the session's
    answers are."""
    process = Process(program, flags)
    try:
        if protocol == "uci":
            process.send("uci")
            process.until(lambda line: line == "uciok")
            for line in commands:
                process.send(line)
            return [normal_uci(line)
                    for line in process.until(lambda line: line.startswith("bestmove"))]
        process.send("xboard")
        process.send("protover 2")
        process.ping()
        for line in commands:
            process.send(line)
        return [normal_cecp(line) for line in process.ping() if not RESULT.match(line)]
    finally:
        process.close()


class Fresh:
    """The fresh processes' answers, each distinct question asked once, in a thread pool."""

    def __init__(self, program, jobs):
        self.program = program
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
        self.asked = {}

    def ask(self, query):
        if query not in self.asked:
            self.asked[query] = self.pool.submit(fresh_answer, self.program, *query)
        return self.asked[query]

    def answer(self, query):
        return self.ask(query).result()


class Record:
    """One step of a session: the lines sent, the answer (None for a step that answers
    nothing), the fresh process's question for it, and what was wrong with a step that
    should have written nothing."""

    def __init__(self, lines):
        self.lines = lines
        self.answer = None
        self.query = None
        self.problem = None


class UciSession:
    """One engine process over UCI, the position and options it holds as the session set
    them."""

    protocol = "uci"

    def __init__(self, program, flags, fresh):
        self.flags = tuple(flags)
        self.fresh = fresh
        self.process = Process(program, flags)
        self.records = []
        self.position = "startpos"  # the text of the last position command, less the word
        self.base, self.moves = "startpos", []
        self.multipv, self.depth = 1, 3
        self.best = None
        self.process.send("uci")
        self.process.until(lambda line: line == "uciok")

    def start_lines(self):
        return ["uci"]

    def track(self, line):
        words = line.split()
        if words[:1] == ["position"]:
            self.position = line.split(None, 1)[1]
            if "moves" in words:
                self.moves = words[words.index("moves") + 1:]
                words = words[:words.index("moves")]
            else:
                self.moves = []
            self.base = " ".join(words[1:])
        elif words[:1] == ["ucinewgame"]:
            self.position, self.base, self.moves = "startpos", "startpos", []
        elif words[:2] == ["setoption", "name"] and len(words) == 5 and words[3] == "value":
            if words[2].lower() == "multipv":
                self.multipv = int(words[4])
            elif words[2].lower() == "depth":
                self.depth = int(words[4])

    def run(self, lines):
        record = Record(lines)
        go = None
        for line in lines:
            self.process.send(line)
            self.track(line)
            if line.split()[:1] == ["go"] and go is None:
                go = line
        if go is None:
            self.process.send("isready")
            written = self.process.until(lambda line: line == "readyok")[:-1]
            if written:
                record.problem = written
        else:
            record.answer = [normal_uci(line) for line in
                             self.process.until(lambda line: line.startswith("bestmove"))]
            depth, searchmoves = go_arguments(go)
            depth = min(depth or 3, self.depth, 3)
            commands = []
            if self.multipv != 1:
                commands.append("setoption name MultiPV value %d" % self.multipv)
            commands.append("position " + self.position)
            commands.append("go depth %d" % depth +
                            (" searchmoves " + " ".join(searchmoves) if searchmoves else ""))
            record.query = ("uci", self.flags, tuple(commands))
            self.fresh.ask(record.query)
            self.best = record.answer[-1].split()[1]
        self.records.append(record)
        return record

    def close(self):
        self.process.close()

    def legal_text(self):
        return self.base + (" moves " + " ".join(self.moves) if self.moves else "")


class CecpSession:
    """One engine process over CECP, one command a step, each step's lines read up to the
    answer of a ping; the game it holds as a start (None for the initial position) and the
    moves since."""

    protocol = "cecp"

    def __init__(self, program, flags, fresh):
        self.flags = tuple(flags)
        self.fresh = fresh
        self.process = Process(program, flags)
        self.records = []
        self.start, self.moves = None, []
        self.depth, self.post, self.force = 3, False, False
        self.process.send("xboard")
        self.process.send("protover 2")
        self.process.ping()

    def start_lines(self):
        return ["xboard", "protover 2"]

    def track(self, line):
        words = line.split(" ", 1)
        word, argument = words[0], words[1] if len(words) > 1 else ""
        if word == "new":
            self.start, self.moves, self.depth, self.force = None, [], 3, False
        elif word == "setboard":
            self.start, self.moves = argument, []
        elif word == "usermove":
            self.moves.append(argument)
        elif word == "undo":
            self.moves = self.moves[:-1]
        elif word == "remove":
            self.moves = self.moves[:-2]
        elif word == "sd":
            self.depth = min(int(argument), 3)
        elif word in ("post", "nopost"):
            self.post = word == "post"
        elif word == "force":
            self.force = True
        elif word in ("go", "playother"):
            self.force = False

    def question(self, final):
        commands = ["new", "force"]
        if self.start:
            commands.append("setboard " + self.start)
        commands += ["usermove " + move for move in self.moves]
        commands.append("sd %d" % self.depth)
        if self.post:
            commands.append("post")
        return ("cecp", self.flags, tuple(commands + [final]))

    def run(self, lines):
        (line,) = lines
        record = Record(lines)
        self.process.send(line)
        self.track(line)
        written = [normal_cecp(text) for text in self.process.ping() if not RESULT.match(text)]
        moved = [text.split()[1] for text in written if text.startswith("move ")]
        if line == "hint":
            record.query = self.question("hint")
        elif moved or line == "go":
            record.query = self.question("go")
        elif written:
            record.problem = written
        if record.query:
            record.answer = written
            self.fresh.ask(record.query)
        for move in moved:
            self.moves.append(move.lower())
        self.records.append(record)
        return record

    def close(self):
        self.process.close()

    def legal_text(self):
        return (("fen " + self.start) if self.start else "startpos") + (
            " moves " + " ".join(self.moves) if self.moves else "")


class LegalMoves:
    """The legal moves of a position, from a Kestrow process at depth 1 with MultiPV 256."""

    def __init__(self, program):
        self.process = Process(program, [])
        self.process.send("uci")
        self.process.until(lambda line: line == "uciok")
        self.process.send("setoption name MultiPV value 256")
        self.known = {}

    def __call__(self, text):
        if text not in self.known:
            self.process.send("position " + text)
            self.process.send("go depth 1")
            self.known[text] = [
                match.group(1)
                for line in self.process.until(lambda line: line.startswith("bestmove"))
                for match in [re.search(r" multipv \d+ .* pv (\S+)", line)] if match]
        return self.known[text]

    def close(self):
        self.process.close()


def random_line(legal, rng, base, moves, plies):
    """The moves with up to `plies` random legal moves added."""
    moves = list(moves)
    for _ in range(plies):
        choices = legal(base + (" moves " + " ".join(moves) if moves else ""))
        if not choices:
            break
        moves.append(rng.choice(choices))
    return moves


def position_line(base, moves):
    return "position " + base + (" moves " + " ".join(moves) if moves else "")


def uci_session(session, legal, rng, steps):
    for _ in range(steps):
        roll = rng.random()
        if roll < 0.12:
            name = rng.choice(["MultiPV", "MultiPV", "multipv"])
            session.run(["setoption name %s value %d" % (name, rng.choice(MULTIPV))])
        elif roll < 0.2:
            name = rng.choice(["Depth", "Depth", "depth"])
            session.run(["setoption name %s value %d" % (name, rng.choice([1, 2, 3, 3]))])
        base, moves = session.base, session.moves
        choices = legal(session.legal_text())
        roll = rng.random()
        if not choices:
            # A game over: take moves back, or another game.
            roll = 0.55 if moves else rng.choice([0.65, 0.75])
        if roll < 0.3 and session.best in choices:
            # An interface's next move: the engine's answer and a reply.
            moves = random_line(legal, rng, base, moves + [session.best], rng.choice([0, 1, 1]))
        elif roll < 0.4:
            pass  # the same position again, searched again
        elif roll < 0.5 and choices:
            # Another move than the one analysed: the game leaves the searched line.
            others = [move for move in choices if move != session.best] or choices
            moves = random_line(legal, rng, base, moves + [rng.choice(others)],
                                rng.choice([0, 0, 1]))
        elif roll < 0.6:
            moves = moves[:-rng.randint(1, 3)] if moves else moves
        elif roll < 0.7:
            base = "fen " + rng.choice(POSITIONS)
            moves = random_line(legal, rng, base, [], rng.choice([0, 0, 1, 2]))
        elif roll < 0.76:
            session.run(["ucinewgame"])
            base = "startpos"
            moves = random_line(legal, rng, base, [], rng.choice([0, 1, 2, 4]))
        else:
            moves = random_line(legal, rng, base, moves, 1)
        if (base, moves) != (session.base, session.moves) or rng.random() < 0.3:
            session.run([position_line(base, moves)])
        go = "go"
        depth = rng.choice([None, 1, 2, 3, 3, 4])
        if depth:
            go += " depth %d" % depth
        infinite = rng.random() < 0.05
        if infinite:
            go += " infinite"
        choices = legal(session.legal_text())
        if choices and rng.random() < 0.15:
            go += " searchmoves " + " ".join(
                rng.sample(choices, rng.randint(1, min(4, len(choices)))))
        session.run([go, "stop"] if infinite else [go])


def cecp_session(session, legal, rng, steps):
    if rng.random() < 0.3:
        session.run(["sd %d" % rng.randint(1, 4)])
    if rng.random() < 0.6:
        session.run(["post"])
    if rng.random() < 0.85:
        session.run(["new"])
    hinted = None
    for _ in range(steps):
        choices = legal(session.legal_text())
        last, hinted = hinted, None
        roll = rng.random()
        if not choices:
            roll = rng.choice([0.6, 0.66, 0.72, 0.84])  # a game over: a takeback or a new one
        if roll < 0.3:
            # Mostly another move than a hint just given: the game leaves the searched line.
            others = [move for move in choices if move != last]
            session.run(["usermove " + rng.choice(others if others and rng.random() < 0.7
                                                   else choices)])
        elif roll < 0.42:
            answer = session.run(["hint"]).answer
            hinted = answer[-1].split()[1] if answer else None
        elif roll < 0.54:
            session.run(["sd %d" % rng.randint(1, 5)])
            if rng.random() < 0.4:
                # The same position again at the new depth.
                session.run([rng.choice(["hint", "go"])])
        elif roll < 0.57:
            session.run(["nopost" if session.post else "post"])
        elif roll < 0.64:
            if session.moves:
                session.run(["undo"])
        elif roll < 0.7:
            if len(session.moves) >= 2:
                session.run(["remove"])
        elif roll < 0.78:
            # A force-mode stretch: moves of both sides, then the engine to move.
            session.run(["force"])
            for _ in range(rng.randint(1, 4)):
                following = legal(session.legal_text())
                if not following:
                    break
                session.run(["usermove " + rng.choice(following)])
            session.run(["go"])
        elif roll < 0.84:
            if rng.random() < 0.5:
                session.run(["force"])
            session.run(["setboard " + rng.choice(POSITIONS)])
        elif roll < 0.88:
            session.run(["new"])
        elif roll < 0.95:
            session.run(["go"])
        else:
            session.run([rng.choice(["playother", "force"])])


def compare(session, fresh):
    """The failures of a played session: (step index, what the session wrote, what a fresh
    process wrote, or None for a step that should have written nothing)."""
    failures = []
    for index, record in enumerate(session.records):
        if record.problem is not None:
            failures.append((index, record.problem, None))
        elif record.query is not None:
            expected = fresh.answer(record.query)
            if record.answer != expected:
                failures.append((index, record.answer, expected))
    return failures


def play(program, protocol, flags, fresh, steps):
    """A session played from its steps' lines; the session, closed."""
    session = (UciSession if protocol == "uci" else CecpSession)(program, flags, fresh)
    try:
        for lines in steps:
            session.run(lines)
    finally:
        session.close()
    return session


def shorter(program, protocol, flags, fresh, steps):
    """The steps with single steps dropped as long as the session still gives a differing
    answer and nothing unlooked-for."""
    steps, dropped = list(steps), True
    while dropped:
        dropped = False
        for index in reversed(range(len(steps))):
            trial = steps[:index] + steps[index + 1:]
            try:
                failures = compare(play(program, protocol, flags, fresh, trial), fresh)
            except EngineError:
                continue
            if failures and all(expected is not None for _, _, expected in failures):
                steps, dropped = trial, True
    return steps


def show_session(session, marked=None):
    """The commands, the engine's CECP moves beside the commands they answer."""
    for line in session.start_lines():
        print("      " + line)
    for index, record in enumerate(session.records):
        mark = ">>" if index == marked else "  "
        moves = [line for line in record.answer or [] if line.startswith("move ")]
        for line in record.lines:
            print("   %s %s" % (mark, line) + ("    (%s)" % moves[0] if moves else ""))


def show_failure(session, failure, fresh):
    index, written, expected = failure
    record = session.records[index]
    print("  the session's commands (%s, %s), the differing step marked:"
          % (session.protocol, " ".join(["kestrow"] + list(session.flags))))
    show_session(session, index)
    if expected is None:
        print("  a command that answers nothing wrote:")
        for line in written:
            print("      " + line)
        return
    print("  the session answered %s:" % " | ".join(record.lines))
    for line in written or ["(nothing)"]:
        print("      " + line)
    print("  a fresh process, given %s, answers:" % " | ".join(record.query[2]))
    for line in expected or ["(nothing)"]:
        print("      " + line)


def run_named(program, fresh, cases):
    passed = failed = 0
    for name, protocol, flags, table in cases:
        session = play(program, protocol, flags, fresh, [lines for lines, _ in table])
        for index, (record, (lines, expected)) in enumerate(zip(session.records, table)):
            if expected is None:
                problem = record.problem or (record.answer and ["(an answer)"] + record.answer)
                if problem:
                    failed += 1
                    print("FAIL named case %r: %s should write nothing" % (name, lines))
                    show_failure(session, (index, problem, None), fresh)
                continue
            if record.query is None:
                failed += 1
                print("FAIL named case %r: %s gave no answer; the commands:" % (name, lines))
                show_session(session, index)
                for line in record.problem or []:
                    print("      wrote: " + line)
                continue
            fresh_lines = fresh.answer(record.query)
            if fresh_lines != expected:
                failed += 1
                print("FAIL named case %r: the written answer to %s is not what a fresh "
                      "process answers now (the engine's play changed?):" % (name, lines))
                for line in expected:
                    print("      written: " + line)
                for line in fresh_lines:
                    print("      fresh:   " + line)
            if record.answer == expected:
                passed += 1
            else:
                failed += 1
                print("FAIL named case %r:" % name)
                show_failure(session, (index, record.answer, expected), fresh)
    return passed, failed


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kestrow")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sessions", type=int, default=400)
    parser.add_argument("--session", type=int, help="play only this random session")
    parser.add_argument("--named-only", action="store_true")
    parser.add_argument("--jobs", type=int, default=max(2, min(8, os.cpu_count() or 2)))
    arguments = parser.parse_args()
    program = arguments.kestrow
    fresh = Fresh(program, arguments.jobs)
    passed = failed = 0
    try:
        if arguments.session is None:
            passed, failed = run_named(program, fresh, NAMED)
        if not arguments.named_only:
            legal = LegalMoves(program)
            indices = ([arguments.session] if arguments.session is not None
                       else range(arguments.sessions))
            sessions = []
            for index in indices:
                rng = random.Random("%d/%d" % (arguments.seed, index))
                protocol = "uci" if index % 2 == 0 else "cecp"
                flags = ["--thinking"] if protocol == "cecp" and rng.random() < 0.8 else []
                session = (UciSession if protocol == "uci" else CecpSession)(
                    program, flags, fresh)
                try:
                    (uci_session if protocol == "uci" else cecp_session)(
                        session, legal, rng, rng.randint(6, 20))
                finally:
                    session.close()
                sessions.append((index, session))
            legal.close()
            shown = False
            for index, session in sessions:
                failures = compare(session, fresh)
                answers = sum(record.query is not None for record in session.records)
                failed += len(failures)
                passed += answers - sum(expected is not None for _, _, expected in failures)
                if failures and not shown:
                    shown = True
                    print("FAIL random session %d (--seed %d --session %d):"
                          % (index, arguments.seed, index))
                    show_failure(session, failures[0], fresh)
                    steps = shorter(program, session.protocol, session.flags, fresh,
                                    [record.lines for record in session.records])
                    if len(steps) < len(session.records):
                        short = play(program, session.protocol, session.flags, fresh, steps)
                        print("  a shorter session that differs too:")
                        show_failure(short, compare(short, fresh)[0], fresh)
                elif failures:
                    print("FAIL random session %d (%s): %d differing answers"
                          % (index, session.protocol, len(failures)))
    except EngineError as error:
        print("FAIL: %s" % error)
        failed += 1
    finally:
        fresh.pool.shutdown(wait=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
