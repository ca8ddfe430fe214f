#!/usr/bin/env python3
"""Random sessions played into two builds of Kestrow at once, every output line compared.

For a change that must keep every answer, compare the build before it with the build after:

    python3 tools/differential_sessions.py OLD NEW --protocol uci --sessions 200 --seed 1

The sessions play as an interface does, mostly following the engine's own moves:
- UCI: the engine's bestmove and a random reply sent as `position startpos moves ...`, mixed
  with the bestmove alone, another move, the same position again, positions taken back,
  `ucinewgame`, `isready`, and `go` at depths 1 to 3 or the default;
- CECP: the engine answering random moves as Black, mixed with hints, `sd`, `remove`, `undo`,
  and force-mode stretches ended by `go`.
Random legal moves come from a third Kestrow process (the NEW one) in UCI with MultiPV.
Times (`time`, `nps`) are taken out of UCI's info lines; CECP's thinking is off. The first
differing session is printed whole. Exits with status 1 when any session differs.
"""

import argparse
import random
import re
import subprocess
import sys


class Engine:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.pings = 0

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def line(self):
        text = self.process.stdout.readline()
        if not text:
            raise EOFError("the engine ended")
        return text.rstrip("\n")

    def until(self, word):
        """The lines up to and including one that begins with `word`, times taken out."""
        lines = []
        while True:
            line = self.line()
            lines.append(re.sub(r" (nps|time) \d+", "", line))
            if line.split()[:1] == [word]:
                return lines

    def synchronise(self):
        """CECP: the lines written before the answer to a ping."""
        self.pings += 1
        self.send("ping %d" % self.pings)
        lines = []
        while True:
            line = self.line()
            if line == "pong %d" % self.pings:
                return lines
            lines.append(line)

    def close(self):
        try:
            self.send("quit")
            self.process.wait(10)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.process.kill()


def position(moves):
    return "position startpos" + (" moves " + " ".join(moves) if moves else "")


class LegalMoves:
    def __init__(self, program):
        self.engine = Engine(program)
        self.engine.send("uci")
        self.engine.until("uciok")
        self.engine.send("setoption name MultiPV value 256")

    def __call__(self, moves):
        self.engine.send(position(moves))
        self.engine.send("go depth 1")
        return [match.group(1) for line in self.engine.until("bestmove")
                for match in [re.search(r" multipv \d+ .* pv (\S+)", line)] if match]


def play_into(engines, lines, log, answer):
    """Sends the lines to each engine and reads its answer with `answer(engine)`; the lines
    go into the session's log. The answers, old first."""
    outputs = []
    for engine in engines:
        for line in lines:
            engine.send(line)
        outputs.append(answer(engine))
    log.append(lines)
    return outputs


def uci_session(engines, legal, rng, steps, log):
    """None, or the two outputs that differ."""
    def both(lines):
        return play_into(engines, lines, log, lambda engine: engine.until("bestmove"))

    moves, best = [], None
    for _ in range(steps):
        roll = rng.random()
        if best in (None, "(none)"):
            moves = moves[:-rng.randint(1, min(3, len(moves)))] if moves else []
        elif roll < 0.55:
            replies = legal(moves + [best])
            moves = moves + [best] + ([rng.choice(replies)] if replies else [])
        elif roll < 0.65:
            moves = moves + [best]
        elif roll < 0.73:
            others = [move for move in legal(moves) if move != best]
            if others:
                moves = moves + [rng.choice(others)]
                replies = legal(moves)
                if replies and rng.random() < 0.7:
                    moves.append(rng.choice(replies))
        elif roll < 0.83:
            pass
        elif roll < 0.93:
            if moves:
                moves = moves[:-rng.randint(1, min(3, len(moves)))]
        else:
            moves = []
            for engine in engines:
                engine.send("ucinewgame")
        depth = rng.choice([1, 2, 3, 3, 3, 3, 0])
        lines = [position(moves), "go depth %d" % depth if depth else "go"]
        if rng.random() < 0.2:
            lines.insert(1, "isready")
        outputs = both(lines)
        if outputs[0] != outputs[1]:
            return outputs
        best = outputs[0][-1].split()[1]
    return None


def cecp_session(engines, legal, rng, steps, log):
    def both(lines):
        return play_into(engines, lines, log, Engine.synchronise)

    start = ["xboard", "protover 2", "new"]
    if rng.random() < 0.3:
        start.append("sd %d" % rng.choice([1, 2, 3]))
    outputs = both(start)
    if outputs[0] != outputs[1]:
        return outputs
    moves = []  # the game both engines hold; the engine plays Black unless told otherwise
    for _ in range(steps):
        roll = rng.random()
        choices = legal(moves)
        if not choices:
            lines, moves = ["new"], []
        elif roll < 0.6 or len(moves) < 2:
            move = rng.choice(choices)
            lines = (["hint"] if rng.random() < 0.3 else []) + ["usermove " + move]
            moves.append(move)
        elif roll < 0.7:
            lines = ["sd %d" % rng.choice([1, 2, 3, 3])]
        elif roll < 0.8:
            lines, moves = ["remove"], moves[:-2]
        elif roll < 0.87:
            # A move of each side and one more in force mode, then the engine to move.
            stretch = []
            for _ in range(3):
                following = legal(moves + stretch)
                if not following:
                    break
                stretch.append(rng.choice(following))
            if len(stretch) < 3:
                continue
            lines = ["force"] + ["usermove " + move for move in stretch] + ["go"]
            moves += stretch
        elif roll < 0.93:
            lines = ["hint"]
        else:
            lines, moves = ["undo", "undo"], moves[:-2]
        outputs = both(lines)
        if outputs[0] != outputs[1]:
            return outputs
        for line in outputs[0]:
            if line.startswith("move "):
                moves.append(line.split()[1])
            if re.match(r"(1-0|0-1|1/2-1/2) ", line):
                both(["new"])
                moves = []
                break
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--protocol", choices=["uci", "cecp"], default="uci")
    parser.add_argument("--sessions", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    rng = random.Random(arguments.seed)
    legal = LegalMoves(arguments.new)
    play = uci_session if arguments.protocol == "uci" else cecp_session
    differing = 0
    for index in range(arguments.sessions):
        engines = [Engine(arguments.old), Engine(arguments.new)]
        if arguments.protocol == "uci":
            for engine in engines:
                engine.send("uci")
                engine.until("uciok")
        log = []
        outputs = play(engines, legal, rng, rng.randint(4, 16), log)
        for engine in engines:
            engine.close()
        if outputs:
            differing += 1
            if differing == 1:
                print("session %d differs; its commands:" % index)
                for lines in log:
                    print("   ", " | ".join(lines))
                print("  old:", outputs[0][-3:])
                print("  new:", outputs[1][-3:])
    legal.engine.close()
    print("%s: %d of %d sessions differ (seed %d)"
          % (arguments.protocol, differing, arguments.sessions, arguments.seed))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
