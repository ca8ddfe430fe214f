#!/usr/bin/env python3
"""The real engine binary at the edges of its resources.

usage: resource_edges.py KESTROW CASE [KESTROW_BENCH]

CASE is one of:
  out-of-memory    under an address-space limit of 40 MB, a set-up position whose search
                   needs about 55 MB: the engine tells the user ("tellusererror ...") and
                   resigns, goes on reading commands, plays the next game, and exits with
                   status 0 at "quit".
  tiny-memory      under an address-space limit of 6 MB, where hardly a table fits: the
                   feature block comes whole, every command is answered (the out-of-memory
                   line and a resignation where a move was asked for), every ping gets its
                   pong, and the engine exits with status 0 at the end of its input.
  uci-out-of-memory
                   the same over UCI, which has no resignation: one "info string" saying so,
                   the bestmove of the deepest search that fitted (a legal move), and the
                   engine goes on answering.
  memory-returned  the same search without a limit, then "new": the memory the search grew
                   goes back to the system (resident size after "new" under a fifth of the
                   peak, and under 12 MB). KESTROW_BENCH measures the table that search
                   grows, which the engine's peak must hold.
  start-up-limits  started under address-space limits from 5 to 9 MB in steps of 64 KB, over
                   each protocol: never a signal or an abort; either every command is
                   answered and the exit status is 0, or the engine says it is out of memory
                   and exits with status 1 (or the system cannot load it at all).
  closed-output    with SIGPIPE ignored, as a parent can leave it across exec, the reader of
                   the engine's output goes away while its input stays open: the next write
                   fails and the engine exits with status 0 instead of reading on for nobody.
  closed-output-default-sigpipe
                   the same with SIGPIPE at its default, as a GUI that dies leaves it: the
                   engine ignores the signal itself and still exits with status 0.
"""

import os
import re
import resource
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_process import Engine, EngineError  # noqa: E402

# Seven queens a side: a three-ply search creates about 580,000 positions.
QUEENS = "1q5Q/3Q1q2/8/q5Q1/3Qq3/Q1Q4q/6q1/1QK2kq1 w - - 0 1"
ADDRESS_SPACE_LIMIT = 40 << 20
KEPT_AFTER_NEW_KB = 12_000
REPLY_TIMEOUT = 60
OUT_OF_MEMORY = ("tellusererror Kestrow has run out of memory: this position needs more than "
                 "the engine can have.")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start(kestrow, **options):
    engine = Engine([kestrow], **options)
    engine.send("xboard")
    engine.send("protover 2")
    engine.read_until(lambda line: line == "feature done=1", REPLY_TIMEOUT)
    check(sync(engine, 0) == [""], "the feature block ends in one blank line")
    return engine


def sync(engine, number):
    engine.send(f"ping {number}")
    _, before = engine.read_until(lambda line: line == f"pong {number}", REPLY_TIMEOUT)
    return before


def search_queens(engine):
    """Sets up the queens position and has the engine move in it; returns the lines up to
    and including the engine's answer."""
    engine.send("new")
    engine.send("force")
    engine.send("setboard " + QUEENS)
    engine.send("go")
    answer, before = engine.read_until(
        lambda line: line.startswith("move ") or line == "resign", REPLY_TIMEOUT)
    return before + [answer]


def play_opening(engine):
    """A new game with the engine as Black; its first three replies."""
    engine.send("new")
    replies = []
    for move in ("e2e4", "d2d4", "g1f3"):
        engine.send("usermove " + move)
        reply, before = engine.read_until(lambda line: line.startswith("move "), REPLY_TIMEOUT)
        check(not before, f"unexpected lines before the reply to {move}: {before}")
        replies.append(reply)
    check(sync(engine, 9) == [], "the last reply was followed by an error")
    return replies


def out_of_memory(kestrow):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))

    engine = start(kestrow, preexec_fn=limit)
    lines = search_queens(engine)
    check(lines == [OUT_OF_MEMORY, "resign"],
          f"expected the message and the resignation, got {lines}")
    # After resigning it waits; the interface ends the game and starts the next one.
    check(sync(engine, 1) == [], "output after the resignation")
    replies = play_opening(engine)
    print(f"under a {ADDRESS_SPACE_LIMIT >> 20} MB limit: message and resignation, then the next game:", replies)
    status = engine.close()
    check(status == 0, f"exit status {status}")


TINY_ADDRESS_SPACE = 6 << 20


def tiny_memory(kestrow):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (TINY_ADDRESS_SPACE, TINY_ADDRESS_SPACE))

    commands = ["new", "usermove e2e4", "ping 1", "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1",
                "go", "hint", "undo", "edit", "#", "Ke1", "c", "Ke8", ".", "new", "force",
                "e2e4", "remove", "ping 2"]
    engine = start(kestrow, preexec_fn=limit)
    for command in commands:
        engine.send(command)
    _, lines = engine.read_until(lambda line: line == "pong 2", REPLY_TIMEOUT)
    allowed = {OUT_OF_MEMORY, "resign", "pong 1", "Error (command not legal now): undo",
               "Error (command not legal now): remove"}
    unexpected = [line for line in lines
                  if line not in allowed and not line.startswith(("move ", "Hint: "))]
    check(not unexpected, f"unexpected lines under 6 MB: {unexpected}")
    check("pong 1" in lines, "ping 1 was not answered")
    print(f"under a 6 MB limit: {lines.count(OUT_OF_MEMORY)} out-of-memory lines, "
          f"{lines.count('resign')} resignations, every ping answered")
    status = engine.close()
    check(status == 0, f"exit status {status}")


def table_bytes(bench):
    """The bytes of the table that the engine's search of the queens position grows, as
    kestrow-bench reports them ("table bytes: N")."""
    output = subprocess.run([bench, "search", QUEENS], capture_output=True, text=True,
                            check=True).stdout
    return int(re.search(r"^table bytes: (\d+)$", output, re.MULTILINE).group(1))


def memory_returned(kestrow, bench):
    # The test shows something only when the table is far larger than what may stay.
    table_kb = table_bytes(bench) // 1024
    check(table_kb > 4 * KEPT_AFTER_NEW_KB,
          f"the search grows a table of {table_kb} kB, too little to show anything")
    engine = start(kestrow)
    lines = search_queens(engine)
    check(len(lines) == 1 and lines[0].startswith("move "), f"expected a move, got {lines}")
    peak = engine.status_kb("VmHWM")
    engine.send("new")
    sync(engine, 1)
    after_new = engine.status_kb("VmRSS")
    print(f"peak resident {peak} kB, resident after new {after_new} kB")
    check(peak > table_kb, f"the peak is below the table's {table_kb} kB")
    check(after_new < peak / 5 and after_new < KEPT_AFTER_NEW_KB,
          "the memory of the destroyed table was kept")
    play_opening(engine)
    status = engine.close()
    check(status == 0, f"exit status {status}")


def closed_output(kestrow, sigpipe_ignored=True):
    def ignore_sigpipe():
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    if sigpipe_ignored:
        engine = start(kestrow, preexec_fn=ignore_sigpipe, restore_signals=False)
    else:
        # restore_signals puts SIGPIPE back to its default in the child.
        engine = start(kestrow, restore_signals=True)
    sync(engine, 1)
    engine.proc.stdout.close()
    check(engine.proc.poll() is None, "the engine ended before its reader went away")
    # Its input stays open; the answer to this is the write that fails.
    os.write(engine.proc.stdin.fileno(), b"ping 2\n")
    deadline = time.monotonic() + 10
    while engine.proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    status = engine.proc.poll()
    if status is None:
        engine.proc.kill()
        engine.proc.wait()
    check(status == 0, f"the engine did not exit after a failed write (status {status}; "
          f"{-signal.SIGPIPE} is SIGPIPE)")
    print("the engine exited with status 0 once its reader had gone")
    engine.proc.stdin.close()


def uci_out_of_memory(kestrow):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))

    engine = Engine([kestrow], preexec_fn=limit)
    engine.send("uci")
    engine.read_until(lambda line: line == "uciok", REPLY_TIMEOUT)
    engine.send("position fen " + QUEENS)
    engine.send("go")
    answer, before = engine.read_until(lambda line: line.startswith("bestmove "), REPLY_TIMEOUT)
    # The depths that fitted, each reported, then one line saying the last did not.
    check(before and before[-1] == "info string out of memory: the move is from a shallower search"
          and all(line.startswith("info depth ") for line in before[:-1]),
          f"expected the depths that fitted and one line saying so before the bestmove, got {before}")
    move = answer.split()[1]
    # The move is legal where it was played: the position after it is taken without a word.
    engine.send(f"position fen {QUEENS} moves {move}")
    engine.send("isready")
    _, before = engine.read_until(lambda line: line == "readyok", REPLY_TIMEOUT)
    check(before == [], f"the bestmove {move} was refused: {before}")
    # And the next game is played as ever.
    engine.send("ucinewgame")
    engine.send("position startpos moves e2e4")
    engine.send("go")
    answer, before = engine.read_until(lambda line: line.startswith("bestmove "), REPLY_TIMEOUT)
    check(answer == "bestmove g8f6 ponder e4e5" and len(before) == 3,
          f"the next game's reply: {before + [answer]}")
    print(f"under a {ADDRESS_SPACE_LIMIT >> 20} MB limit over UCI: one line, then bestmove {move}; the next game: "
          f"{answer}")
    status = engine.close()
    check(status == 0, f"exit status {status}")


START_UP_SESSIONS = {
    "CECP": ("xboard\nprotover 2\nping 1\nnew\nusermove e2e4\nping 2\nquit\n",
             ["pong 1", "pong 2"]),
    "UCI": ("uci\nisready\nposition startpos moves e2e4\ngo depth 2\nisready\nquit\n",
            ["uciok", "readyok", "bestmove", "readyok"]),
}
START_UP_TOLD = (OUT_OF_MEMORY, "info string out of memory")


def start_up_limits(kestrow):
    outcomes = {}
    for limit_kb in range(5 * 1024, 9 * 1024 + 1, 64):
        for protocol, (session, answers) in START_UP_SESSIONS.items():
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (limit_kb << 10, limit_kb << 10))

            run = subprocess.run([kestrow], input=session, capture_output=True, text=True,
                                 preexec_fn=limit, timeout=REPLY_TIMEOUT)
            where = f"{protocol} under {limit_kb} KB"
            check(run.returncode >= 0, f"{where}: killed by signal {-run.returncode}: "
                  f"{run.stderr.strip()}")
            # Status 127 is the dynamic loader's: it names the libraries it could not load,
            # or says only "out of memory" when its own allocation fails.
            if run.returncode == 127 and ("error while loading shared libraries" in run.stderr
                                          or run.stderr.strip() == "out of memory"):
                outcome = "not loaded"
            elif run.returncode == 1:
                lines = run.stdout.splitlines()
                # The prompt may stand before it, on the same line.
                check(lines and lines[-1].removeprefix("> ").startswith(START_UP_TOLD),
                      f"{where}: status 1 without saying why: {lines[-3:]}")
                outcome = "out of memory"
            else:
                check(run.returncode == 0, f"{where}: status {run.returncode}")
                words = [line.split()[0] for line in run.stdout.splitlines() if line.strip()]
                said = [word for word in words if word in {"uciok", "readyok", "bestmove"}]
                pongs = [line for line in run.stdout.splitlines() if line.startswith("pong")]
                got = said if protocol == "UCI" else pongs
                check(got == answers, f"{where}: answered {got}, not {answers}")
                outcome = "played"
            outcomes.setdefault((protocol, outcome), []).append(limit_kb)
    for (protocol, outcome), limits in sorted(outcomes.items()):
        print(f"{protocol}: {outcome} under {min(limits)} to {max(limits)} KB "
              f"({len(limits)} limits)")
    check(("UCI", "played") in outcomes and ("CECP", "played") in outcomes,
          "no limit let the engine play")


CASES = {"out-of-memory": out_of_memory, "tiny-memory": tiny_memory,
         "uci-out-of-memory": uci_out_of_memory,
         "memory-returned": memory_returned,
         "start-up-limits": start_up_limits,
         "closed-output": closed_output,
         "closed-output-default-sigpipe": lambda kestrow: closed_output(kestrow, False)}



def main():
    if len(sys.argv) not in (3, 4) or sys.argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if sys.argv[2] == "memory-returned":
            if len(sys.argv) != 4:
                print(__doc__, file=sys.stderr)
                return 2
            memory_returned(sys.argv[1], sys.argv[3])
        else:
            CASES[sys.argv[2]](sys.argv[1])
    except (Failure, EngineError) as error:
        print(f"FAILED: {error}")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
