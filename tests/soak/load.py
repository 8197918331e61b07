"""Mixed traffic on every route of both ports at a steady rate, with the
database killed and restarted, the server stopped with SIGTERM and started
again, and the link checker and the notification sender working against
local targets that go down and up; then idle connections and a slow client.

Run by tests/soak/run, which starts the database, writes the server's
settings and a script that starts it, and passes their coordinates in the
environment; this driver starts the server (and again after the stop).
Prints figures as it goes and a JSON summary at the end; exits 1 when a
check fails.
"""

import http.client
import itertools
import json
import os
import random
import resource
import select
import signal
import socket
import subprocess
import sys
import threading
import time
from collections import Counter
from pathlib import Path

from flapping import LinkedSite, WebhookLedger
from support.answers import OK, SYSTEM_ERROR
from support.clock import Clock, report_while_running, wait_for
from support.json_client import KeptConnection
from support.mariadb import connect, mariadb_sh
from support.procfs import alive, figures
from support.raw_http import read_until

ENV = os.environ
PORT = int(ENV["SOAK_SERVER_PORT"])
OPERATOR_PORT = int(ENV["SOAK_OPERATOR_PORT"])
SERVER_COMMAND = ENV["SOAK_SERVER_COMMAND"]  # starts the server in the foreground (exec)
SERVER_PID_FILE = ENV["SOAK_SERVER_PID_FILE"]
SETTINGS_FILE = ENV["SOAK_SETTINGS"]  # the [links] and [notify] sections are appended here
SERVER_ERR = ENV.get("SOAK_SERVER_ERR")
DB_DIR = ENV["SOAK_DB_DIR"]
DB_PORT = int(ENV["SOAK_DB_PORT"])
DB_USER = ENV["SOAK_DB_USER"]
DB_PASSWORD = ENV["SOAK_DB_PASSWORD"]
DB_NAME = ENV["SOAK_DB_NAME"]
ADMIN = {"Authorization": "Bearer " + ENV["SOAK_ADMIN_TOKEN"]}

SECONDS = int(ENV.get("SOAK_SECONDS", "600"))
CONNECTIONS = int(ENV.get("SOAK_CONNECTIONS", "64"))
RATE = float(ENV.get("SOAK_RATE", "400"))  # requests a second, all connections together
DB_KILL_AT = float(ENV.get("SOAK_DB_KILL_AT", str(SECONDS / 3)))
OUTAGE = float(ENV.get("SOAK_OUTAGE_SECONDS", "10"))
STOP_AT = float(ENV.get("SOAK_STOP_AT", str(2 * SECONDS / 3)))
FLAP_UP = float(ENV.get("SOAK_FLAP_UP_SECONDS", "30"))
FLAP_DOWN = float(ENV.get("SOAK_FLAP_DOWN_SECONDS", "10"))
DELIVERY_WAIT = float(ENV.get("SOAK_DELIVERY_WAIT", "300"))  # after the load, for the last events
IDLE = int(ENV.get("SOAK_IDLE_CONNECTIONS", "10000"))
IDLE_PHASE = int(ENV.get("SOAK_IDLE_SECONDS", "60"))
# The server's header_timeout (its default): a head must arrive within it.
HEADER_TIMEOUT = int(ENV.get("SOAK_HEADER_TIMEOUT", "20"))
REQUEST_TIMEOUT = 30  # a request unanswered for this long counts as a hang
SHOWN = 200  # victims kept for approvals and edits; the list never grows past them
VICTIMS = int(ENV.get("SOAK_VICTIMS", "40000"))  # hidden rows for the deletes
POOL_TAGS = 300  # tags seeded for the renames
DOOMED_TAGS = 3000  # tags seeded for the deletes
# Tags cannot be deleted by the public routes and every list answer carries
# all of them, so an unbounded tag table makes answers, and the memory that
# serves them, grow with the data. Tags are added only up to a cap, a third
# of it from the start and the rest around the outage; other tag adds become
# applications.
TAG_CAP = int(ENV.get("SOAK_TAG_CAP", "3000"))
EARLY_TAG_ADDS = itertools.count()
OUTAGE_TAG_ADDS = itertools.count()
WARM_UP = 60  # seconds after a start before its memory figures count
RSS_WINDOW = 300  # the last seconds of the run whose memory must not grow
RSS_GROWTH = 0.10
BLOG = "http://blog.soak.test/"


def log(text):
    print(text, flush=True)


def db_connect():
    return connect(DB_PORT, DB_USER, DB_PASSWORD, DB_NAME)


def seed(site):
    """Rows for the approvals, edits, deletes, renames and tag deletes to
    work on; returns (link ids, rename tag ids, doomed tag ids)."""
    conn = db_connect()
    with conn.cursor() as cur:
        for table in ("notifications", "link_checks", "friendship", "tags"):
            cur.execute(f"DELETE FROM {table}")
        count = SHOWN + VICTIMS
        for start in range(0, count, 5000):
            rows = [(f"victim {i}", site.url(f"/victim/{i}"), 2 if i < SHOWN else 3)
                    for i in range(start, min(count, start + 5000))]
            cur.executemany("INSERT INTO friendship (siteName, siteLink, status) VALUES (%s, %s, %s)", rows)
        cur.execute("SELECT id FROM friendship ORDER BY id")
        ids = [r[0] for r in cur.fetchall()]
        names = [(f"pool {i}",) for i in range(POOL_TAGS)] + [(f"doomed {i}",) for i in range(DOOMED_TAGS)]
        cur.executemany("INSERT INTO tags (name) VALUES (%s)", names)
        cur.execute("SELECT id, name FROM tags ORDER BY id")
        tags = cur.fetchall()
    conn.close()
    pool = [t for t, n in tags if n.startswith("pool ")]
    doomed = [t for t, n in tags if n.startswith("doomed ")]
    return ids, pool, doomed


class Window:
    """A span in which failures are due (the database down, the server
    stopped); opened and closed on the run's clock."""

    def __init__(self):
        self.opened_at = None
        self.closed_at = None

    def covers(self, started, ended):
        """True when a request that ran from `started` to `ended` overlapped the window."""
        if self.opened_at is None or ended < self.opened_at:
            return False
        return self.closed_at is None or started <= self.closed_at


class Server:
    """The server process, started by the run's command; stopped with SIGTERM and started again."""

    def __init__(self):
        self.process = None
        self.generation = 0
        self.starts = []  # clock time each start answered
        self.stops = []  # {"exit": status, "drain_seconds": ..., "line": the shutdown line}

    def start(self, clock):
        self.process = subprocess.Popen([SERVER_COMMAND], stdin=subprocess.DEVNULL)
        Path(SERVER_PID_FILE).write_text(str(self.process.pid))
        answered = wait_for(lambda: self.process.poll() is None and self.ready(), 120, interval=0.05)
        if not answered:
            raise RuntimeError("the server did not become ready")
        self.generation += 1
        self.starts.append(round(clock.now(), 2))
        log(f"server {self.process.pid} ready at {clock.now():.1f}s")

    @staticmethod
    def ready():
        try:
            conn = http.client.HTTPConnection("127.0.0.1", OPERATOR_PORT, timeout=2)
            conn.request("GET", "/readyz")
            ready = conn.getresponse().status == 200
            conn.close()
            return ready
        except (OSError, http.client.HTTPException):
            return False

    def pid(self):
        return self.process.pid if self.process is not None else None

    def stop(self, clock):
        lines_before = shutdown_lines()
        signalled = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=60)
        drain = time.monotonic() - signalled
        new_lines = shutdown_lines()[len(lines_before):]
        self.stops.append({"at": round(clock.now(), 2), "exit": status, "drain_seconds": round(drain, 2),
                           "line": new_lines[-1] if new_lines else None})
        log(f"server stopped: {self.stops[-1]}")

    def end(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def shutdown_lines():
    if not SERVER_ERR or not Path(SERVER_ERR).exists():
        return []
    return [line for line in Path(SERVER_ERR).read_text(errors="replace").splitlines() if "Shutting down" in line]


def kill_database(clock, window):
    time.sleep(max(0, DB_KILL_AT - clock.now()))
    pid = int(Path(DB_DIR, "mysqld.pid").read_text())
    os.kill(pid, signal.SIGKILL)
    window.opened_at = clock.now()
    wait_for(lambda: not alive(pid), 60, interval=0.05)
    log(f"mariadbd {pid} killed at {window.opened_at:.1f}s")
    time.sleep(OUTAGE)
    mariadb_sh("brindlet_mariadb_start", DB_DIR, DB_PORT)
    window.closed_at = clock.now()
    log(f"mariadbd answering again at {window.closed_at:.1f}s")


def restart_server(clock, server, window):
    time.sleep(max(0, STOP_AT - clock.now()))
    window.opened_at = clock.now()
    server.stop(clock)
    server.start(clock)
    window.closed_at = clock.now()


class TimedConnection(KeptConnection):
    """A kept-alive connection that notes when a request's last byte was handed to the kernel."""

    generation = 0  # the server start it was opened to

    def send(self, method, path, body=None, headers=None):
        self.sent_at = None
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout)
        data = None if body is None else json.dumps(body, ensure_ascii=False).encode()
        try:
            self.conn.request(method, path, body=data, headers=headers or {})
            self.sent_at = time.monotonic()
            r = self.conn.getresponse()
            return r.status, r.read()
        except (OSError, http.client.HTTPException) as e:
            self.close()
            return None, repr(e).encode()


class Shared:
    """What the workers share: the seeded rows and the run's windows."""

    def __init__(self, clock, server, links, pool, doomed, site):
        self.clock = clock
        self.server = server
        self.victims = links[SHOWN:]
        self.shown = links[:SHOWN]
        self.pool = pool
        self.doomed = doomed
        self.site = site
        self.lock = threading.Lock()
        self.outage = Window()
        self.stop = Window()

    def take(self, name):
        with self.lock:
            rows = getattr(self, name)
            return rows.pop() if rows else None


def expect_json(success):
    return lambda status, body: judge(status, body, success)


def judge(status, body, success):
    if status is None:
        return f"no answer {body[:80]}"
    if status != 200:
        return f"bad {status} {body[:80]}"
    try:
        answer = json.loads(body)
    except ValueError:
        return f"bad body {body[:80]}"
    if success(answer):
        return "ok"
    if answer == SYSTEM_ERROR:
        return "failed"
    return f"bad answer {body[:80]}"


def exact(want_status, want_body=None, prefix=None, holds=None):
    def check(status, body):
        if status is None:
            return f"no answer {body[:80]}"
        if status != want_status:
            return f"bad {status} {body[:80]}"
        if want_body is not None and body != want_body:
            return f"bad body {body[:80]}"
        if prefix is not None and not body.startswith(prefix):
            return f"bad body {body[:80]}"
        if holds is not None and holds not in body:
            return f"bad body {body[:80]}"
        return "ok"
    return check


def unless_unavailable(check):
    """503 is a failure due while the database is down or the server stops."""
    return lambda status, body: "failed" if status == 503 else check(status, body)


class Worker(threading.Thread):
    """Two keep-alive connections (public and operator port) running a mix of
    requests at a steady pace until the deadline."""

    # (operation, weight); the weights are shares of the requests.
    MIX = [("friend_list", 20), ("banner", 8), ("application", 12), ("tag_add", 4), ("tag_list", 1),
           ("approval", 10), ("delete", 8), ("probe", 4), ("refused", 4), ("unshow", 2), ("tag_delete_public", 2),
           ("healthz", 4), ("readyz", 3), ("metrics", 1), ("console", 1), ("console_css", 1), ("console_js", 1),
           ("openapi", 0.5), ("admin_list", 4), ("admin_update", 3), ("admin_health", 3), ("tag_rename", 2),
           ("tag_delete", 1.5), ("check_now", 1), ("export", 0.02)]

    def __init__(self, index, shared, deadline):
        super().__init__(daemon=True)
        self.index, self.shared, self.deadline = index, shared, deadline
        self.clock = shared.clock
        self.rng = random.Random(index)
        self.public = TimedConnection(PORT, REQUEST_TIMEOUT)
        self.operator = TimedConnection(OPERATOR_PORT, REQUEST_TIMEOUT)
        self.counts = Counter()
        self.unexpected = []  # (started, ended, op, what, window)
        self.drain_lost = []  # requests sent before the stop and never answered
        self.added = {}  # tag name -> "ok" | "failed" | "unknown"
        self.applied = {}  # site name -> the same
        self.deleted = {}  # link id -> the same
        self.serial = 0
        self.last_conn = None

    def on(self, conn, method, path, body=None, headers=None):
        self.last_conn = conn
        generation = self.shared.server.generation
        if conn.generation != generation:
            # Kept alive to a server that has stopped since: it closed the
            # connection, which a client learns only on its next request.
            conn.close()
            conn.generation = generation
        return conn.send(method, path, body, headers)

    def op(self, name):
        """Runs one request; returns (what happened, (ledger, key) or None)."""
        self.serial += 1
        key = f"soak {self.index}-{self.serial}"
        pub, opr, shared = self.public, self.operator, self.shared
        simple = {
            "friend_list": (pub, "POST", "/api/friendship/list/", {}, None,
                            expect_json(lambda j: j.get("header") == OK["header"])),
            "banner": (pub, "GET", "/", None, None, exact(200, holds=b"Welcome Brindlet")),
            "probe": (pub, "POST", "/api/admin/", {}, None, exact(200, b'{"msg":"admin"}')),
            "refused": (pub, "POST", "/api/friendship/delete/", {"id": 1}, None, exact(403)),
            "unshow": (pub, "POST", "/api/friendship/unshow/", {}, ADMIN, exact(200)),
            "tag_delete_public": (pub, "POST", "/api/tag/delete", {}, ADMIN, exact(200)),
            "tag_list": (pub, "POST", "/api/tag/list", {}, None, expect_json(lambda j: j.get("header") == OK["header"])),
            "healthz": (opr, "GET", "/healthz", None, None, unless_unavailable(exact(200))),
            "readyz": (opr, "GET", "/readyz", None, None, unless_unavailable(exact(200, b'{"status":"ready"}'))),
            "metrics": (opr, "GET", "/metrics", None, None, exact(200, prefix=b"#")),
            "console": (opr, "GET", "/", None, None, exact(200, prefix=b"<!")),
            "console_css": (opr, "GET", "/console.css", None, None, exact(200)),
            "console_js": (opr, "GET", "/console.js", None, None, exact(200)),
            "openapi": (opr, "GET", "/openapi.yaml", None, None, exact(200, prefix=b"openapi")),
            "admin_list": (opr, "POST", "/api/admin/friendship/list/", {"status": 0, "page": 1, "size": 20}, ADMIN,
                           expect_json(lambda j: j.get("header") == OK["header"])),
            "admin_health": (opr, "POST", "/api/admin/friendship/health/", {"page": 1, "size": 20}, ADMIN,
                             expect_json(lambda j: j.get("header") == OK["header"])),
            "export": (opr, "POST", "/api/admin/export/", {}, ADMIN, exact(200, prefix=b"{")),
        }
        if name in simple:
            conn, method, path, body, headers, check = simple[name]
            return check(*self.on(conn, method, path, body, headers)), None
        if name == "application":
            body = {"siteName": key, "siteLink": shared.site.url(f"/{key.replace(' ', '-')}"), "intro": "soak"}
            return judge(*self.on(pub, "POST", "/api/friendship/application/", body), lambda j: j == OK), \
                ("applied", key)
        if name == "tag_add":
            return judge(*self.on(pub, "POST", "/api/tag/add", {"name": key}, ADMIN), lambda j: j == OK), ("added", key)
        if name == "approval":
            body = {"id": self.rng.choice(shared.shown), "result": 2}
            return judge(*self.on(pub, "POST", "/api/friendship/approval/", body, ADMIN), lambda j: j == OK), None
        if name == "admin_update":
            fid = self.rng.choice(shared.shown)
            body = {"id": fid, "siteName": f"victim {fid}", "siteLink": shared.site.url(f"/victim/{fid}"),
                    "imgLink": "", "intro": key}
            return judge(*self.on(opr, "POST", "/api/admin/friendship/update/", body, ADMIN),
                         lambda j: j.get("header") == OK["header"]), None
        if name == "check_now":
            body = {"id": self.rng.choice(shared.shown)}
            # 409 in the header: the link is being checked right now.
            return judge(*self.on(opr, "POST", "/api/admin/friendship/check/", body, ADMIN),
                         lambda j: j.get("header") == OK["header"] or j.get("code") == 409), None
        if name == "tag_rename":
            body = {"id": self.rng.choice(shared.pool), "name": f"pool {key}"}
            return judge(*self.on(opr, "POST", "/api/admin/tag/rename/", body, ADMIN),
                         lambda j: j.get("header") == OK["header"]), None
        if name == "tag_delete":
            tid = shared.take("doomed")
            if tid is None:
                return self.op("tag_list")
            verdict = judge(*self.on(opr, "POST", "/api/admin/tag/delete/", {"id": tid}, ADMIN),
                            lambda j: j.get("header") == OK["header"])
            return verdict, None
        if name == "delete":
            fid = shared.take("victims")
            if fid is None:
                return self.op("friend_list")
            verdict = judge(*self.on(pub, "POST", "/api/friendship/delete/", {"id": fid}, ADMIN), lambda j: j == OK)
            return verdict, ("deleted", fid)
        raise ValueError(name)

    def tag_add_allowed(self):
        now = self.clock.now()
        if DB_KILL_AT - 20 <= now <= DB_KILL_AT + OUTAGE + 20:
            return next(OUTAGE_TAG_ADDS) < TAG_CAP - TAG_CAP // 3
        return next(EARLY_TAG_ADDS) < TAG_CAP // 3

    def run(self):
        names, weights = zip(*self.MIX)
        interval = CONNECTIONS / RATE
        next_at = self.clock.now() + self.rng.random() * interval
        while self.clock.now() < self.deadline:
            pause = next_at - self.clock.now()
            if pause > 0:
                time.sleep(pause)
            next_at = max(next_at + interval, self.clock.now() - 1)  # no burst to catch up more than 1 s
            name = self.rng.choices(names, weights)[0]
            if name == "tag_add" and not self.tag_add_allowed():
                name = "application"
            self.one(name)

    def one(self, name):
        started = self.clock.now()
        verdict, ledger = self.op(name)
        ended = self.clock.now()
        if ledger is not None:
            book = getattr(self, ledger[0])
            book[ledger[1]] = verdict if verdict in ("ok", "failed") else "unknown"
        if verdict == "ok":
            self.counts[(name, "ok")] += 1
            return
        stop = self.shared.stop
        sent_at = self.last_conn.sent_at
        sent = None if sent_at is None else sent_at - self.clock.start
        if (verdict.startswith("no answer") and stop.opened_at is not None and sent is not None
                and sent < stop.opened_at <= ended):
            self.drain_lost.append((round(sent, 3), round(ended, 3), name, verdict))
        if verdict == "failed" and self.shared.outage.covers(started, ended):
            self.counts[(name, "failed")] += 1
            return
        if stop.covers(started, ended):
            self.counts[(name, "in the stop: " + " ".join(verdict.split(" ")[:2]))] += 1
            return
        self.counts[(name, "unexpected")] += 1
        self.unexpected.append((round(started, 2), round(ended, 2), name, verdict))


def sample(server, clock, until, samples):
    while clock.now() < until:
        pid = server.pid()
        try:
            samples.append({"t": round(clock.now(), 1), "generation": server.generation, **figures(pid)})
        except (FileNotFoundError, ProcessLookupError, TypeError):
            samples.append({"t": round(clock.now(), 1), "generation": server.generation, "gone": True})
        time.sleep(5)


def rss_window(samples, starts):
    """The memory of each process over the last RSS_WINDOW seconds, each from
    WARM_UP seconds after its start. Growth compares the least RSS of the
    part's last minute with that of its first: an export of every link
    holds megabytes for a moment, and a sample that falls on one is a peak,
    not growth."""
    begin = SECONDS - RSS_WINDOW
    parts = {}
    for s in samples:
        if "gone" in s or s["t"] < begin or s["generation"] == 0:
            continue
        if s["t"] < starts[s["generation"] - 1] + WARM_UP:
            continue
        parts.setdefault(s["generation"], []).append(s)
    out = {}
    for generation, rows in parts.items():
        rss = [r["rss_kib"] for r in rows]
        first = [r["rss_kib"] for r in rows if r["t"] < rows[0]["t"] + 60]
        last = [r["rss_kib"] for r in rows if r["t"] > rows[-1]["t"] - 60]
        out[generation] = {"from": rows[0]["t"], "to": rows[-1]["t"], "samples": len(rows),
                           "least_first_minute_kib": min(first), "least_last_minute_kib": min(last),
                           "median_kib": sorted(rss)[len(rss) // 2], "min_kib": min(rss), "max_kib": max(rss),
                           "growth": round(min(last) / min(first) - 1, 4)}
    return out


def stored_rows():
    conn = db_connect()
    with conn.cursor() as cur:
        cur.execute("SELECT name FROM tags WHERE name LIKE 'soak %'")
        tags = {r[0] for r in cur.fetchall()}
        cur.execute("SELECT siteName FROM friendship WHERE siteName LIKE 'soak %'")
        sites = {r[0] for r in cur.fetchall()}
        cur.execute("SELECT id FROM friendship WHERE siteName LIKE 'victim %'")
        links = {r[0] for r in cur.fetchall()}
        cur.execute("SELECT outcome, COUNT(*) FROM link_checks WHERE checked_at IS NOT NULL GROUP BY outcome")
        outcomes = {str(k): v for k, v in cur.fetchall()}
        cur.execute("SELECT state, COUNT(*) FROM notifications GROUP BY state")
        states = {str(k): v for k, v in cur.fetchall()}
    conn.close()
    return tags, sites, links, outcomes, states


def ledger(book, stored):
    return {"ok": sum(v == "ok" for v in book.values()),
            "failed": sum(v == "failed" for v in book.values()),
            "unknown": sum(v == "unknown" for v in book.values()),
            "stored": len(stored),
            "ok_missing": sorted(k for k, v in book.items() if v == "ok" and k not in stored)[:20],
            "failed_stored": sorted(k for k, v in book.items() if v == "failed" and k in stored)[:20],
            "stored_unasked": sorted(k for k in stored if k not in book)[:20]}


def undelivered(webhook, sites):
    return sorted(s for s in sites if webhook.events[("application.received", s)] == 0)


def mixed_load(results, server):
    clock = Clock()
    site = LinkedSite(BLOG, clock)
    webhook = WebhookLedger()
    with open(SETTINGS_FILE, "a") as f:
        f.write(f"[links]\nsite_url={BLOG}\nlinks_allow_private=1\ncheck_hours=1\ncheck_period=5\n"
                f"check_concurrency=2\n[notify]\nwebhook_url={webhook.url}\nnotify_retry_seconds=1\n")
    site.target.up()
    webhook.target.up()
    links, pool, doomed = seed(site)
    shared = Shared(clock, server, links, pool, doomed, site)
    server.start(clock)
    log(f"seeded {len(links)} links, {len(pool) + len(doomed)} tags; {CONNECTIONS} connections at {RATE:g} "
        f"requests/s for {SECONDS}s; database killed at {DB_KILL_AT:g}s, server stopped at {STOP_AT:g}s")
    workers = [Worker(i, shared, SECONDS) for i in range(CONNECTIONS)]
    samples = []
    threads = [threading.Thread(target=sample, args=(server, clock, SECONDS + 1, samples), daemon=True),
               threading.Thread(target=kill_database, args=(clock, shared.outage), daemon=True),
               threading.Thread(target=restart_server, args=(clock, server, shared.stop), daemon=True),
               threading.Thread(target=site.target.flap, args=(SECONDS, clock, FLAP_UP, FLAP_DOWN), daemon=True),
               threading.Thread(target=webhook.target.flap, args=(SECONDS, clock, FLAP_UP, FLAP_DOWN, FLAP_UP / 2),
                                daemon=True)]
    for t in [*threads, *workers]:
        t.start()

    def progress(now):
        total = sum(sum(w.counts.values()) for w in workers)
        log(f"{now:6.0f}s {total} requests, {webhook.posts} webhook posts, {samples[-1] if samples else {}}")

    report_while_running(workers, clock, 30, progress)
    for t in threads:
        t.join(timeout=120)
    elapsed = clock.now()

    counts = Counter()
    for w in workers:
        counts.update(w.counts)
    unexpected = [u for w in workers for u in w.unexpected]
    drain_lost = [u for w in workers for u in w.drain_lost]
    added = {k: v for w in workers for k, v in w.added.items()}
    applied = {k: v for w in workers for k, v in w.applied.items()}
    deleted = {k: v for w in workers for k, v in w.deleted.items()}

    tags, sites, remaining, _, _ = stored_rows()
    waited = time.monotonic()
    wait_for(lambda: not undelivered(webhook, sites), DELIVERY_WAIT, interval=1)
    waited = time.monotonic() - waited
    _, _, _, outcomes, states = stored_rows()
    missing_events = undelivered(webhook, sites)
    gone = {k for k in deleted if k not in remaining}

    total = sum(counts.values())
    by_generation = Counter(s["generation"] for s in samples if "gone" not in s)
    results["mixed"] = {
        "seconds": round(elapsed, 1), "connections": CONNECTIONS, "rate_asked": RATE, "requests": total,
        "per_second": round(total / elapsed), "by_op": {f"{k[0]} {k[1]}": v for k, v in sorted(counts.items())},
        "outage": {"killed_at": shared.outage.opened_at, "up_at": shared.outage.closed_at},
        "stop": {"signalled_at": shared.stop.opened_at, "ready_at": shared.stop.closed_at, "stops": server.stops},
        "starts": server.starts,
        "failed_in_windows": sum(v for k, v in counts.items() if k[1] not in ("ok", "unexpected")),
        "unexpected": len(unexpected), "unexpected_first": unexpected[:20],
        "unexpected_kinds": {f"{k[0]}: {k[1]}": v for k, v in Counter((u[2], u[3][:60]) for u in unexpected).items()},
        "drain_lost": len(drain_lost), "drain_lost_first": drain_lost[:20],
        "tags": ledger(added, tags), "applications": ledger(applied, sites),
        "deletes": {"ok": sum(v == "ok" for v in deleted.values()),
                    "ok_still_there": sorted(k for k, v in deleted.items() if v == "ok" and k not in gone)[:20],
                    "failed_gone": sorted(k for k, v in deleted.items() if v == "failed" and k in gone)[:20]},
        "tag_cap": TAG_CAP,
        "checker": {"outcomes": outcomes, "site_downs": site.target.downs,
                    "site_hits_by_10s": dict(sorted(site.hits.items()))},
        "sender": {"webhook_downs": webhook.target.downs, "posts": webhook.posts,
                   "distinct_events": len(webhook.events), "notification_states": states,
                   "stored_applications": len(sites), "undelivered": len(missing_events),
                   "undelivered_first": missing_events[:20], "waited_after_load_s": round(waited, 1),
                   "delivered_more_than_once": sum(1 for v in webhook.events.values() if v > 1)},
        "samples_by_generation": dict(by_generation),
        "rss_last_window": rss_window(samples, server.starts),
        "process_end": samples[-1] if samples else None,
        "samples": samples,
    }


def served_while(clock, until, failures, latencies):
    """Plain requests on fresh connections until `until`."""
    while clock.now() < until:
        started = time.monotonic()
        try:
            conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=REQUEST_TIMEOUT)
            conn.request("POST", "/api/friendship/list/", body=b"{}")
            r = conn.getresponse()
            body = r.read()
            conn.close()
            if r.status != 200 or json.loads(body).get("header") != OK["header"]:
                failures.append(f"{r.status} {body[:80]}")
        except (OSError, http.client.HTTPException, ValueError) as e:
            failures.append(repr(e))
        latencies.append(time.monotonic() - started)


def kept_alive():
    """A connection answered once, now waiting for its next request (under
    the server's idle_timeout, 75 s by default, not its header_timeout)."""
    c = socket.create_connection(("127.0.0.1", PORT), timeout=10)
    c.sendall(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n")
    read_until(c, b"Welcome")
    return c


def slow_head(seconds, out):
    """Sends a head one byte a second for `seconds` (or until the server ends
    it), then its end; puts the answer's status line in out."""
    slow = socket.create_connection(("127.0.0.1", PORT), timeout=10)
    started, sent = time.monotonic(), 0
    answered = select.poll()
    answered.register(slow, select.POLLIN)
    try:
        slow.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nX-Slow: ")
        while time.monotonic() - started < seconds:
            if answered.poll(0):  # poll, not select: the idle connections take descriptors past 1024
                break  # the server answered (and closed) before the head's end
            slow.send(b"a")
            sent += 1
            time.sleep(1)
        else:
            slow.sendall(b"\r\n\r\n")
    except OSError:
        pass  # the server closed it: its answer is read below
    try:
        answer = slow.recv(4096)
    except OSError as e:
        answer = repr(e).encode()
    slow.close()
    out.update(bytes_sent=sent, answer=answer.split(b"\r\n", 1)[0].decode(errors="replace"))


def idle_and_slow(results):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    before = figures(SERVER.pid())
    idle = []
    open_errors = Counter()
    for _ in range(IDLE):
        try:
            idle.append(kept_alive())
        except OSError as e:
            open_errors[e.__class__.__name__] += 1
    time.sleep(2)
    with_idle = figures(SERVER.pid())
    log(f"{len(idle)} idle connections open: {with_idle}")

    clock = Clock()
    failures, latencies = [], []
    clients = [threading.Thread(target=served_while, args=(clock, IDLE_PHASE, failures, latencies), daemon=True)
               for _ in range(8)]
    # One slow head within the head's time, one that goes on past it.
    within, past = {}, {}
    clients += [threading.Thread(target=slow_head, args=(HEADER_TIMEOUT - 5, within), daemon=True),
                threading.Thread(target=slow_head, args=(IDLE_PHASE, past), daemon=True)]
    for t in clients:
        t.start()
    for t in clients:
        t.join()
    for s in idle:
        s.close()
    time.sleep(3)
    after = figures(SERVER.pid())
    latencies.sort()
    results["idle_and_slow"] = {
        "idle_open": len(idle), "idle_open_errors": dict(open_errors),
        "slow_within_head_time": within, "slow_past_head_time": past,
        "served": len(latencies), "failures": len(failures), "failures_first": failures[:10],
        "latency_p50_ms": round(1000 * latencies[len(latencies) // 2], 2) if latencies else None,
        "latency_max_ms": round(1000 * latencies[-1], 2) if latencies else None,
        "process_before": before, "process_with_idle": with_idle, "process_after_close": after,
    }


def verdicts(results):
    m, i = results["mixed"], results["idle_and_slow"]
    last = m["rss_last_window"]
    checks = {
        "no failure outside the two windows, no hang or crash": m["unexpected"] == 0,
        "the database outage was seen": m["outage"]["up_at"] is not None
        and any(k.endswith(" failed") for k in m["by_op"]),
        "the server stopped cleanly and started again": len(m["stop"]["stops"]) == 1
        and m["stop"]["stops"][0]["exit"] == 0 and len(m["starts"]) == 2,
        "the drain lost no request": m["drain_lost"] == 0,
        "every add answered ok is stored": not m["tags"]["ok_missing"],
        "no add answered failed is stored": not m["tags"]["failed_stored"],
        "every application answered ok is stored": not m["applications"]["ok_missing"],
        "no application answered failed is stored": not m["applications"]["failed_stored"],
        "every delete answered ok is done": not m["deletes"]["ok_still_there"],
        "no delete answered failed is done": not m["deletes"]["failed_gone"],
        "every stored application's event delivered": m["sender"]["undelivered"] == 0,
        "the checker checked against the flapping site": m["checker"]["site_downs"] > 0
        and sum(m["checker"]["outcomes"].values()) > 0,
        f"RSS over the last {RSS_WINDOW} s within {RSS_GROWTH:.0%}": bool(last)
        and all(p["growth"] <= RSS_GROWTH for p in last.values()),
        "server alive after the mixed load": m["process_end"] is not None and "gone" not in m["process_end"],
        "all idle connections opened": i["idle_open"] == IDLE,
        "others served beside idle and slow clients": i["failures"] == 0 and i["served"] > 0,
        "slow head within its time answered": i["slow_within_head_time"].get("answer", "").startswith("HTTP/1.1 200"),
        "slow head past its time refused with 408": i["slow_past_head_time"].get("answer", "").startswith("HTTP/1.1 408"),
    }
    return checks


SERVER = Server()


def main():
    results = {}
    try:
        mixed_load(results, SERVER)
        samples = results["mixed"].pop("samples")
        log(json.dumps(results["mixed"], indent=1, ensure_ascii=False))
        results["mixed"]["samples"] = samples
        idle_and_slow(results)
        log(json.dumps(results["idle_and_slow"], indent=1, ensure_ascii=False))
    finally:
        alive_at_end = SERVER.process is not None and SERVER.process.poll() is None
        SERVER.end()
    out = ENV.get("SOAK_RESULTS")
    if out:
        Path(out).write_text(json.dumps(results, indent=1, ensure_ascii=False))
    checks = verdicts(results)
    checks["server alive at the end"] = alive_at_end
    results["checks"] = checks
    if out:
        Path(out).write_text(json.dumps(results, indent=1, ensure_ascii=False))
    for name, passed in checks.items():
        log(f"{'PASS' if passed else 'FAIL'} {name}")
    passed = sum(checks.values())
    log(f"soak: {passed} passed, {len(checks) - passed} failed")
    return 0 if all(checks.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
