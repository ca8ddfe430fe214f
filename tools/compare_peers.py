#!/usr/bin/env python3
"""Compare Kestrow with Stockfish and Fairy-Max on this machine, in one run.

Measures
  1. perft speed: Stockfish's "go perft N" against "kestrow-bench perft",
     with every node count checked against the known count;
  2. reply time for a fixed 3-ply search over every position of a complete
     game: Fairy-Max ("sd 3") against Kestrow, both over CECP, plus
     Kestrow's peak resident memory (VmHWM);
  3. Kestrow's start-up time to its banner.

The report is Markdown on stdout (and in --output if given). The exit status
is 1 when a correctness check fails (a wrong node count, an illegal move, an
engine that did not answer), 0 otherwise; speed targets missed are reported
in the text but do not change the exit status.

Standard library only.
"""

import argparse
import datetime
import hashlib
import os
import platform
import re
import select
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# Standard perft positions with their known node counts per depth.
PERFT_POSITIONS = [
    ("start position", "startpos", 6, 5,
     {1: 20, 2: 400, 3: 8902, 4: 197281, 5: 4865609, 6: 119060324}),
    ("Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 4,
     {1: 48, 2: 2039, 3: 97862, 4: 4085603, 5: 193690690}),
    ("position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 5,
     {1: 14, 2: 191, 3: 2812, 4: 43238, 5: 674624, 6: 11030083}),
    ("position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 4,
     {1: 6, 2: 264, 3: 9467, 4: 422333, 5: 15833292}),
    ("position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 4,
     {1: 44, 2: 1486, 3: 62379, 4: 2103487, 5: 89941194}),
    ("position 6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 4,
     {1: 46, 2: 2079, 3: 89890, 4: 3894594, 5: 164075551}),
]

REPLY_DEPTH = 3
MOVE_LINE = re.compile(r"^\W*move\s+(\S+)")
FEATURE_PAIR = re.compile(r'(\w+)=("[^"]*"|\S+)')

failures = []  # correctness problems; any entry makes the exit status 1
notes = []


def fail(msg):
    failures.append(msg)
    print("!!! " + msg, file=sys.stderr, flush=True)


def progress(msg):
    print("... " + msg, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- processes

class EngineError(Exception):
    pass


class Engine:
    """A child process talking line by line over pipes.

    Lines are read with select + os.read so that each line carries the time
    at which it arrived, without a reader thread in the way."""

    def __init__(self, argv, name):
        self.name = name
        self.errfile = tempfile.TemporaryFile()
        self.t_spawn = time.perf_counter()
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.errfile, bufsize=0)
        self.fd_in = self.proc.stdin.fileno()
        self.fd_out = self.proc.stdout.fileno()
        self.buf = b""
        self.eof = False
        self.transcript = []

    @property
    def pid(self):
        return self.proc.pid

    def send(self, line):
        """Write one command; returns the time just before the write."""
        t = time.perf_counter()
        os.write(self.fd_in, (line + "\n").encode())
        self.transcript.append("> " + line)
        return t

    def readline(self, deadline):
        """Next line (without the newline) and its arrival time."""
        while b"\n" not in self.buf:
            if self.eof:
                raise EngineError("%s closed its output (last lines: %s)"
                                  % (self.name, self.transcript[-6:]))
            left = deadline - time.perf_counter()
            if left <= 0:
                raise EngineError("%s: no answer in time (last lines: %s)"
                                  % (self.name, self.transcript[-6:]))
            ready, _, _ = select.select([self.fd_out], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.fd_out, 65536)
            if not chunk:
                self.eof = True
            self.buf += chunk
        t = time.perf_counter()
        raw, self.buf = self.buf.split(b"\n", 1)
        line = raw.decode(errors="replace").rstrip("\r")
        self.transcript.append("< " + line)
        return line, t

    def expect(self, pred, timeout, what="the expected line"):
        """Read until pred(line) holds; returns (line, time, lines before it)."""
        deadline = time.perf_counter() + timeout
        seen = []
        while True:
            try:
                line, t = self.readline(deadline)
            except EngineError as e:
                raise EngineError("waiting for %s: %s" % (what, e))
            if pred(line):
                return line, t, seen
            seen.append(line)

    def vm_hwm_kib(self):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def stderr_text(self):
        self.errfile.seek(0)
        return self.errfile.read().decode(errors="replace")

    def close(self, quit_cmd="quit"):
        try:
            if self.proc.poll() is None:
                self.send(quit_cmd)
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


# ------------------------------------------------------------------ helpers

def fmt_int(n):
    return "-" if n is None else "{:,}".format(n)


def fmt_ms(s):
    return "-" if s is None else "%.3f" % (s * 1000.0)


def fmt_ratio(r):
    if r is None:
        return "-"
    return "%.1f" % r if r >= 10 else "%.2f" % r if r >= 0.1 else "%.3g" % r


def md_table(header, rows):
    out = ["| " + " | ".join(header) + " |",
           "|" + "|".join("---" for _ in header) + "|"]
    for r in rows:
        out.append("| " + " | ".join(str(c) for c in r) + " |")
    return "\n".join(out)


def find_program(explicit, names, extra_dirs=("/usr/games",)):
    if explicit:
        return explicit if os.path.isfile(explicit) and os.access(explicit, os.X_OK) else None
    for n in names:
        p = shutil.which(n)
        if p:
            return p
        for d in extra_dirs:
            c = os.path.join(d, n)
            if os.path.isfile(c) and os.access(c, os.X_OK):
                return c
    return None


def snapshot(path, into):
    """Copy a binary that may be rebuilt while we run, so that one run measures
    one build. Returns (copy's path, 'sha256 prefix, mtime' of the original)."""
    with open(path, "rb") as f:
        data = f.read()
    st = os.stat(path)
    dst = os.path.join(into, os.path.basename(path))
    with open(dst, "wb") as f:
        f.write(data)
    os.chmod(dst, 0o755)
    stamp = "sha256 %s, built %s" % (
        hashlib.sha256(data).hexdigest()[:16],
        datetime.datetime.fromtimestamp(st.st_mtime).strftime("%Y-%m-%d %H:%M:%S"))
    return dst, stamp


def dpkg_version(pkg):
    try:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg],
                           capture_output=True, text=True, timeout=10)
        if r.returncode == 0 and r.stdout.strip():
            return r.stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        pass
    return None


def machine_info():
    model = "unknown"
    cores = set()
    cpuinfo = {}
    try:
        with open("/proc/cpuinfo") as f:
            phys = core = None
            for line in f:
                if ":" not in line:
                    if phys is not None or core is not None:
                        cores.add((phys, core))
                    phys = core = None
                    continue
                k, v = [x.strip() for x in line.split(":", 1)]
                if k == "model name" and model == "unknown":
                    model = v
                elif k == "physical id":
                    phys = v
                elif k == "core id":
                    core = v
                elif k in ("cpu MHz", "cache size") and k not in cpuinfo:
                    cpuinfo[k] = v
            if phys is not None or core is not None:
                cores.add((phys, core))
    except OSError:
        pass
    mem = "unknown"
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    mem = "%.1f GiB" % (int(line.split()[1]) / 1048576.0)
    except OSError:
        pass
    try:
        usable = len(os.sched_getaffinity(0))
    except AttributeError:
        usable = os.cpu_count()
    return {
        "CPU model": model,
        "logical CPUs": str(os.cpu_count()),
        "CPUs usable by this process": str(usable),
        "physical cores (from core ids)": str(len(cores)) if cores else "unknown",
        "cache size": cpuinfo.get("cache size", "unknown"),
        "memory": mem,
        "kernel": platform.release(),
        "load average at start": " ".join("%.2f" % x for x in os.getloadavg()),
        "Python": platform.python_version(),
    }


# -------------------------------------------------------- kestrow-bench I/O

def _seconds(value):
    m = re.match(r"\s*([0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*(ms|us|µs|s|sec|seconds?)?", value)
    if not m:
        return None
    x = float(m.group(1))
    unit = (m.group(2) or "s").lower()
    return x / 1000.0 if unit == "ms" else x / 1e6 if unit in ("us", "µs") else x


def _number(value):
    m = re.match(r"\s*([0-9][0-9,_']*(?:\.[0-9]+)?)", value)
    if not m:
        return None
    return float(re.sub(r"[,_']", "", m.group(1)))


def parse_bench_perft(text):
    """Adapter for the output of `kestrow-bench perft`.

    Today it prints `nodes: N`, `seconds: S`, `nps: R`. This accepts any
    `key: value` / `key = value` lines where the key mentions nodes, time or
    seconds, and nps or nodes per second; a lone number is taken as the node
    count. Adjust here if the tool's output changes. Returns a dict with
    nodes, seconds, nps (each None when absent)."""
    nodes = secs = nps = None
    for line in text.splitlines():
        s = line.strip()
        if not s:
            continue
        m = re.match(r"^([A-Za-z][A-Za-z0-9 /_()-]*?)\s*[:=]\s*(.+)$", s)
        if not m:
            if re.fullmatch(r"[0-9][0-9,]*", s) and nodes is None:
                nodes = int(s.replace(",", ""))
            continue
        key, value = m.group(1).strip().lower(), m.group(2)
        if "nps" in key or "per second" in key or "n/s" in key:
            v = _number(value)
            if v is not None:
                nps = v
        elif "node" in key:
            v = _number(value)
            if v is not None:
                nodes = int(v)
        elif "time" in key or "second" in key or "elapsed" in key:
            v = _seconds(value)
            if v is not None:
                secs = v
    return {"nodes": nodes, "seconds": secs, "nps": nps}


# -------------------------------------------------------------- 1. perft

def stockfish_session(path):
    sf = Engine([path], "stockfish")
    sf.send("uci")
    line, _, seen = sf.expect(lambda l: l.strip() == "uciok", 10, "uciok")
    ident = next((l[len("id name "):] for l in seen if l.startswith("id name ")), "Stockfish")
    sf.send("setoption name Threads value 1")
    sf.send("isready")
    sf.expect(lambda l: l.strip() == "readyok", 10, "readyok")
    return sf, ident


def stockfish_perft(sf, fen, depth, timeout):
    sf.send("position startpos" if fen == "startpos" else "position fen " + fen)
    sf.send("isready")
    sf.expect(lambda l: l.strip() == "readyok", 10, "readyok")
    t0 = sf.send("go perft %d" % depth)
    line, t1, seen = sf.expect(lambda l: l.startswith("Nodes searched:"), timeout,
                               "Nodes searched")
    nodes = int(line.split(":", 1)[1].strip())
    moves = {}
    for l in seen:
        m = re.match(r"^([a-h][1-8][a-h][1-8][qrbn]?): (\d+)$", l.strip())
        if m:
            moves[m.group(1)] = int(m.group(2))
    return nodes, t1 - t0, moves


def kestrow_perft(bench, fen, depth, timeout):
    argv = [bench, "perft", fen, str(depth)]
    t0 = time.perf_counter()
    r = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
    wall = time.perf_counter() - t0
    if r.returncode != 0:
        raise EngineError("%s exited %d: %s %s" % (shlex.join(argv), r.returncode,
                                                   r.stdout.strip(), r.stderr.strip()))
    got = parse_bench_perft(r.stdout)
    got["wall"] = wall
    got["raw"] = r.stdout.strip()
    if got["seconds"] is None:
        got["seconds"] = wall
    if got["nps"] is None and got["nodes"] is not None and got["seconds"]:
        got["nps"] = got["nodes"] / got["seconds"]
    return got


def run_perft(args, sf_path, bench, out):
    out.append("## 1. Perft\n")
    out.append("Stockfish: one process, `setoption name Threads value 1`, default hash; "
               "timed from writing `go perft N` to reading `Nodes searched:`. "
               "Kestrow: `kestrow-bench perft FEN N`, one process per position; seconds "
               "and nps as the tool reports them (its own wall-clock time including "
               "process start is in the last column).\n")
    rows = []
    depths = args.depths
    sf = ident = None
    if sf_path:
        sf, ident = stockfish_session(sf_path)
    for i, (name, fen, full_d, quick_d, known) in enumerate(PERFT_POSITIONS):
        d = depths[i]
        want = known.get(d)
        sf_nodes = sf_t = None
        if sf:
            progress("stockfish perft %s depth %d" % (name, d))
            try:
                sf_nodes, sf_t, _ = stockfish_perft(sf, fen, d, args.perft_timeout)
            except EngineError as e:
                fail("Stockfish perft %s: %s" % (name, e))
        k = None
        if bench:
            progress("kestrow-bench perft %s depth %d" % (name, d))
            try:
                k = kestrow_perft(bench, fen, d, args.perft_timeout)
            except (EngineError, subprocess.TimeoutExpired) as e:
                fail("kestrow-bench perft %s: %s" % (name, e))
            if k is not None and k["nodes"] is None:
                fail("kestrow-bench perft %s: no node count in its output: %r" % (name, k["raw"]))
        checks = []
        for who, n in (("Stockfish", sf_nodes), ("Kestrow", k["nodes"] if k else None)):
            if n is None:
                continue
            if want is not None and n != want:
                fail("PERFT MISMATCH: %s %s depth %d gave %d, known %d"
                     % (who, name, d, n, want))
                checks.append("**%s MISMATCH**" % who)
        if want is None and sf_nodes is not None and k and k["nodes"] is not None \
                and sf_nodes != k["nodes"]:
            fail("PERFT MISMATCH: %s depth %d: Stockfish %d, Kestrow %d"
                 % (name, d, sf_nodes, k["nodes"]))
            checks.append("**Stockfish/Kestrow differ**")
        check = " ".join(checks) if checks else ("ok" if want is not None else "no known count")
        sf_nps = sf_nodes / sf_t if sf_nodes and sf_t else None
        k_nps = k["nps"] if k else None
        rows.append([name, d, fmt_int(want), fmt_int(sf_nodes),
                     "-" if sf_t is None else "%.4f" % sf_t,
                     fmt_int(round(sf_nps)) if sf_nps else "-",
                     fmt_int(k["nodes"]) if k else "-",
                     "%.4f" % k["seconds"] if k and k["seconds"] is not None else "-",
                     fmt_int(round(k_nps)) if k_nps else "-",
                     fmt_ratio(k_nps / sf_nps) if k_nps and sf_nps else "-",
                     "%.4f" % k["wall"] if k else "-",
                     check])
    if sf:
        sf.close()
    out.append(md_table(["position", "depth", "known nodes", "Stockfish nodes", "Stockfish s",
                         "Stockfish nps", "Kestrow nodes", "Kestrow s", "Kestrow nps",
                         "nps Kestrow/Stockfish", "Kestrow wall s", "node counts"], rows))
    out.append("")
    return ident


# ------------------------------------------------------ 2. reply time, game

def read_game(path):
    meta, moves, in_moves = {}, [], False
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if in_moves:
                moves.extend(line.split())
            elif line == "moves:":
                in_moves = True
            elif ":" in line:
                k, v = line.split(":", 1)
                meta[k.strip()] = v.strip()
    return meta, moves


def legal_moves_along(sf_path, moves):
    """Stockfish's legal move list for every position of the game (after 0..N
    plies), and whether each game move is in it."""
    sf, _ = stockfish_session(sf_path)
    legal = []
    try:
        for k in range(len(moves) + 1):
            sf.send("position startpos" + (" moves " + " ".join(moves[:k]) if k else ""))
            sf.send("isready")
            sf.expect(lambda l: l.strip() == "readyok", 10, "readyok")
            _, _, divide = stockfish_perft_here(sf)
            legal.append(set(divide))
            if k < len(moves) and moves[k] not in divide:
                raise EngineError("game move %d (%s) is illegal after %s"
                                  % (k + 1, moves[k], " ".join(moves[:k])))
    finally:
        sf.close()
    return legal


def stockfish_perft_here(sf):
    sf.send("go perft 1")
    line, t, seen = sf.expect(lambda l: l.startswith("Nodes searched:"), 30, "Nodes searched")
    moves = [m.group(1) for m in (re.match(r"^([a-h][1-8][a-h][1-8][qrbn]?): 1$", l.strip())
                                  for l in seen) if m]
    return int(line.split(":", 1)[1]), t, moves


def cecp_reply(argv, name, moves, extra_setup, timeout):
    """One fresh process: xboard, protover 2, new, force, [extra], the moves,
    ping/pong so that every move is taken in, then time go -> move.
    Returns (seconds, move, VmHWM KiB, features, complaints)."""
    e = Engine(argv, name)
    try:
        e.send("xboard")
        e.send("protover 2")
        _, _, seen = e.expect(lambda l: "feature" in l and re.search(r"\bdone=1\b", l),
                              10, "feature done=1")
        features = {}
        for l in seen:
            if "feature" in l:
                for k, v in FEATURE_PAIR.findall(l):
                    features[k] = v.strip('"')
        prefix = "usermove " if features.get("usermove") == "1" else ""
        e.send("new")
        e.send("force")
        for c in extra_setup:
            e.send(c)
        for m in moves:
            e.send(prefix + m)
        e.send("ping 1")
        _, _, seen = e.expect(lambda l: re.match(r"^\W*pong 1\b", l), timeout, "pong 1")
        complaints = [l for l in seen if re.search(r"illegal|error", l, re.I)]
        t0 = e.send("go")
        line, t1, seen = e.expect(lambda l: MOVE_LINE.match(l), timeout, "move")
        complaints += [l for l in seen if re.search(r"illegal|error", l, re.I)]
        hwm = e.vm_hwm_kib()
        mv = MOVE_LINE.match(line).group(1)
    finally:
        e.close()
    err = e.stderr_text()
    if err.strip():
        complaints.append("stderr: " + err.strip()[:200])
    return t1 - t0, mv, hwm, features, complaints


def run_game(args, fmax, kestrow, sf_path, out):
    meta, moves = read_game(args.game)
    out.append("## 2. Reply time at depth %d over a complete game\n" % REPLY_DEPTH)
    out.append("Game: %s (%s), %d plies, from `%s`.\n"
               % (meta.get("name", "?"), meta.get("result", "?"), len(moves),
                  os.path.relpath(args.game, REPO)))
    if not sf_path:
        fail("Stockfish is needed to check the game's moves; reply-time test skipped")
        return None
    progress("checking the game's moves with Stockfish")
    try:
        legal = legal_moves_along(sf_path, moves)
    except EngineError as e:
        fail("game file: %s" % e)
        return None
    positions = [k for k in range(len(moves) + 1) if legal[k]]
    if not legal[-1]:
        out.append("The final position (after %d plies) has no legal move and is not searched."
                   % len(moves))
    out.append("Each position is reached in a fresh process per engine and per measurement "
               "(`xboard`, `protover 2`, `new`, `force`, the game's moves as the engine's "
               "features ask for them, `ping`/`pong` so the moves are all taken in), then the "
               "time is taken from writing `go` to reading the `move` line. Fairy-Max also "
               "gets `sd %d`, `st 1000`, `easy`, `nopost` before the moves (it has then no "
               "time limit and no pondering); Kestrow searches %d plies by itself. Every "
               "position is measured %d time(s) per engine, alternating the engines, and the "
               "median of those is the position's time. A fresh process means an empty hash "
               "table for Fairy-Max in every position, the same start as Kestrow's."
               "\n" % (REPLY_DEPTH, REPLY_DEPTH, args.repeat))
    fm_setup = ["sd %d" % REPLY_DEPTH, "st 1000", "easy", "nopost"]
    rows = []
    fm_times, k_times, k_hwm, fm_hwm = [], [], [], []
    fm_name = None
    for k in positions:
        before = moves[:k]
        fm_runs, k_runs = [], []
        fm_mv = k_mv = None
        for _ in range(args.repeat):
            if fmax:
                try:
                    t, mv, hwm, feats, comp = cecp_reply([fmax], "fairymax", before, fm_setup,
                                                         args.reply_timeout)
                    fm_name = feats.get("myname", fm_name)
                    fm_runs.append(t)
                    fm_mv = mv
                    if hwm:
                        fm_hwm.append(hwm)
                    if comp:
                        fail("Fairy-Max after %d plies: %s" % (k, comp))
                    if mv.lower() not in legal[k]:
                        fail("Fairy-Max after %d plies played %s, not a legal move" % (k, mv))
                except EngineError as e:
                    fail("Fairy-Max after %d plies: %s" % (k, e))
            if kestrow:
                try:
                    t, mv, hwm, feats, comp = cecp_reply([kestrow], "kestrow", before, [],
                                                         args.reply_timeout)
                    k_runs.append(t)
                    k_mv = mv
                    if hwm:
                        k_hwm.append(hwm)
                    if comp:
                        fail("Kestrow after %d plies: %s" % (k, comp))
                    if mv.lower() not in legal[k]:
                        fail("Kestrow after %d plies played %s, not a legal move" % (k, mv))
                except EngineError as e:
                    fail("Kestrow after %d plies: %s" % (k, e))
        fm_t = statistics.median(fm_runs) if fm_runs else None
        k_t = statistics.median(k_runs) if k_runs else None
        if fm_t is not None:
            fm_times.append(fm_t)
        if k_t is not None:
            k_times.append(k_t)
        progress("ply %d: Fairy-Max %s ms, Kestrow %s ms" % (k, fmt_ms(fm_t), fmt_ms(k_t)))
        rows.append([k, "white" if k % 2 == 0 else "black", moves[k - 1] if k else "-",
                     len(legal[k]), fmt_ms(fm_t), fm_mv or "-", fmt_ms(k_t), k_mv or "-",
                     fmt_ratio(k_t / fm_t) if fm_t and k_t else "-"])
    out.append(md_table(["plies", "to move", "last move", "legal moves", "Fairy-Max ms",
                         "Fairy-Max move", "Kestrow ms", "Kestrow move", "Kestrow/Fairy-Max"],
                        rows))
    out.append("")
    summary = []
    fm_med = statistics.median(fm_times) if fm_times else None
    k_med = statistics.median(k_times) if k_times else None
    summary.append(["Fairy-Max", len(fm_times), fmt_ms(fm_med),
                    fmt_ms(max(fm_times)) if fm_times else "-",
                    fmt_int(max(fm_hwm)) if fm_hwm else "-"])
    summary.append(["Kestrow", len(k_times), fmt_ms(k_med),
                    fmt_ms(max(k_times)) if k_times else "-",
                    fmt_int(max(k_hwm)) if k_hwm else "-"])
    out.append(md_table(["engine", "positions", "median ms", "max ms",
                         "peak VmHWM KiB (max over all processes)"], summary))
    out.append("")
    if fm_med and k_med:
        r1 = k_med / fm_med
        r2 = max(k_times) / fm_med
        out.append(md_table(["ratio", "value", "target", "met"], [
            ["Kestrow median / Fairy-Max median", fmt_ratio(r1), "<= 2", yes(r1 <= 2)],
            ["Kestrow max / Fairy-Max median", fmt_ratio(r2), "<= 20", yes(r2 <= 20)],
        ]))
        out.append("")
    if k_hwm:
        out.append("Kestrow VmHWM over the game's processes: min %s KiB, median %s KiB, "
                   "max %s KiB (read from /proc/PID/status after its `move` line, "
                   "before `quit`).\n" % (fmt_int(min(k_hwm)),
                                          fmt_int(round(statistics.median(k_hwm))),
                                          fmt_int(max(k_hwm))))
    return fm_name


def build_source(stamp, git_rev):
    parts = []
    if git_rev:
        parts.append("work tree at git %s when the run started" % git_rev)
    if stamp:
        parts.append("binary copied at the start: " + stamp)
    return "; ".join(parts) or "-"


def yes(b):
    return "yes" if b else "**NO**"


# ------------------------------------------------------------- 3. start-up

def banner_time(argv, prefix, timeout=5.0):
    """Seconds from just before spawning to (a) the banner's named line and
    (b) the empty line that closes the banner; and the banner lines."""
    e = Engine(argv, os.path.basename(argv[0]))
    t0 = e.t_spawn
    deadline = time.perf_counter() + timeout
    lines, t_name, t_end = [], None, None
    try:
        while len(lines) < 3:
            line, t = e.readline(deadline)
            lines.append(line)
            if len(lines) == 2:
                t_name = t
            if len(lines) == 3:
                t_end = t
    finally:
        e.close()
    ok = lines[0] == "" and lines[1].startswith(prefix) and lines[2] == ""
    return t_name - t0, t_end - t0, lines, ok


def run_startup(args, kestrow, out):
    out.append("## 3. Start-up time to the banner\n")
    out.append("Time from just before the process is spawned (Python `subprocess.Popen`, "
               "pipes) to reading the banner: the line starting `%s` and the empty line "
               "closing the banner. Then `quit`. %d runs each. The baseline row spawns "
               "`printf` writing a banner of the same shape: it is the cost of the "
               "measurement itself.\n" % (args.banner_prefix, args.startup_runs))
    printf = shutil.which("printf") or "/usr/bin/printf"
    rows = []
    med_end = None
    for label, argv in (("baseline (printf)", [printf, "\\n%s baseline\\n\\n" % args.banner_prefix]),
                        ("Kestrow", [kestrow])):
        t_names, t_ends, bad = [], [], 0
        for _ in range(args.startup_runs):
            try:
                tn, te, lines, ok = banner_time(argv, args.banner_prefix)
            except EngineError as e:
                fail("%s start-up: %s" % (label, e))
                break
            if not ok:
                bad += 1
                if bad == 1:
                    fail("%s banner not as expected: %r" % (label, lines))
            t_names.append(tn)
            t_ends.append(te)
        if not t_ends:
            continue
        med = statistics.median(t_ends)
        if label == "Kestrow":
            med_end = med
        rows.append([label, len(t_ends), fmt_ms(statistics.median(t_names)), fmt_ms(med),
                     fmt_ms(min(t_ends)), fmt_ms(max(t_ends))])
    out.append(md_table(["program", "runs", "median ms to named line",
                         "median ms to full banner", "min ms", "max ms"], rows))
    out.append("")
    if med_end is not None:
        out.append(md_table(["measure", "value", "target", "met"], [
            ["Kestrow median to full banner", fmt_ms(med_end) + " ms", "< 5 ms",
             yes(med_end < 0.005)]]))
        out.append("")


# ------------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--kestrow", default=os.path.join(REPO, "build/release/kestrow"))
    ap.add_argument("--kestrow-bench", default=os.path.join(REPO, "build/release/tools/kestrow-bench"))
    ap.add_argument("--stockfish", default=None,
                    help="default: /usr/games/stockfish, else stockfish from PATH")
    ap.add_argument("--fairymax", default=None, help="default: fairymax from PATH or /usr/games")
    ap.add_argument("--quick", action="store_true",
                    help="smaller perft depths (%s)"
                    % ",".join(str(p[3]) for p in PERFT_POSITIONS))
    ap.add_argument("--depths", default=None,
                    help="comma-separated perft depths, one per position (overrides --quick)")
    ap.add_argument("--game", default=os.path.join(HERE, "peer_positions.txt"))
    ap.add_argument("--repeat", type=int, default=3,
                    help="measurements per position and engine in the reply-time test")
    ap.add_argument("--startup-runs", type=int, default=50)
    ap.add_argument("--banner-prefix", default="Kestrow (r19) ")
    ap.add_argument("--only", default="perft,game,startup",
                    help="comma-separated subset of: perft, game, startup")
    ap.add_argument("--no-kestrow", action="store_true", help="measure the peers only")
    ap.add_argument("--perft-timeout", type=float, default=3600)
    ap.add_argument("--reply-timeout", type=float, default=120)
    ap.add_argument("--output", default=None, help="also write the report to this file")
    ap.add_argument("--no-snapshot", action="store_true",
                    help="run kestrow and kestrow-bench in place instead of from copies "
                         "taken at the start")
    args = ap.parse_args()

    if args.depths:
        args.depths = [int(x) for x in args.depths.split(",")]
        if len(args.depths) != len(PERFT_POSITIONS):
            ap.error("--depths needs %d values" % len(PERFT_POSITIONS))
    else:
        args.depths = [p[3] if args.quick else p[2] for p in PERFT_POSITIONS]
    sections = set(s.strip() for s in args.only.split(","))

    if args.stockfish:
        sf_path = find_program(args.stockfish, [])
    elif os.access("/usr/games/stockfish", os.X_OK):
        sf_path = "/usr/games/stockfish"
    else:
        sf_path = find_program(None, ["stockfish"])
    fm_path = find_program(args.fairymax, ["fairymax"])
    kestrow = None if args.no_kestrow else find_program(args.kestrow, [])
    bench = None if args.no_kestrow else find_program(args.kestrow_bench, [])

    git_rev = None
    try:
        r = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"],
                           capture_output=True, text=True, timeout=10)
        git_rev = r.stdout.strip() or None
    except (OSError, subprocess.TimeoutExpired):
        pass
    stamps = {}
    snapdir = None
    if not args.no_snapshot and (kestrow or bench):
        snapdir = tempfile.mkdtemp(prefix="compare_peers.")
        for label in ("kestrow", "bench"):
            p = kestrow if label == "kestrow" else bench
            if p:
                copy, stamps[label] = snapshot(p, snapdir)
                stamps[label + "_orig"] = p
                if label == "kestrow":
                    kestrow = copy
                else:
                    bench = copy
    try:
        return run_all(args, sections, sf_path, fm_path, kestrow, bench, git_rev, stamps)
    finally:
        if snapdir:
            shutil.rmtree(snapdir, ignore_errors=True)


def run_all(args, sections, sf_path, fm_path, kestrow, bench, git_rev, stamps):
    out = []
    out.append("# Kestrow against Stockfish and Fairy-Max\n")
    out.append("Run %s with: `%s`\n" % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S"),
                                        shlex.join([sys.executable] + sys.argv)))
    out.append("## Machine and programs\n")
    rows = [[k, v] for k, v in machine_info().items()]
    out.append(md_table(["machine", ""], rows))
    out.append("")

    missing = []
    for label, p, want in (("stockfish", sf_path, True), ("fairymax", fm_path, True),
                           ("kestrow", kestrow, not args.no_kestrow),
                           ("kestrow-bench", bench, not args.no_kestrow)):
        if want and not p:
            missing.append(label)
    for m in missing:
        fail("program not found: %s (its measurements are skipped)" % m)

    sf_ident = None
    if sf_path:
        try:
            sf, sf_ident = stockfish_session(sf_path)
            sf.close()
        except (EngineError, OSError) as e:
            fail("Stockfish does not start: %s" % e)
            sf_path = None
    fm_ident = None
    if fm_path:
        try:
            fm_ident = cecp_reply([fm_path], "fairymax", [], ["sd 1"], 10)[3].get("myname")
        except (EngineError, OSError) as e:
            fail("Fairy-Max does not start: %s" % e)
            fm_path = None
    k_banner = None
    if kestrow:
        try:
            _, _, lines, _ = banner_time([kestrow], args.banner_prefix)
            k_banner = lines[1] if len(lines) > 1 else None
        except (EngineError, OSError) as e:
            fail("Kestrow does not start: %s" % e)
            kestrow = None

    body = []
    if "perft" in sections:
        r = run_perft(args, sf_path, bench, body)
        sf_ident = sf_ident or r
    if "game" in sections:
        fm_ident = run_game(args, fm_path, kestrow, sf_path, body) or fm_ident
    if "startup" in sections and kestrow:
        run_startup(args, kestrow, body)

    prog_rows = [
        ["Stockfish", sf_path or "not found", sf_ident or "-",
         dpkg_version("stockfish") or "-"],
        ["Fairy-Max", fm_path or "not found", fm_ident or "-",
         dpkg_version("fairymax") or "-"],
        ["Kestrow", stamps.get("kestrow_orig", kestrow) or
         ("skipped" if args.no_kestrow else "not found"),
         k_banner or "-", build_source(stamps.get("kestrow"), git_rev)],
        ["kestrow-bench", stamps.get("bench_orig", bench) or
         ("skipped" if args.no_kestrow else "not found"),
         "-", build_source(stamps.get("bench"), git_rev)],
    ]
    out.append(md_table(["program", "path", "says", "package version / source"], prog_rows))
    out.append("")
    out.extend(body)
    if failures:
        out.append("## PROBLEMS\n")
        for f in failures:
            out.append("- **%s**" % f)
        out.append("")
    else:
        out.append("All node counts matched, all moves were legal, every engine answered.\n")
    text = "\n".join(out)
    print(text)
    if args.output:
        with open(args.output, "w") as f:
            f.write(text + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
