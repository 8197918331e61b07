"""Peers that fight back, each against a server of its own: the link
checker against hostile sites (a page of 1 GiB, a page that drips a byte a
second, 100,000 nested tags, a gzip bomb, a redirect loop, an endless image),
and the outbox against a webhook receiver that never answers, one that
answers 10 MB, and one that answers 500. Sampled: the server's RSS peak,
the good clients on both ports; for the checker, every link's outcome and
when it was recorded; for the outbox, the rows by state, the gauges against
the table, and (for the receiver that never answered) the time to deliver
every row once it answers. Each case is bounded in time."""

import json
import os
import socket
import sys
import threading
import time
import zlib

from good_client import OPERATOR_REQUESTS, PUBLIC_REQUESTS, GoodClient
from side_server import SideServer, database, wanted
from support import clock, procfs
from support.json_client import KeptConnection

ENV = os.environ
MiB = 1 << 20
CHECK_BOUND = 90.0  # seconds for every hostile link to be checked
WEBHOOK_ROWS = 2000
HANGING_SECONDS = 30.0  # the receiver that never answers, before it comes back
DELIVER_BOUND = 60.0
OTHER_ROWS, OTHER_SECONDS = 200, 20.0
GAUGE_LAG = 2.5  # seconds: the gauge's second, and the reading's
SITE_NAME = "hostile"


def gzip_bomb():
    """About 1 GiB of zeros, gzipped (about 1 MB)."""
    squeeze = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = bytes(MiB)
    return b"".join(squeeze.compress(zeros) for _ in range(1024)) + squeeze.flush()


class HostilePeer(threading.Thread):
    """A raw HTTP/1.1 server on loopback; one thread a connection; the path
    chooses the behaviour. `webhook` sets what POST /hook gets: "hang" (read,
    never answer), "huge" (a 10 MB answer), "500", or "ok"."""

    def __init__(self):
        super().__init__(daemon=True)
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.sock.settimeout(0.2)
        self.stopped = threading.Event()
        self.webhook = "ok"
        self.hooks = 0
        self.bomb = gzip_bomb()
        nested = b"<div>" * 100_000 + b"deep" + b"</div>" * 100_000
        self.nested_page = b"<html><body>" + nested + b"</body></html>"

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def run(self):
        while not self.stopped.is_set():
            try:
                conn, _ = self.sock.accept()
            except TimeoutError:
                continue
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        try:
            conn.settimeout(120)
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            method, path = data.split(b" ", 2)[:2]
            if method == b"POST":
                return self.hook(conn, data)
            self.page(conn, path.decode())
        except OSError:
            pass
        finally:
            conn.close()

    def send_head(self, conn, status=200, headers=()):
        lines = [f"HTTP/1.1 {status} X"] + [f"{k}: {v}" for k, v in headers] + ["", ""]
        conn.sendall("\r\n".join(lines).encode())

    def page(self, conn, path):
        if path == "/huge":
            self.send_head(conn, headers=[("Content-Type", "text/html"), ("Content-Length", str(1 << 30))])
            block = b"<p>" + b"x" * 65533
            for _ in range((1 << 30) // len(block)):
                conn.sendall(block)
        elif path == "/drip":
            self.send_head(conn, headers=[("Content-Type", "text/html"), ("Content-Length", "100000")])
            while not self.stopped.is_set():
                conn.sendall(b"x")
                time.sleep(1)
        elif path == "/nested":
            self.send_head(conn, headers=[("Content-Type", "text/html"),
                                          ("Content-Length", str(len(self.nested_page)))])
            conn.sendall(self.nested_page)
        elif path == "/bomb":
            self.send_head(conn, headers=[("Content-Type", "text/html"), ("Content-Encoding", "gzip"),
                                          ("Content-Length", str(len(self.bomb)))])
            conn.sendall(self.bomb)
        elif path == "/loop":
            self.send_head(conn, 302, headers=[("Location", "/loop"), ("Content-Length", "0")])
        elif path == "/endless.png":
            self.send_head(conn, headers=[("Content-Type", "image/png")])  # no length: until closed
            block = b"\x89PNG\r\n\x1a\n" + bytes(65528)
            while not self.stopped.is_set():
                conn.sendall(block)
        else:
            body = b"<html><body>a plain page</body></html>"
            self.send_head(conn, headers=[("Content-Type", "text/html"), ("Content-Length", str(len(body)))])
            conn.sendall(body)

    def hook(self, conn, data):
        self.hooks += 1
        mode = self.webhook
        if mode == "hang":
            while not self.stopped.is_set() and self.webhook == "hang":
                time.sleep(0.2)
            return
        if mode == "huge":
            self.send_head(conn, 200, headers=[("Content-Length", str(10_000_000))])
            conn.sendall(b"h" * 10_000_000)
        else:
            status = 500 if mode == "500" else 200
            self.send_head(conn, status, headers=[("Content-Length", "0")])

    def close(self):
        self.stopped.set()
        self.join()
        self.sock.close()


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.stopped = pid, 0.0, threading.Event()

    def run(self):
        while not self.stopped.wait(0.2):
            try:
                self.peak = max(self.peak, procfs.rss_kib(self.pid) / 1024)
            except OSError:
                return


def measured(server):
    """Starts the good clients and the RSS sampler; a function that stops
    them and answers their figures."""
    sampler = Sampler(server.process.pid)
    sampler.start()
    before = procfs.rss_kib(server.process.pid) / 1024
    public, operator = GoodClient(server.port, PUBLIC_REQUESTS), GoodClient(server.admin_port, OPERATOR_REQUESTS)

    def stop():
        good, good_operator = public.stop(), operator.stop()
        sampler.stopped.set()
        sampler.join()
        return {"rss_before_mib": before, "rss_peak_mib": sampler.peak, **good,
                **{"operator_" + k: v for k, v in good_operator.items()}}
    return stop


def good_met(figures):
    return (figures["success"] >= 0.99 and figures["p99_ms"] < 100 and figures["operator_success"] >= 0.99
            and figures["operator_p99_ms"] < 100)


# The checker ----------------------------------------------------------------

CHECKER_CASES = [("a page of 1 GiB", "/huge", ""), ("a page that drips a byte a second", "/drip", ""),
                 ("100,000 nested tags", "/nested", ""), ("a gzip bomb (1 GiB of zeros)", "/bomb", ""),
                 ("a redirect loop", "/loop", ""), ("an endless image", "/plain", "/endless.png")]


def checker(db, peer):
    ids = {}
    with db.cursor() as cur:
        for name, path, image in CHECKER_CASES:
            cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) VALUES (%s, %s, %s, 'x', 2)",
                        (SITE_NAME, peer.url(path), peer.url(image) if image else ""))
            ids[name] = cur.lastrowid
    # Shown links fall due at random within their first interval: 10 s here.
    server = SideServer("hostile_checker", "[links]\nsite_url=http://blog.example\nlinks_allow_private=1\n"
                                           "check_hours=1\ncheck_period=10\n")
    try:
        stop = measured(server)
        start = time.monotonic()
        found = {}

        def all_checked():
            with db.cursor() as cur:
                for name, fid in ids.items():
                    if name in found:
                        continue
                    cur.execute("SELECT outcome, http_status, image FROM link_checks WHERE link_id = %s "
                                "AND checked_at IS NOT NULL", (fid,))
                    if row := cur.fetchone():
                        found[name] = {"outcome": row[0], "http_status": row[1], "image": row[2],
                                       "after_s": time.monotonic() - start}
            return len(found) == len(ids)

        clock.wait_for(all_checked, CHECK_BOUND, interval=0.5)
        figures = stop()
        alive = server.process.poll() is None
    finally:
        server.stop()
        with db.cursor() as cur:
            cur.execute("DELETE FROM friendship WHERE siteName = %s", (SITE_NAME,))
    rows = [{"case": name, **found.get(name, {"outcome": "not checked", "after_s": float("nan")})}
            for name, _, _ in CHECKER_CASES]
    return {"rows": rows, "alive": alive, **figures,
            "met": alive and len(found) == len(ids) and good_met(figures) and figures["rss_peak_mib"] <= 512}


# The outbox -------------------------------------------------------------------

def waiting_rows(db):
    with db.cursor() as cur:
        cur.execute("SELECT COUNT(*) FROM notifications WHERE state = 'waiting'")
        return cur.fetchone()[0]


def states(db):
    with db.cursor() as cur:
        cur.execute("SELECT state, COUNT(*), MAX(attempts), MAX(last_error) FROM notifications GROUP BY state")
        return {state: {"rows": n, "most_tries": tries, "an_error": error} for state, n, tries, error in cur.fetchall()}


def gauge(port):
    """brindlet_notifications_waiting as the operator's /metrics shows it."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(b"GET /metrics HTTP/1.1\r\nHost: attack\r\nConnection: close\r\n\r\n")
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    for line in data.decode("utf-8", "replace").splitlines():
        if line.startswith("brindlet_notifications_waiting"):
            return float(line.split()[-1])
    return float("nan")


def apply_many(port, count):
    client = KeptConnection(port, 10)
    try:
        for i in range(count):
            client.send("POST", "/api/friendship/application/",
                        {"siteName": SITE_NAME, "siteLink": f"https://applicant-{i}.example/", "imgLink": "",
                         "intro": "x"})
    finally:
        client.close()


def clear_outbox(db):
    with db.cursor() as cur:
        cur.execute("DELETE FROM notifications")
        cur.execute("DELETE FROM friendship WHERE siteName = %s", (SITE_NAME,))


def outbox(db, peer, mode, rows, seconds):
    clear_outbox(db)
    peer.webhook = mode
    server = SideServer(f"hostile_outbox_{mode}", f"[notify]\nwebhook_url={peer.url('/hook')}\n"
                                                  "notify_retry_seconds=5\n")
    try:
        stop = measured(server)
        apply_many(server.port, rows)
        # The gauge is read once a second: it may show the table as it was
        # up to GAUGE_LAG ago, and no older.
        truths, gauge_misses, gauge_readings = [], 0, 0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            now = time.monotonic()
            truths.append((now, waiting_rows(db)))
            shown = gauge(server.admin_port)
            gauge_readings += 1
            if shown not in {n for at, n in truths if at >= now - GAUGE_LAG}:
                gauge_misses += 1
            time.sleep(0.5)
        seen = states(db)
        delivered_after = None
        if mode == "hang":
            peer.webhook = "ok"
            back = time.monotonic()
            if clock.wait_for(lambda: waiting_rows(db) == 0, DELIVER_BOUND, interval=0.5):
                delivered_after = time.monotonic() - back
        figures = stop()
        alive = server.process.poll() is None
    finally:
        server.stop()
        clear_outbox(db)
    row = {"receiver": mode, "rows": rows, "states_at_end": seen, "gauge_misses": gauge_misses,
           "gauge_readings": gauge_readings,
           "delivered_after_s": delivered_after, "alive": alive, **figures}
    met = alive and good_met(figures) and figures["rss_peak_mib"] <= 512 and gauge_misses == 0
    if mode == "hang":
        met = met and delivered_after is not None
    row["met"] = met
    return row


def main():
    if not wanted("hostile peers"):
        return 0
    db = database()
    peer = HostilePeer()
    peer.start()
    results = {}
    try:
        print("attack: the link checker against hostile sites", file=sys.stderr, flush=True)
        results["checker"] = checker(db, peer)
        results["outbox"] = []
        for mode, rows, seconds in [("hang", WEBHOOK_ROWS, HANGING_SECONDS), ("huge", OTHER_ROWS, OTHER_SECONDS),
                                    ("500", OTHER_ROWS, OTHER_SECONDS)]:
            print(f"attack: the outbox against a receiver: {mode}", file=sys.stderr, flush=True)
            results["outbox"].append(outbox(db, peer, mode, rows, seconds))
    finally:
        peer.close()
        db.close()
    c = results["checker"]
    print("| hostile site | outcome | HTTP status | image | recorded after (s) |")
    print("|" + "---|" * 5)
    for r in c["rows"]:
        print(f"| {r['case']} | {r['outcome']} | {r.get('http_status')} | {r.get('image')} | {r['after_s']:.1f} |")
    print(f"checker: RSS {c['rss_before_mib']:.1f} -> peak {c['rss_peak_mib']:.1f} MiB; good public "
          f"{100 * c['success']:.2f} % / p99 {c['p99_ms']:.1f} ms; operator {100 * c['operator_success']:.2f} % / "
          f"p99 {c['operator_p99_ms']:.1f} ms; goals {'met' if c['met'] else 'missed'}")
    print("| receiver | rows | rows by state at the end (most tries) | gauge readings off the table's last 2.5 s "
          "| all delivered after it came back (s) | RSS peak (MiB) | good public / operator: success, p99 (ms) "
          "| goals |")
    print("|" + "---|" * 8)
    for r in results["outbox"]:
        by_state = ", ".join(f"{s}: {v['rows']} ({v['most_tries']})" for s, v in r["states_at_end"].items())
        after = f"{r['delivered_after_s']:.1f}" if r["delivered_after_s"] is not None else "-"
        print(f"| {r['receiver']} | {r['rows']} | {by_state} | {r['gauge_misses']} of {r['gauge_readings']} | {after} "
              f"| {r['rss_peak_mib']:.1f} | {100 * r['success']:.2f} %, {r['p99_ms']:.1f} / "
              f"{100 * r['operator_success']:.2f} %, {r['operator_p99_ms']:.1f} | {'met' if r['met'] else 'missed'} |")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump(results, out, indent=1, default=str)
    return 0 if c["met"] and all(r["met"] for r in results["outbox"]) else 1


if __name__ == "__main__":
    sys.exit(main())
