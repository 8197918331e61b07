"""Readers that stop: each asks a server of its own for a long list (about
8 MB of shown links, more than the kernels' buffers on both ends hold),
takes its first megabyte and reads nothing more: 20 of them from 2
addresses, with the good clients on both ports meanwhile. The goal: every
one closed by the server within min_send_rate's grace plus one window
(5 s + 5 s, the defaults) of its stop, give or take a second, and the good
clients served as in the other attacks."""

import json
import os
import socket
import sys
import threading
import time

from good_client import OPERATOR_REQUESTS, PUBLIC_REQUESTS, GoodClient
from side_server import SideServer, database, wanted
from support import clock
from support.procfs import tcp_sockets

ENV = os.environ
MiB = 1 << 20
READERS, PER_ADDRESS = 20, 10
GRACE = WINDOW = 5.0
MARGIN = 1.0
GIVE_UP = 40.0  # seconds after the last reader stopped
SITE_NAME = "stopped-reader"
LINK_ROWS, INTRO = 130, "i" * 60000


def add_links(db):
    with db.cursor() as cur:
        cur.executemany("INSERT INTO friendship (siteName, siteLink, intro, status) VALUES (%s, 'l', %s, 2)",
                        [(SITE_NAME, INTRO)] * LINK_ROWS)


def remove_links(db):
    with db.cursor() as cur:
        cur.execute("DELETE FROM friendship WHERE siteName = %s", (SITE_NAME,))


def stopped_reader(port, i):
    """A connection that asked for the list and took its first megabyte:
    (the socket, its port, when it stopped reading)."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 256 * 1024)  # no autotuning to the whole list
    s.bind((f"127.0.0.{2 + i // PER_ADDRESS}", 0))
    s.settimeout(30)
    s.connect(("127.0.0.1", port))
    s.sendall(b"POST /api/friendship/list/ HTTP/1.1\r\nHost: attack\r\nContent-Length: 2\r\n\r\n{}")
    taken = 0
    while taken < MiB:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the first megabyte")
        taken += len(chunk)
    return s, s.getsockname()[1], time.monotonic()


class Watch(threading.Thread):
    """Notes, for each reader added, how long after its stop the server let
    go of its end of the connection."""

    def __init__(self, server_port):
        super().__init__(daemon=True)
        self.server_port, self.readers, self.closed_after = server_port, {}, {}
        self.lock, self.stopped = threading.Lock(), threading.Event()

    def add(self, port, stopped):
        with self.lock:
            self.readers[port] = stopped

    def run(self):
        while not self.stopped.wait(0.05):
            held = {remote for local, remote, inode in tcp_sockets() if local == self.server_port and inode != 0}
            now = time.monotonic()
            with self.lock:
                for port, stopped in self.readers.items():
                    if port not in held and port not in self.closed_after:
                        self.closed_after[port] = now - stopped


def main():
    if not wanted("stopped readers"):
        return 0
    print("attack: readers that stop", file=sys.stderr, flush=True)
    db = database()
    add_links(db)
    server = SideServer("stopped_readers", "")
    watch = Watch(server.port)
    readers = []
    try:
        public, operator = GoodClient(server.port, PUBLIC_REQUESTS), GoodClient(server.admin_port, OPERATOR_REQUESTS)
        watch.start()
        for i in range(READERS):
            readers.append(stopped_reader(server.port, i))
            watch.add(*readers[-1][1:])
        clock.wait_for(lambda: len(watch.closed_after) >= READERS, GIVE_UP, interval=0.1)
        watch.stopped.set()
        watch.join()
        good, good_operator = public.stop(), operator.stop()
    finally:
        for s, _, _ in readers:
            s.close()
        server.stop()
        remove_links(db)
        db.close()
    closed = sorted(watch.closed_after.values())
    row = {"readers": READERS, "closed": len(closed), "slowest_close_s": closed[-1] if closed else float("nan"),
           "fastest_close_s": closed[0] if closed else float("nan"), "bound_s": GRACE + WINDOW + MARGIN,
           **good, **{"operator_" + k: v for k, v in good_operator.items()}}
    print("| readers that stop | closed by the server | after their stop: fastest / slowest (s) | bound (s) "
          "| good public: success / p99 (ms) | good operator: success / p99 (ms) |")
    print("|" + "---|" * 6)
    print(f"| {READERS} | {len(closed)} | {row['fastest_close_s']:.1f} / {row['slowest_close_s']:.1f} "
          f"| {row['bound_s']:.0f} | {100 * good['success']:.2f} % / {good['p99_ms']:.1f} "
          f"| {100 * good_operator['success']:.2f} % / {good_operator['p99_ms']:.1f} |")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump(row, out, indent=1)
    met = (len(closed) == READERS and closed[-1] <= row["bound_s"] and good["success"] >= 0.99
           and good["p99_ms"] < 100 and good_operator["success"] >= 0.99 and good_operator["p99_ms"] < 100)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
