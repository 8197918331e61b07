"""The attacks of tests/attack/run, one after the other, against a running
server: each holds its connections for a bounded time while a well-behaved
client measures what it gets, and the server's RSS and descriptors are
sampled. Prints the table, writes it as JSON, exits 1 when a goal is missed.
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

from support import procfs

ENV = os.environ
PORT = int(ENV["ATTACK_SERVER_PORT"])
SERVER_PID = int(ENV["ATTACK_SERVER_PID"])
SERVER_FDS = int(ENV.get("ATTACK_SERVER_FDS", "20000"))
SECONDS = float(ENV.get("ATTACK_SECONDS", "15"))
SETTLE = float(ENV.get("ATTACK_SETTLE_SECONDS", "5"))
OPEN_SECONDS = float(ENV.get("ATTACK_OPEN_SECONDS", "60"))
ONLY = ENV.get("ATTACK_ONLY", "").split()
RESULTS = ENV.get("ATTACK_RESULTS")
MiB = 1024 * 1024
GOOD_TIMEOUT = 5.0  # a good request unanswered for this long has failed
PER_SOURCE = 10000  # connections per loopback source address (ephemeral ports)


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


# The good client ----------------------------------------------------------

GOOD_REQUESTS = [
    b"GET / HTTP/1.1\r\nHost: good\r\nConnection: close\r\n\r\n",
    b"POST /api/tag/list HTTP/1.1\r\nHost: good\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
]


def good_request(raw):
    """One request on a fresh connection: (answered 200, seconds)."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=GOOD_TIMEOUT) as s:
            s.sendall(raw)
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
                if time.monotonic() - start > GOOD_TIMEOUT:
                    break
        return data.startswith(b"HTTP/1.1 200 "), time.monotonic() - start
    except OSError:
        return False, time.monotonic() - start


def good_client(stop, out):
    """Starts a request every 20 ms whatever became of the earlier ones, so a
    stalled server costs failures rather than fewer attempts."""
    results, lock, threads, i = [], threading.Lock(), [], 0

    def one(raw):
        outcome = good_request(raw)
        with lock:
            results.append(outcome)

    while not stop.is_set():
        t = threading.Thread(target=one, args=(GOOD_REQUESTS[i % len(GOOD_REQUESTS)],), daemon=True)
        t.start()
        threads.append(t)
        i += 1
        stop.wait(0.02)
    for t in threads:
        t.join()
    out.put(([seconds for _, seconds in results], sum(1 for ok, _ in results if not ok)))


class GoodClient:
    """The well-behaved client, in a process of its own so that the
    attacker's work does not count in its latency."""

    def __init__(self):
        ctx = multiprocessing.get_context("fork")
        self.stop_event = ctx.Event()
        self.out = ctx.Queue()
        self.process = ctx.Process(target=good_client, args=(self.stop_event, self.out), daemon=True)
        self.process.start()

    def stop(self):
        self.stop_event.set()
        latencies, failures = self.out.get(timeout=GOOD_TIMEOUT * 4)
        self.process.join()
        latencies.sort()
        n = len(latencies)
        p99 = latencies[min(n - 1, int(n * 0.99))] if n else float("nan")
        return {"requests": n, "failures": failures, "success": (n - failures) / n if n else 0.0,
                "p99_ms": p99 * 1000, "max_ms": (latencies[-1] * 1000) if n else float("nan")}


# The attacker's connections -----------------------------------------------

def connect(i, timeout=2.0, rcvbuf=None):
    """The i-th attacking connection, from its own loopback source address."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # Closed with a reset: tens of thousands of TIME_WAIT sockets on
    # 127.0.0.x would keep ports from servers that bind every address.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind((f"127.0.0.{2 + i // PER_SOURCE}", 0))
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

    def __init__(self, first, count):
        self.first, self.count = first, count
        self.deadline = time.monotonic() + OPEN_SECONDS + SECONDS
        self.conns, self.refused, self.closed = [], 0, 0

    def open_all(self, rcvbuf=None):
        """Opens the share's connections; stops after three connects in a row
        fail (the server no longer accepts) or when the time to open is up."""
        failed_in_row = 0
        open_deadline = time.monotonic() + OPEN_SECONDS
        while len(self.conns) < self.count and time.monotonic() < open_deadline and failed_in_row < 3:
            try:
                self.conns.append(connect(self.first + len(self.conns) + self.refused, rcvbuf=rcvbuf))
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


def run_share(attack, first, count, out):
    share = Share(first, count)
    attack(share)
    out.put((len(share.conns), share.refused, share.closed))
    # Exiting closes the share's connections.


def run_shares(attack, count):
    """Runs the attack in as many processes as its connections need, each
    within its own descriptor limit; returns its notes once all are done."""
    per_process = max(1, resource.getrlimit(resource.RLIMIT_NOFILE)[0] - 1000)
    ctx = multiprocessing.get_context("fork")
    out = ctx.Queue()
    processes = []
    for first in range(0, count, per_process):
        p = ctx.Process(target=run_share, args=(attack, first, min(per_process, count - first), out))
        p.start()
        processes.append(p)
    opened = refused = closed = 0
    for _ in processes:
        o, r, c = out.get()
        opened, refused, closed = opened + o, refused + r, closed + c
    for p in processes:
        p.join()
    return f"{opened} of {count} opened, {refused} connects failed, {closed} closed by the server"


# (name, attack, connections)
ATTACKS = [
    ("1 MiB head of tiny fields x130", sender(lambda: TINY_HEAD, True), 130),
    ("1 MiB head of 100 large fields x130, kept alive", sender(lambda: LARGE_HEAD, True), 130),
    ("body of 8,000,000 short by 1 byte x450", sender(lambda: BODY_HEAD + b"b" * 7_999_999, True), 450),
    ("chunked body of 8,000,000 without its end x450", sender(lambda: CHUNKED_HEAD + CHUNK * (8_000_000 // 65536), True), 450),
    ("idle keep-alive after a 1 MiB body x100",
     sender(lambda: b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % MiB + LARGE_BODY, True), 100),
    ("idle connections x20,000", idle, 20000),
    ("slowloris x2,000", slowloris, 2000),
    ("slowloris x20,000", slowloris, 20000),
    ("pipelined, never read x2,000", sender(lambda: PIPELINED, False, rcvbuf=4096), 2000),
    ("flood to the descriptor limit", idle, SERVER_FDS + 2000),
]


def run_attack(name, attack, connections):
    before = server_figures()
    good = GoodClient()
    sampler = Sampler()
    sampler.start()
    notes = run_shares(attack, connections)
    good_figures = good.stop()
    time.sleep(SETTLE)
    sampler.stopped.set()
    sampler.join()
    after = server_figures() if server_alive() else {"rss_mib": float("nan"), "fds": 0, "threads": 0}
    row = {"attack": name, "rss_before_mib": before["rss_mib"], "rss_peak_mib": sampler.peak_rss,
           "rss_after_mib": after["rss_mib"], "fds_before": before["fds"], "fds_peak": sampler.peak_fds,
           "fds_after": after["fds"], "threads_peak": sampler.peak_threads, "notes": notes, **good_figures}
    row["goal_success"] = row["success"] >= 0.99
    row["goal_p99"] = row["p99_ms"] < 100
    row["goal_rss_peak"] = row["rss_peak_mib"] <= 512
    row["goal_rss_after"] = row["rss_after_mib"] <= 2 * row["rss_before_mib"]
    return row


def print_table(rows):
    head = ("| attack | RSS before / peak / after (MiB) | descriptors peak | threads peak | good requests "
            "| success | p99 (ms) | goals missed | notes |")
    print(head)
    print("|" + "---|" * 9)
    for r in rows:
        if "skipped" in r:
            print(f"| {r['attack']} | | | | | | | skipped | {r['skipped']} |")
            continue
        missed = [g[5:] for g in ("goal_success", "goal_p99", "goal_rss_peak", "goal_rss_after") if not r[g]]
        print(f"| {r['attack']} | {r['rss_before_mib']:.1f} / {r['rss_peak_mib']:.1f} / {r['rss_after_mib']:.1f} "
              f"| {r['fds_peak']} | {r['threads_peak']} | {r['requests']} | {100 * r['success']:.2f} % "
              f"| {r['p99_ms']:.1f} | {', '.join(missed) or 'none'} | {r['notes']} |")


def main():
    rows = []
    for name, attack, connections in ATTACKS:
        if ONLY and not any(word in name for word in ONLY):
            continue
        print(f"attack: {name}", file=sys.stderr, flush=True)
        rows.append(run_attack(name, attack, connections))
        if not server_alive():
            rows[-1]["notes"] += "; the server died"
            break
    print_table(rows)
    if RESULTS:
        with open(RESULTS, "w") as f:
            json.dump(rows, f, indent=1)
    failed = not server_alive() or any(
        "skipped" not in r and not (r["goal_success"] and r["goal_rss_after"]) for r in rows)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
