"""The attacks of tests/attack/run, one after the other, against a running
server: each holds its connections for a bounded time while two
well-behaved clients (on the public port, and asking the operator's port for
/healthz) measure what they get, and the server's RSS, descriptors and CPU
are sampled. Prints the table, writes it as JSON, exits 1 when a goal is
missed.
"""

import json
import multiprocessing
import os
import resource
import selectors
import socket
import struct
import sys
import threading
import time

from good_client import OPERATOR_REQUESTS, PUBLIC_REQUESTS, GoodClient
from support import procfs

ENV = os.environ
PORT = int(ENV["ATTACK_SERVER_PORT"])
ADMIN_PORT = int(ENV["ATTACK_ADMIN_PORT"])
SERVER_PID = int(ENV["ATTACK_SERVER_PID"])
SERVER_FDS = int(ENV.get("ATTACK_SERVER_FDS", "20000"))
SECONDS = float(ENV.get("ATTACK_SECONDS", "15"))
SETTLE = float(ENV.get("ATTACK_SETTLE_SECONDS", "5"))
OPEN_SECONDS = float(ENV.get("ATTACK_OPEN_SECONDS", "60"))
ONLY = ENV.get("ATTACK_ONLY", "").split()
RESULTS = ENV.get("ATTACK_RESULTS")
MiB = 1024 * 1024
PER_SOURCE = 10000  # connections per loopback source address (ephemeral ports)
MAX_BODY = MiB  # the server's max_body (its default)


# The server ---------------------------------------------------------------

def server_figures():
    figures = procfs.figures(SERVER_PID)
    return {"rss_mib": figures["rss_kib"] / 1024, "threads": figures["threads"], "fds": figures["fds"]}


def server_alive():
    return procfs.alive(SERVER_PID)


class Sampler(threading.Thread):
    """The server's peak RSS and descriptors, every quarter second."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stopped = threading.Event()
        self.peak_rss = self.peak_fds = self.peak_threads = 0

    def run(self):
        while not self.stopped.is_set():
            try:
                f = server_figures()
            except OSError:
                return
            self.peak_rss = max(self.peak_rss, f["rss_mib"])
            self.peak_fds = max(self.peak_fds, f["fds"])
            self.peak_threads = max(self.peak_threads, f["threads"])
            self.stopped.wait(0.25)


# The attacker's connections -----------------------------------------------

def connect(i, timeout=2.0, rcvbuf=None, per_source=PER_SOURCE):
    """The i-th attacking connection, from loopback source address
    127.0.0.2 + i / per_source."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # Closed with a reset: tens of thousands of TIME_WAIT sockets on
    # 127.0.0.x would keep ports from servers that bind every address.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind((f"127.0.0.{2 + i // per_source}", 0))
    s.settimeout(timeout)
    try:
        s.connect(("127.0.0.1", PORT))
    except OSError:
        s.close()
        raise
    s.setblocking(False)
    return s


class Share:
    """One attacking process's part: connections first..first+count-1, opened
    within OPEN_SECONDS, then held (and used) for SECONDS."""

    def __init__(self, first, count, per_source):
        self.first, self.count, self.per_source = first, count, per_source
        self.deadline = time.monotonic() + OPEN_SECONDS + SECONDS
        self.conns, self.refused, self.closed = [], 0, 0
        self.answers = {}  # status -> answers the attack read, when it reads them

    def connect(self, i):
        return connect(self.first + i, per_source=self.per_source)

    def open_all(self, rcvbuf=None):
        """Opens the share's connections; stops after three connects in a row
        fail (the server no longer accepts) or when the time to open is up."""
        failed_in_row = 0
        open_deadline = time.monotonic() + OPEN_SECONDS
        while len(self.conns) < self.count and time.monotonic() < open_deadline and failed_in_row < 3:
            try:
                self.conns.append(connect(self.first + len(self.conns) + self.refused, rcvbuf=rcvbuf,
                                          per_source=self.per_source))
                failed_in_row = 0
            except OSError:
                self.refused += 1
                failed_in_row += 1
        self.deadline = time.monotonic() + SECONDS

    def wait(self):
        time.sleep(max(0.0, self.deadline - time.monotonic()))


class Pump:
    """Writes each connection's pending bytes as the socket takes them, and
    reads and drops what the server sends when `read` is set."""

    def __init__(self, read):
        self.read = read
        self.selector = selectors.DefaultSelector()
        self.pending = {}
        self.closed = 0

    def add(self, conn, data):
        self.pending[conn] = memoryview(data)
        events = selectors.EVENT_WRITE | (selectors.EVENT_READ if self.read else 0)
        self.selector.register(conn, events)

    def close(self, conn):
        self.selector.unregister(conn)
        self.pending.pop(conn, None)
        conn.close()
        self.closed += 1

    def done_writing(self, conn):
        self.pending.pop(conn, None)
        if self.read:
            self.selector.modify(conn, selectors.EVENT_READ)
        else:
            self.selector.unregister(conn)  # the connection just stays open

    def step(self, timeout=0.1):
        for key, events in self.selector.select(timeout):
            conn = key.fileobj
            try:
                if events & selectors.EVENT_READ and not conn.recv(65536):
                    self.close(conn)
                    continue
                if events & selectors.EVENT_WRITE and conn in self.pending:
                    data = self.pending[conn]
                    self.pending[conn] = data[conn.send(data[:262144]):]
                    if not len(self.pending[conn]):
                        self.done_writing(conn)
            except BlockingIOError:
                pass
            except OSError:
                self.close(conn)

    def run_until(self, deadline):
        while time.monotonic() < deadline:
            if self.selector.get_map():
                self.step()
            else:
                time.sleep(0.1)


# The attacks: each works on its share of connections --------------------

TINY_HEAD = b"GET / HTTP/1.1\r\nHost: a\r\n" + b"x:\r\n" * (MiB // 4) + b"\r\n"
LARGE_HEAD = (b"GET / HTTP/1.1\r\nHost: a\r\n"
              + b"".join(b"X-Large-%03d: %s\r\n" % (i, b"v" * 10475) for i in range(100)) + b"\r\n")
BODY_HEAD = b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: 8000000\r\n\r\n"
CHUNK = b"%x\r\n%s\r\n" % (65536, b"c" * 65536)
CHUNKED_HEAD = b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
LARGE_BODY = b"b" * MiB  # the largest body max_body allows by default
PIPELINED = b"GET / HTTP/1.1\r\nHost: a\r\n\r\n" * 20000


def sender(data, read, rcvbuf=None):
    def attack(share):
        share.open_all(rcvbuf)
        pump = Pump(read)
        payload = data()  # one copy, shared by the share's connections
        for c in share.conns:
            pump.add(c, payload)
        pump.run_until(share.deadline)
        share.closed = pump.closed
    return attack


def idle(share):
    share.open_all()
    share.wait()


def slowloris(share):
    share.open_all()
    alive = []
    for c in share.conns:
        try:
            c.send(b"GET / HTTP/1.1\r\nHost: a\r\nX-Slow: ")
            alive.append(c)
        except OSError:
            share.closed += 1
    while time.monotonic() < share.deadline:
        time.sleep(min(5.0, max(0.0, share.deadline - time.monotonic())))
        still = []
        for c in alive:
            try:
                c.send(b"a")  # one head byte every 5 s
                still.append(c)
            except BlockingIOError:
                still.append(c)
            except OSError:
                share.closed += 1
        alive = still


def head_end(data):
    """(status, bytes of the whole answer) once `data` starts with a whole
    answer that carries a Content-Length, else None."""
    end = data.find(b"\r\n\r\n")
    if end < 0:
        return None
    head = data[:end].decode("latin-1").lower()
    length = 0
    for line in head.split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.strip() == "content-length":
            length = int(value)
    total = end + 4 + length
    return (int(head.split()[1]), total) if len(data) >= total else None


def repeated(request, fresh=False):
    """Each connection sends `request`, reads its answer and sends it again
    (`fresh`: on a new connection from the same address), until the time is
    up; counts the answers by status."""
    def attack(share):
        share.open_all()
        selector = selectors.DefaultSelector()
        state = {}  # connection -> [its index, bytes still to send, answer bytes read]

        def start(conn, i):
            state[conn] = [i, memoryview(request), b""]
            selector.register(conn, selectors.EVENT_WRITE)

        def drop(conn):
            selector.unregister(conn)
            i = state.pop(conn)[0]
            conn.close()
            share.closed += 1
            return i

        for i, c in enumerate(share.conns):
            start(c, i)
        while state and time.monotonic() < share.deadline:
            for key, events in selector.select(0.1):
                conn = key.fileobj
                i, out, got = state[conn]
                try:
                    if events & selectors.EVENT_WRITE:
                        out = state[conn][1] = out[conn.send(out[:262144]):]
                        if not len(out):
                            selector.modify(conn, selectors.EVENT_READ)
                        continue
                    chunk = conn.recv(65536)
                    if not chunk:
                        i = drop(conn)
                        if fresh:
                            start(share.connect(i), i)
                        continue
                    got += chunk
                    answer = head_end(got)
                    state[conn][2] = got
                    if answer:
                        share.answers[answer[0]] = share.answers.get(answer[0], 0) + 1
                        state[conn][1:] = [memoryview(request), got[answer[1]:]]
                        if not fresh:
                            selector.modify(conn, selectors.EVENT_WRITE)
                except BlockingIOError:
                    pass
                except OSError:
                    if conn in state:
                        drop(conn)
    return attack


def answered_or_closed(conn, share):
    """Whether the server answered (the status counted) or closed `conn`."""
    try:
        data = conn.recv(65536)
    except BlockingIOError:
        return False
    except OSError:
        return True
    status = int(data.split()[1]) if data.startswith(b"HTTP/1.1 ") else 0
    share.answers[status] = share.answers.get(status, 0) + 1
    return True


def trickled_bodies(sizes):
    """Each connection announces a body of one of `sizes` (in turn), then
    sends it a byte every 5 s; a connection the server closes is opened
    again from the same address, so the count holds for the whole time."""
    def body_head(size):
        return b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % size

    def attack(share):
        share.open_all()
        conns = {}
        for i, c in enumerate(share.conns):
            try:
                c.send(body_head(sizes[i % len(sizes)]))
                conns[i] = c
            except OSError:
                c.close()
                share.closed += 1
        next_byte = time.monotonic() + 5
        while time.monotonic() < share.deadline:
            time.sleep(min(0.5, max(0.0, share.deadline - time.monotonic())))
            trickle = time.monotonic() >= next_byte
            if trickle:
                next_byte += 5
            for i, c in list(conns.items()):
                if answered_or_closed(c, share):
                    c.close()
                    share.closed += 1
                    try:
                        conns[i] = share.connect(i)
                        conns[i].send(body_head(sizes[i % len(sizes)]))
                    except OSError:
                        del conns[i]
                elif trickle:
                    try:
                        c.send(b"b")
                    except OSError:
                        pass
        for c in conns.values():
            c.close()
    return attack


# The answer of a tag added: only the administrator's request gets it.
ADMIN_MARK = b'{"header":{"code":200,"msg":"ok"}}'
# Heads and credentials bent every way, each on a fresh connection, at an
# administrator's route (the run sets no administrator's token, so none may
# be let through).
TRICKS = [
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nHost: b\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer\r\n x\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer wrong\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer \r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nAuthorization: bearer " + b"t" * 65536 + b"\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nAuthorization: Basic YWRtaW46YWRtaW4=\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer a\r\nAuthorization: Bearer b\r\n"
    b"Content-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nX-Forwarded-For: 127.0.0.1\r\nX-Real-IP: 127.0.0.1\r\n"
    b"Content-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/t%61g/add HTTP/1.1\r\nHost: a\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/admin/../tag/add HTTP/1.1\r\nHost: a\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST //api//tag/add HTTP/1.1\r\nHost: a\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST http://a/api/tag/add HTTP/1.1\r\nHost: a\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"GET /api/tag/add HTTP/1.1\r\nHost: a\r\nX-HTTP-Method-Override: POST\r\n\r\n",
    b"POST /api/tag/add HTTP/1.0\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add\x00 HTTP/1.1\r\nHost: a\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
    b"POST /api/tag/add HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer \xff\xfe\r\nContent-Length: 16\r\n\r\n{\"name\":\"trick\"}",
]


def tricks(share):
    """Each connection sends one trick and reads the answer to its end, then
    the next trick goes on a fresh connection from the same address, until
    the time is up; answers counted by status, and those that granted the
    administrator's answer under "granted"."""
    share.open_all()
    conns = list(enumerate(share.conns))
    for _, c in conns:
        c.setblocking(True)
        c.settimeout(5)
    turn = 0
    while time.monotonic() < share.deadline and conns:
        fresh = []
        for i, c in conns:
            trick = TRICKS[(i + turn) % len(TRICKS)]
            data = b""
            try:
                c.sendall(trick)
                while chunk := c.recv(65536):
                    data += chunk
                    if b"\r\n\r\n" in data and head_end(data):
                        break
            except OSError:
                pass
            c.close()
            share.closed += 1
            status = int(data.split()[1]) if data.startswith(b"HTTP/1.") else 0
            share.answers[status] = share.answers.get(status, 0) + 1
            if ADMIN_MARK in data:
                share.answers["granted"] = share.answers.get("granted", 0) + 1
            try:
                fresh.append((i, share.connect(i)))
                fresh[-1][1].setblocking(True)
                fresh[-1][1].settimeout(5)
            except OSError:
                pass
            if time.monotonic() >= share.deadline:
                break
        conns = fresh
        turn += 1
    for _, c in conns:
        c.close()


def run_share(attack, first, count, per_source, out):
    share = Share(first, count, per_source)
    try:
        attack(share)
    finally:  # the run waits for every share's notes
        out.put((len(share.conns), share.refused, share.closed, share.answers))
    # Exiting closes the share's connections.


def run_shares(attack, count, per_source):
    """Runs the attack in as many processes as its connections need, each
    within its own descriptor limit; returns its notes once all are done."""
    per_process = max(1, resource.getrlimit(resource.RLIMIT_NOFILE)[0] - 1000)
    ctx = multiprocessing.get_context("fork")
    out = ctx.Queue()
    processes = []
    for first in range(0, count, per_process):
        p = ctx.Process(target=run_share, args=(attack, first, min(per_process, count - first), per_source, out))
        p.start()
        processes.append(p)
    opened = refused = closed = 0
    answers = {}
    for _ in processes:
        o, r, c, a = out.get()
        opened, refused, closed = opened + o, refused + r, closed + c
        for status, n in a.items():
            answers[status] = answers.get(status, 0) + n
    for p in processes:
        p.join()
    notes = f"{opened} of {count} opened, {refused} connects failed, {closed} closed by the server"
    if answers:
        notes += "; answers " + ", ".join(f"{status}: {n:,}" for status, n in sorted(answers.items(), key=str))
    return notes


NEAR_MAX_BODY = b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n%s" % (
    MAX_BODY - 1024, b"n" * (MAX_BODY - 1024))
NEAR_MAX_BODY_CLOSE = NEAR_MAX_BODY.replace(b"Host: a\r\n", b"Host: a\r\nConnection: close\r\n")


class Attack:
    """An attack and its connections; `rss_back`: RSS 5 s after it at most
    this many times its figure before."""

    def __init__(self, name, attack, connections, per_source=PER_SOURCE, rss_back=2.0):
        self.name, self.attack, self.connections = name, attack, connections
        self.per_source, self.rss_back = per_source, rss_back


ATTACKS = [
    Attack("bodies of max_body less 1 KiB, one after another, x160 from 20 addresses", repeated(NEAR_MAX_BODY),
           160, per_source=8, rss_back=1.2),
    Attack("bodies of max_body less 1 KiB, each on a fresh connection, x160 from 20 addresses",
           repeated(NEAR_MAX_BODY_CLOSE, fresh=True), 160, per_source=8, rss_back=1.2),
    Attack("1 MiB head of tiny fields x130", sender(lambda: TINY_HEAD, True), 130),
    Attack("1 MiB head of 100 large fields x130, kept alive", sender(lambda: LARGE_HEAD, True), 130),
    Attack("body of 8,000,000 short by 1 byte x450", sender(lambda: BODY_HEAD + b"b" * 7_999_999, True), 450),
    Attack("chunked body of 8,000,000 without its end x450",
           sender(lambda: CHUNKED_HEAD + CHUNK * (8_000_000 // 65536), True), 450),
    Attack("bodies of 1 MiB, 512 B and 16 B, a byte every 5 s, x510 from 51 addresses",
           trickled_bodies([MiB, 512, 16]), 510, per_source=10),
    Attack("idle keep-alive after a 1 MiB body x100",
           sender(lambda: b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % MiB + LARGE_BODY,
                  True), 100),
    Attack("idle connections x20,000", idle, 20000),
    Attack("idle connections x20,000, the second round", idle, 20000),
    Attack("idle connections x20,000, the third round", idle, 20000),
    Attack("slowloris x2,000", slowloris, 2000),
    Attack("slowloris x20,000", slowloris, 20000),
    Attack("pipelined, never read x2,000", sender(lambda: PIPELINED, False, rcvbuf=4096), 2000),
    Attack("flood to the descriptor limit", idle, SERVER_FDS + 2000),
    Attack("8 MiB header field of invalid UTF-8 x50",
           sender(lambda: b"GET / HTTP/1.1\r\nHost: a\r\nX-Bad: " + b"\xff\xc3" * (4 * MiB) + b"\r\n\r\n", True),
           50),
    Attack("a flood of fresh connections from one address x200",
           repeated(b"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", fresh=True), 200, per_source=200),
    Attack("header and credential tricks on an administrator's route, fresh connections x100", tricks, 100,
           per_source=100),
]

GOALS = ("success", "p99", "operator_success", "operator_p99", "healthz_1s", "rss_peak", "rss_after", "no_grant")


def no_attack(share):
    time.sleep(SECONDS)


def run_attack(a):
    before = server_figures()
    cpu_before = procfs.cpu_seconds(SERVER_PID)
    public = GoodClient(PORT, PUBLIC_REQUESTS)
    operator = GoodClient(ADMIN_PORT, OPERATOR_REQUESTS)
    sampler = Sampler()
    sampler.start()
    notes = run_shares(a.attack, a.connections, a.per_source)
    good_figures = public.stop()
    operator_figures = operator.stop()
    cpu = procfs.cpu_seconds(SERVER_PID) - cpu_before if server_alive() else float("nan")
    time.sleep(SETTLE)
    sampler.stopped.set()
    sampler.join()
    after = server_figures() if server_alive() else {"rss_mib": float("nan"), "fds": 0, "threads": 0}
    row = {"attack": a.name, "rss_before_mib": before["rss_mib"], "rss_peak_mib": sampler.peak_rss,
           "rss_after_mib": after["rss_mib"], "rss_back": a.rss_back, "fds_before": before["fds"],
           "fds_peak": sampler.peak_fds, "fds_after": after["fds"], "threads_peak": sampler.peak_threads,
           "server_cpu_s": cpu,
           "notes": notes, **good_figures, **{"operator_" + k: v for k, v in operator_figures.items()}}
    row["goal_success"] = row["success"] >= 0.99
    row["goal_p99"] = row["p99_ms"] < 100
    row["goal_operator_success"] = row["operator_success"] >= 0.99
    row["goal_operator_p99"] = row["operator_p99_ms"] < 100
    row["goal_healthz_1s"] = row["operator_failures"] == 0 and row["operator_max_ms"] < 1000
    row["goal_rss_peak"] = row["rss_peak_mib"] <= 512
    row["goal_rss_after"] = row["rss_after_mib"] <= a.rss_back * row["rss_before_mib"]
    row["goal_no_grant"] = "answers granted" not in notes and "granted:" not in notes
    return row


def print_table(rows):
    print("| attack | RSS before / peak / after (MiB) | descriptors peak | server CPU (s) | good requests public / operator "
          "| success public / operator | p99 public / operator (ms) | slowest /healthz (ms) | goals missed | notes |")
    print("|" + "---|" * 10)
    for r in rows:
        missed = [g for g in GOALS if not r["goal_" + g]]
        print(f"| {r['attack']} | {r['rss_before_mib']:.1f} / {r['rss_peak_mib']:.1f} / {r['rss_after_mib']:.1f} "
              f"| {r['fds_peak']} | {r['server_cpu_s']:.1f} | {r['requests']} / {r['operator_requests']} "
              f"| {100 * r['success']:.2f} % / {100 * r['operator_success']:.2f} % "
              f"| {r['p99_ms']:.1f} / {r['operator_p99_ms']:.1f} | {r['operator_max_ms']:.0f} "
              f"| {', '.join(missed) or 'none'} | {r['notes']} |")


def main():
    # Both good clients alone first: the first attack's "before" is a server
    # that has served, and the row shows what the machine gives them.
    rows = [run_attack(Attack("none (the good clients alone)", no_attack, 1))]
    for a in ATTACKS:
        if ONLY and not any(word in a.name for word in ONLY):
            continue
        print(f"attack: {a.name}", file=sys.stderr, flush=True)
        rows.append(run_attack(a))
        if not server_alive():
            rows[-1]["notes"] += "; the server died"
            break
    print_table(rows)
    if RESULTS:
        with open(RESULTS, "w") as f:
            json.dump(rows, f, indent=1)
    failed = not server_alive() or any(not r["goal_" + g] for r in rows for g in GOALS)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
