"""Long lists asked for and never read: for 10,000, 100,000 and 600,000
shown links, 500 connections from 50 addresses ask a server of their own for
the list and read nothing (one the server closes asks again on a fresh
connection), for ATTACK_SECONDS, while the good clients run on both ports and
a lone client reads the whole list now and then. Sampled: the server's RSS
before, at its peak and 5 s after; the good clients' success and p99; the
slowest /healthz; the lone client's statuses. The goals (for 100,000 links
and more): peak RSS at most max_request_memory + 64 MiB, back within 2x of
before 5 s after, the good clients >= 99 % with p99 < 100 ms on both ports,
/healthz within 1 s, and the lone client's lists all 200."""

import json
import os
import socket
import struct
import sys
import threading
import time

from good_client import OPERATOR_REQUESTS, PUBLIC_REQUESTS, GoodClient
from side_server import SideServer, database, wanted
from support import procfs

ENV = os.environ
MiB = 1 << 20
SECONDS = float(ENV.get("ATTACK_SECONDS", "15"))
SETTLE = 5.0
SIZES = [10_000, 100_000, 600_000]
GOAL_FROM = 100_000  # links: the goals are for these lists and longer
CONNECTIONS, PER_ADDRESS = 500, 10
MAX_REQUEST_MEMORY_MIB = 256  # the server's default
SITE_NAME = "long-list"
LIST_REQUEST = b"POST /api/friendship/list/ HTTP/1.1\r\nHost: attack\r\nContent-Length: 2\r\n\r\n{}"
TCP_ESTABLISHED = 1


def add_links(db, count):
    with db.cursor() as cur:
        for first in range(0, count, 10_000):
            rows = [(SITE_NAME, f"https://site-{i}.example/", f"https://site-{i}.example/logo.png",
                     f"the {i}th friend of the blog") for i in range(first, min(count, first + 10_000))]
            cur.executemany("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                            "VALUES (%s, %s, %s, %s, 2)", rows)


def remove_links(db):
    with db.cursor() as cur:
        cur.execute("DELETE FROM friendship WHERE siteName = %s", (SITE_NAME,))


def asking(port, i):
    """A connection from the i-th connection's address that asked for the
    list and will read nothing."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.bind((f"127.0.0.{2 + i // PER_ADDRESS}", 0))
    s.settimeout(5)
    s.connect(("127.0.0.1", port))
    s.sendall(LIST_REQUEST)
    return s


def established(s):
    try:
        return s.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] == TCP_ESTABLISHED
    except OSError:
        return False


class Askers(threading.Thread):
    """The 500 connections, each asking again on a fresh connection once the
    server has closed it, until stopped."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.conns, self.asked, self.failed = port, {}, 0, 0
        self.stopped = threading.Event()

    def ask(self, i):
        try:
            self.conns[i] = asking(self.port, i)
            self.asked += 1
        except OSError:
            self.conns.pop(i, None)
            self.failed += 1

    def run(self):
        for i in range(CONNECTIONS):
            self.ask(i)
        while not self.stopped.wait(0.5):
            for i in range(CONNECTIONS):
                s = self.conns.get(i)
                if s is None or not established(s):
                    if s is not None:
                        s.close()
                    self.ask(i)
        for s in self.conns.values():
            s.close()


class LoneClient(threading.Thread):
    """Reads the whole list on a fresh connection, again and again."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.results, self.stopped = port, [], threading.Event()

    def run(self):
        while not self.stopped.is_set():
            start = time.monotonic()
            status, size = 0, 0
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
                    s.sendall(LIST_REQUEST.replace(b"Host: attack\r\n", b"Host: attack\r\nConnection: close\r\n"))
                    head = b""
                    while chunk := s.recv(1 << 20):
                        if not head:
                            head = chunk[:12]
                        size += len(chunk)
                status = int(head.split()[1]) if head.startswith(b"HTTP/1.1 ") else 0
            except OSError:
                pass
            self.results.append((status, size, time.monotonic() - start))
            self.stopped.wait(1.0)


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.stopped = pid, 0.0, threading.Event()

    def run(self):
        while not self.stopped.wait(0.1):
            try:
                self.peak = max(self.peak, procfs.rss_kib(self.pid) / 1024)
            except OSError:
                return


def attack(db, links):
    add_links(db, links)
    server = SideServer(f"long_list_{links}", "")
    try:
        pid = server.process.pid
        before = procfs.rss_kib(pid) / 1024
        sampler = Sampler(pid)
        sampler.start()
        public, operator = GoodClient(server.port, PUBLIC_REQUESTS), GoodClient(server.admin_port, OPERATOR_REQUESTS)
        askers, lone = Askers(server.port), LoneClient(server.port)
        askers.start()
        lone.start()
        time.sleep(SECONDS)
        good, good_operator = public.stop(), operator.stop()
        lone.stopped.set()
        askers.stopped.set()
        askers.join()
        lone.join()
        time.sleep(SETTLE)
        sampler.stopped.set()
        sampler.join()
        after = procfs.rss_kib(pid) / 1024
        alive = server.process.poll() is None
    finally:
        server.stop()
        remove_links(db)
    statuses = sorted({status for status, _, _ in lone.results})
    list_mb = max((size for status, size, _ in lone.results if status == 200), default=0) / 1e6
    row = {"links": links, "list_mb": list_mb, "rss_before_mib": before, "rss_peak_mib": sampler.peak,
           "rss_after_mib": after, "asked": askers.asked, "connects_failed": askers.failed,
           "lone_statuses": statuses, "lone_reads": len(lone.results),
           "lone_slowest_s": max((s for _, _, s in lone.results), default=float("nan")), "alive": alive,
           **good, **{"operator_" + k: v for k, v in good_operator.items()}}
    row["goals"] = {
        "rss_peak": sampler.peak <= MAX_REQUEST_MEMORY_MIB + 64,
        "rss_after": after <= 2 * before,
        "success": good["success"] >= 0.99 and good_operator["success"] >= 0.99,
        "p99": good["p99_ms"] < 100 and good_operator["p99_ms"] < 100,
        "healthz_1s": good_operator["failures"] == 0 and good_operator["max_ms"] < 1000,
        "lone_200": statuses == [200],
        "alive": alive,
    }
    return row


def main():
    if not wanted("long lists"):
        return 0
    db = database()
    rows = []
    try:
        for links in SIZES:
            print(f"attack: a list of {links:,} shown links asked for and never read", file=sys.stderr, flush=True)
            rows.append(attack(db, links))
    finally:
        db.close()
    print("| shown links | list (MB) | RSS before / peak / 5 s after (MiB) | asked (connections) "
          "| lone client: reads, statuses, slowest (s) | good public: success / p99 (ms) "
          "| good operator: success / p99 (ms) | slowest /healthz (ms) | goals missed |")
    print("|" + "---|" * 9)
    for r in rows:
        missed = [g for g, met in r["goals"].items() if not met] if r["links"] >= GOAL_FROM else ["(no goals)"]
        print(f"| {r['links']:,} | {r['list_mb']:.1f} | {r['rss_before_mib']:.1f} / {r['rss_peak_mib']:.1f} / "
              f"{r['rss_after_mib']:.1f} | {r['asked']:,} ({r['connects_failed']} failed) "
              f"| {r['lone_reads']}, {r['lone_statuses']}, {r['lone_slowest_s']:.1f} "
              f"| {100 * r['success']:.2f} % / {r['p99_ms']:.1f} "
              f"| {100 * r['operator_success']:.2f} % / {r['operator_p99_ms']:.1f} | {r['operator_max_ms']:.0f} "
              f"| {', '.join(missed) or 'none'} |")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump(rows, out, indent=1)
    met = all(all(r["goals"].values()) for r in rows if r["links"] >= GOAL_FROM)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
