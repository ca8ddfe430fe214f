#!/usr/bin/env python3
"""Kestrow driven the way PyChess 1.0 drives an engine, with PyChess's own opening book.

PyChess probes a new engine for UCI first and for CECP second (is_uci and is_cecp of
Players/engineNest.py, run here on Kestrow): both must find Kestrow, and games are played
over both protocols, since PyChess uses the first that answers and a user may pick the other.

PyChess's window is not run. Over CECP, this script sends Kestrow the command sequence of
PyChess's CECPEngine (Players/CECPEngine.py): the replies to the feature block ("accepted" and
"rejected"), "new" and the options; the game's start sent with "edit"; for every book move
that PyChess plays for the engine, "force" and the position after it with "edit" (after a
dummy "a2a3" when Black is to move), the book move itself never being sent; out of book,
"usermove" and "go"; for the user's takeback, "force" and "undo" twice. The board, the book
(its weighted choice, with a fixed seed), the engine move check that forfeits a game
("invalid engine move") and the end of the game are PyChess's own code, imported from the
pychess package. The user's side plays the book too, and random legal moves out of it.

Over UCI, the sequence of PyChess's UCIEngine (Players/UCIEngine.py): "uci", "isready",
"ucinewgame"; book moves for the engine recorded as the position after them ("position fen"),
the game's later moves added to it ("moves ..."); for each engine move "position" and "go"
with the clocks, answered by "bestmove"; after a takeback the whole game sent again from its
start.

Over each protocol two games, Kestrow as Black (PyChess's default) and as White, each with a
takeback of the user's move and the engine's reply once out of book.

usage: pychess_session.py KESTROW_BINARY OUTPUT_DIR

Exits 0 when both games reached their end with every engine move legal and no complaint from
Kestrow, 1 otherwise, 2 on bad usage, and 77 (ctest's skip code) when PyChess is not
installed.
"""

import os
import queue
import random
import subprocess
import sys
import threading

# Debian's pychess lives in the system interpreter's packages.
SYSTEM_PYTHON = "/usr/bin/python3"
try:
    from pychess.Utils.Board import Board
    from pychess.Utils.book import getOpenings
    from pychess.Utils.const import (BLACK, BLACKWON, CASTLE_KK, RUNNING, WHITE, WHITEWON,
                                      reprSign)
    from pychess.Utils.Cord import Cord
    from pychess.Utils.logic import getStatus, validate
    from pychess.Utils.lutils.lmove import ParsingError
    from pychess.Utils.lutils.lmovegen import genAllMoves
    from pychess.Utils.Move import Move, parseAny, toAN
except ImportError:
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(
            SYSTEM_PYTHON) and not os.environ.get("KESTROW_PYCHESS_REEXEC"):
        os.environ["KESTROW_PYCHESS_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    print("SKIPPED: pychess is not installed")
    sys.exit(77)

# PyChess's CECPEngine: the features it knows, and those of them it accepts.
KNOWN_FEATURES = {
    "ping", "setboard", "playother", "san", "usermove", "time", "draw", "sigint", "sigterm",
    "reuse", "analyze", "myname", "variants", "colors", "ics", "name", "pause", "nps", "debug",
    "memory", "smp", "egt", "option", "exclude", "done"
}
SUPPORTED_FEATURES = {
    "ping", "setboard", "san", "usermove", "time", "draw", "sigint", "analyze", "myname",
    "variants", "colors", "pause", "done", "egt", "debug", "smp", "memory", "option"
}
BOOK_DEPTH_MAX = 13  # PyChess's default "book_depth_max"
REPLY_TIMEOUT = 30  # seconds; a reply takes well under one
MAX_PLIES = 400



def checked_move(board, text):
    """The engine's move `text` on `board` as PyChess reads and validates it."""
    try:
        move = parseAny(board, text)
    except ParsingError:
        move = None
    if move is None or not validate(board, move):
        raise Failure("invalid engine move: %s (PyChess would forfeit the game)" % text)
    return move

class Failure(Exception):
    pass


class Engine:
    """Kestrow on pipes; every line both ways goes to the transcript."""

    def __init__(self, binary, transcript):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.uci = False
        self.transcript = transcript
        self.lines = queue.Queue()
        self.complaints = []
        self.tolerated = {"Illegal move: a2a3"}
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\n"))
        self.lines.put(None)

    def send(self, line):
        self.transcript.write("> " + line + "\n")
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def receive(self):
        try:
            line = self.lines.get(timeout=REPLY_TIMEOUT)
        except queue.Empty:
            raise Failure("no reply within %d s" % REPLY_TIMEOUT)
        if line is None:
            raise Failure("the engine closed its output")
        self.transcript.write("< " + line + "\n")
        self.note(line)
        return line

    def note(self, line):
        # PyChess sends "a2a3" whenever Black is to move, also when the engine already has
        # Black to move, and ignores its refusal. The captured pieces it shows beside the
        # board it sends as pieces on files off the board ("P_8", "Pj1"), which Kestrow
        # ignores without a word.
        if line.startswith(("Error", "tellusererror", "telluser", "Illegal move")) and \
                line not in self.tolerated:
            self.complaints.append(line)
        # Over UCI Kestrow complains in "info string" lines only.
        if self.uci and line.startswith("info string"):
            self.complaints.append(line)

    def read_until(self, prefix):
        while True:
            line = self.receive()
            if line.startswith(prefix):
                return line

    def finish(self):
        self.send("quit")
        self.process.stdin.close()
        try:
            self.process.wait(timeout=REPLY_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the engine did not exit after quit")
        while True:
            line = self.lines.get()
            if line is None:
                break
            self.transcript.write("< " + line + "\n")
            self.note(line)
        errors = self.process.stderr.read()
        if self.process.returncode != 0:
            raise Failure("exit status %d" % self.process.returncode)
        if errors:
            raise Failure("standard error: %r" % errors[:200])


class PyChessPlayer:
    """The engine player of PyChess's CECPEngine: what it sends, and when."""

    def __init__(self, engine):
        self.engine = engine
        self.board = None  # the board the engine is known to have, as CECPEngine keeps it
        self.not_playing = False  # CECPEngine's engineIsInNotPlaying: force mode

    def start(self):
        self.engine.send("xboard")
        self.engine.send("protover 2")
        while True:
            line = self.engine.receive()
            parts = line.split()
            if "feature" not in parts:
                continue
            done = False
            for pair in parts[parts.index("feature") + 1:]:
                if "=" not in pair:
                    continue
                key, value = pair.split("=", 1)
                if key not in KNOWN_FEATURES:
                    continue
                self.engine.send(("accepted " if key in SUPPORTED_FEATURES else "rejected ") + key)
                done = done or (key == "done" and value == "1")
            if done:
                break
        self.engine.send("new")
        # readyForOptions: "post", then the option queue of a level-20 player with a clock.
        for line in ("post", "hard", "level 0 5 0"):
            self.engine.send(line)

    def stop_playing(self):
        self.engine.send("force")
        self.not_playing = True

    def set_board(self, board):
        """setBoardList([board], []): the position with "edit"."""
        self.stop_playing()
        self.stop_playing()
        if board.color == BLACK:
            self.engine.send("a2a3")
        self.engine.send("edit")
        self.engine.send("#")
        for color in (WHITE, BLACK):
            for y_loc, row in enumerate(board.data):
                for x_loc, piece in row.items():
                    if piece and piece.color == color:
                        self.engine.send(reprSign[piece.sign] + repr(Cord(x_loc, y_loc)))
            self.engine.send("c")
        self.engine.send(".")
        self.board = board

    def make_move(self, board1, move, board2):
        """makeMove: the user's last move if the engine lacks it, "go" if it is in force
        mode; then the engine's reply, checked as PyChess checks it."""
        if self.board == board1 or board2 is None:
            self.engine.send("go")
            self.not_playing = False
        else:
            self.engine.send("usermove " + toAN(board2, move, short=True,
                                                castleNotation=CASTLE_KK))
            if self.not_playing:
                self.engine.send("go")
                self.not_playing = False
        text = self.engine.read_until("move ").split()[1]
        reply = checked_move(board1, text)
        self.board = None
        return reply

    def undo(self, boards, plies):
        """playerUndoMoves"""
        self.board = boards[-1]
        self.stop_playing()
        for _ in range(plies):
            self.engine.send("undo")


class PyChessUciPlayer:
    """The engine player of PyChess's UCIEngine: what it sends, and when."""

    def __init__(self, engine):
        self.engine = engine
        engine.uci = True
        self.position = "startpos"  # UCIEngine's uciPosition
        self.lists_moves = False
        self.game_board = None

    def start(self):
        self.engine.send("uci")
        self.engine.read_until("uciok")
        self.engine.send("isready")
        self.engine.read_until("readyok")
        self.engine.send("ucinewgame")

    def record(self, board1, move, board2):
        """_recordMove"""
        if self.game_board == board1:
            return
        if board2 is None:
            fen = board1.asFen()
            self.position = "startpos" if fen == Board(setup=True).asFen() else "fen " + fen
            self.lists_moves = False
        if move is not None:
            if not self.lists_moves:
                self.position += " moves"
                self.lists_moves = True
            self.position += " " + toAN(board2, move, short=True, castleNotation=CASTLE_KK)
        self.game_board = board1

    def set_board(self, board):
        """setBoard(board, search=False), as a book move played for the engine does."""
        self.record(board, None, None)

    def make_move(self, board1, move, board2):
        if move is not None and board2 is not None:
            self.record(board1, move, board2)
        self.engine.send("position " + self.position)
        self.engine.send("go wtime 300000 winc 0 btime 300000 binc 0")
        text = self.engine.read_until("bestmove ").split()[1]
        reply = checked_move(board1, text)
        # The engine's own move joins the position when the next one is sent.
        self.record(board1.move(reply), reply, board1)
        return reply

    def undo(self, boards, moves):
        """playerUndoMoves: _recordMoveList, the game again from its first board."""
        self.game_board = None
        self.record(boards[0], None, None)
        for board1, move, board2 in zip(boards[1:], moves, boards[:-1]):
            self.record(board1, move, board2)


def book_move(board, rng):
    """GameModel.get_book_move: a book move chosen by weight."""
    openings = sorted(getOpenings(board.board), key=lambda entry: entry[1], reverse=True)
    total = sum(weight for _, weight, _ in openings)
    if not openings or total < 1:
        return None
    choice = rng.randint(0, total - 1)
    for move, weight, _ in openings:
        choice -= weight
        if choice < 0:
            return Move(move)
    return None


def random_move(board, rng):
    moves = [Move(move) for move in genAllMoves(board.board)]
    legal = [move for move in moves if validate(board, move)]
    return rng.choice(legal)


def play(binary, protocol, engine_color, seed, transcript):
    rng = random.Random(seed)
    engine = Engine(binary, transcript)
    player = PyChessUciPlayer(engine) if protocol == "uci" else PyChessPlayer(engine)
    player.start()
    boards = [Board(setup=True)]
    moves = []
    player.set_board(boards[0])  # setOptionInitialBoard
    book_plies = engine_plies = 0
    took_back_at = None
    try:
        while getStatus(boards[-1])[0] == RUNNING and len(moves) < MAX_PLIES:
            board = boards[-1]
            if board.color == engine_color:
                move = book_move(board, rng) if len(moves) <= BOOK_DEPTH_MAX else None
                if move is not None:
                    player.set_board(board.move(move))
                    book_plies += 1
                else:
                    move = player.make_move(board, moves[-1] if moves else None,
                                            boards[-2] if len(boards) > 1 else None)
                    engine_plies += 1
            else:
                # The user takes back their move and the engine's reply once, three engine
                # moves out of book.
                if took_back_at is None and engine_plies == 3:
                    took_back_at = len(moves)
                    del boards[-2:], moves[-2:]
                    if protocol == "uci":
                        player.undo(boards, moves)
                    else:
                        player.undo(boards, 2)
                    continue
                move = book_move(board, rng) if len(moves) <= BOOK_DEPTH_MAX else None
                if move is None:
                    move = random_move(board, rng)
            moves.append(move)
            boards.append(board.move(move))
    finally:
        try:
            engine.finish()
        except Failure as failure:
            engine.complaints.append(str(failure))
    if engine.complaints:
        raise Failure("Kestrow complained: " + "; ".join(engine.complaints[:5]))
    status, _ = getStatus(boards[-1])
    if status == RUNNING:
        raise Failure("no end after %d plies" % len(moves))
    if book_plies == 0 or took_back_at is None:
        raise Failure("the book (%d plies) or the takeback was not used" % book_plies)
    result = {WHITEWON: "1-0", BLACKWON: "0-1"}.get(status, "1/2-1/2")
    return "%s after %d plies, %d book plies sent as positions, takeback at ply %d" % (
        result, len(moves), book_plies, took_back_at)


def main():
    if len(sys.argv) != 3:
        print("usage: %s KESTROW_BINARY OUTPUT_DIR" % sys.argv[0], file=sys.stderr)
        return 2
    binary, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    failures = 0
    # What PyChess finds when the engine is added: UCI first.
    try:
        from pychess.Players.engineNest import is_cecp, is_uci
        found = {"uci": is_uci(binary), "cecp": is_cecp(binary)}
    except ImportError as error:
        found = {"probe": "cannot import PyChess's engine probe: %s" % error}
    print("PyChess's probes find: %s" % found)
    if found != {"uci": True, "cecp": True}:
        print("FAIL: PyChess's probes must find both protocols")
        failures += 1
    for protocol in ("uci", "cecp"):
        for name, color, seed in (("engine-black", BLACK, 1), ("engine-white", WHITE, 2)):
            name = protocol + "-" + name
            path = os.path.join(out, "pychess-%s.transcript" % name)
            with open(path, "w", encoding="latin-1") as transcript:
                try:
                    print("%s: %s" % (name, play(binary, protocol, color, seed, transcript)))
                except Failure as failure:
                    print("FAIL: %s: %s (transcript %s)" % (name, failure, path))
                    failures += 1
    if failures:
        return 1
    print("pychess_session: all games clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
