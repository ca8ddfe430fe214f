#!/usr/bin/env python3
"""Whole games of the real engine binary, compared line for line with a recorded transcript.

usage: golden_games.py KESTROW GAME GOLDEN_FILE [--regenerate]

GAME is one of:
  self-play       two engine processes play each other: "new" and "go" make the first one
                  White, "new" makes the second one Black, and every "move" line of one is
                  handed to the other as "usermove", until a result line closes the game.
  scripted-white  the engine plays Black against a scripted White that plays the move
                  reaching furthest up the board: destinations from a8 along rank 8 to h8,
                  then rank 7, and so on down to rank 1; for each destination, origins from
                  a1 along rank 1, then rank 2, and so on. A pawn that reaches rank 8 becomes
                  a queen. The script knows no rules: it offers its candidates in that order
                  as "usermove" and plays the first one the engine accepts, so its choice
                  does not depend on the order in which the engine lists its moves.
  scripted-black  the same with colours and ranks exchanged: the engine plays White ("new",
                  "go") against a scripted Black that reaches furthest down the board.

Every line the engine writes after "new" goes into the transcript exactly as written, behind
the side that wrote it, up to the result lines that close the game; only the scripted
opponent's refused candidates (each answered "Illegal move: ...", which is checked) are left
out. The run fails on any difference from GOLDEN_FILE, printed as a diff; a game that has
left the recorded one is played only a few lines further, enough to show where it turned.

--regenerate writes GOLDEN_FILE from this run instead of comparing. It is for a deliberate
change of the engine's play, whose new games then show in review as a diff of the file.
"""

import difflib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_process import Engine as EngineProcess, EngineError, describe_status  # noqa: E402

MAX_PLIES = 2000  # far beyond any game these record; a game still going is a fault
CONTEXT = 10  # lines played past the first difference from the recorded game
REPLY_TIMEOUT = 120  # seconds for one reply; a three-ply search takes well under one
RESULT_LINES = (b"1-0 (White wins)", b"0-1 (Black wins)", b"1/2-1/2 (Draw game)")
FILES = "abcdefgh"


class Diverged(Exception):
    pass


class Transcript:
    """The lines of a game so far, checked against the recorded ones (None when recording)
    so that a game that has turned away from them stops CONTEXT lines later."""

    def __init__(self, expected):
        self.lines = []
        self.expected = expected
        self.first_difference = None

    def add(self, side, replies):
        for line in replies:
            self.lines.append(side + b": " + line)
            index = len(self.lines) - 1
            if (self.expected is not None and self.first_difference is None and
                    (index >= len(self.expected) or self.expected[index] != self.lines[index])):
                self.first_difference = index
        if (self.first_difference is not None and
                len(self.lines) - self.first_difference > CONTEXT):
            raise Diverged()


class Engine:
    """One engine process over pipes. Replies are read up to the "pong" of a "ping" sent after
    each command, so every line belongs to the command that caused it."""

    def __init__(self, binary):
        self.process = EngineProcess([binary])
        self.pings = 0
        self.command("xboard", "protover 2")

    def command(self, *lines):
        self.pings += 1
        for line in lines:
            self.process.send(line)
        self.process.send(f"ping {self.pings}")
        pong = f"pong {self.pings}"
        _, replies = self.process.read_until(lambda line: line == pong, REPLY_TIMEOUT)
        return [line.encode() for line in replies]

    def quit(self):
        status = self.process.close()
        if status != 0:
            raise EngineError(f"the engine {describe_status(status)}")


def reply_shape(replies):
    """The engine's move text from a reply to a move, or None when the reply is the end of the
    game. A reply is a move line, a move line and a result line (the move ended the game), or
    a result line twice (the opponent's move ended it: one report before the engine's turn
    finds no move, one after)."""
    if len(replies) == 1 and replies[0].startswith(b"move "):
        return replies[0][5:].decode()
    if len(replies) == 2 and replies[0].startswith(b"move ") and replies[1] in RESULT_LINES:
        return replies[0][5:].decode()
    if len(replies) == 2 and replies[0] == replies[1] and replies[0] in RESULT_LINES:
        return None
    raise EngineError(f"unexpected reply {replies!r}")


def self_play(binary, transcript):
    white, black = Engine(binary), Engine(binary)
    transcript.add(b"black", black.command("new"))
    replies = white.command("new", "go")
    if len(replies) != 1 or not replies[0].startswith(b"move "):
        raise EngineError(f"unexpected first move {replies!r}")
    transcript.add(b"white", replies)
    move = replies[0][5:].decode()
    mover, waiting = (black, b"black"), (white, b"white")
    for _ in range(MAX_PLIES):
        replies = mover[0].command("usermove " + move)
        transcript.add(mover[1], replies)
        move = reply_shape(replies)
        if move is None:
            break
        mover, waiting = waiting, mover
    else:
        raise EngineError(f"no result after {MAX_PLIES} plies")
    white.quit()
    black.quit()


def square(file, rank):
    return FILES[file] + str(rank + 1)


def reaches(origin, destination):
    """Whether any piece could go from origin to destination on an empty board: a line of a
    queen or a knight's jump. Castling and every pawn move are among these."""
    files, ranks = abs(origin[0] - destination[0]), abs(origin[1] - destination[1])
    return origin != destination and (files == 0 or ranks == 0 or files == ranks or
                                      {files, ranks} == {1, 2})


def scripted_candidates(side):
    """The scripted side's move texts in the order it offers them. Black's order is White's
    seen from the other end of the board, ranks mirrored."""
    def seen(file, rank):
        return square(file, rank if side == "white" else 7 - rank)

    squares = [(file, rank) for rank in range(8) for file in range(8)]
    candidates = []
    for rank in reversed(range(8)):
        for file in range(8):
            for origin in squares:
                if reaches(origin, (file, rank)):
                    text = seen(*origin) + seen(file, rank)
                    candidates.extend([text + "q", text] if rank == 7 else [text])
    return candidates


def scripted(binary, transcript, script_side):
    """Kestrow against the scripted side: with the script as White, "new" and the script's
    first move; with the script as Black, "new" and "go" for Kestrow's first move."""
    engine = Engine(binary)
    if script_side == "black":
        replies = engine.command("new", "go")
        transcript.add(b"kestrow", replies)
        reply_shape(replies)
    else:
        transcript.add(b"kestrow", engine.command("new"))
    candidates = scripted_candidates(script_side)
    for _ in range(MAX_PLIES):
        for candidate in candidates:
            replies = engine.command("usermove " + candidate)
            if replies != [b"Illegal move: " + candidate.encode()]:
                break
        else:
            raise EngineError("the scripted side has no move, and no result was written")
        transcript.add(b"script", [b"usermove " + candidate.encode()])
        transcript.add(b"kestrow", replies)
        reply_shape(replies)
        if any(line in RESULT_LINES for line in replies):
            break
    else:
        raise EngineError(f"no result after {MAX_PLIES} plies")
    engine.quit()


GAMES = {
    "self-play": self_play,
    "scripted-white": lambda binary, transcript: scripted(binary, transcript, "white"),
    "scripted-black": lambda binary, transcript: scripted(binary, transcript, "black"),
}


def main(argv):
    if len(argv) not in (4, 5) or argv[2] not in GAMES or argv[4:] not in ([], ["--regenerate"]):
        print(__doc__, file=sys.stderr)
        return 2
    binary, game, golden = argv[1], argv[2], argv[3]
    regenerate = argv[4:] == ["--regenerate"]
    expected = recorded = None
    if not regenerate:
        with open(golden, "rb") as file:
            recorded = file.read()
        expected = recorded.split(b"\n")[:-1]  # lines end in a newline, the last one too
    transcript = Transcript(expected)
    failure = None
    shown = expected
    try:
        GAMES[game](binary, transcript)
    except Diverged:
        shown = expected[:len(transcript.lines)]
        failure = f"{game}: the game turned away from {golden}; the rest is not played"
    except (EngineError, OSError) as error:
        failure = f"{game}: {error}"
    text = b"".join(line + b"\n" for line in transcript.lines)
    if regenerate:
        if failure:
            print(f"FAIL: {failure}; nothing written")
            return 1
        with open(golden, "wb") as file:
            file.write(text)
        print(f"{golden}: {len(transcript.lines)} lines written")
        return 0
    if text != recorded:
        diff = difflib.diff_bytes(difflib.unified_diff, shown, transcript.lines,
                                  b"recorded", b"this run", lineterm=b"")
        sys.stdout.buffer.write(b"\n".join(diff) + b"\n")
        sys.stdout.flush()
        failure = failure or f"{game}: the game differs from {golden}"
    if failure:
        print(f"FAIL: {failure}")
        return 1
    print(f"{game}: all {len(expected)} lines as recorded")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
