"""Mixed traffic against a running server, with the database killed and
restarted half-way, then idle connections and a slow client.

Run by tests/soak/run, which starts the database and the server and passes
their coordinates in the environment. Prints figures as it goes and a JSON
summary at the end; exits 1 when a check fails.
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
import sys
import threading
import time
from collections import Counter
from pathlib import Path

from support.answers import OK, SYSTEM_ERROR
from support.clock import Clock, report_while_running, wait_for
from support.json_client import KeptConnection
from support.mariadb import connect, mariadb_sh
from support.procfs import alive, figures
from support.raw_http import read_until

ENV = os.environ
PORT = int(ENV["SOAK_SERVER_PORT"])
SERVER_PID = int(ENV["SOAK_SERVER_PID"])
DB_DIR = ENV["SOAK_DB_DIR"]
DB_PORT = int(ENV["SOAK_DB_PORT"])
DB_USER = ENV["SOAK_DB_USER"]
DB_PASSWORD = ENV["SOAK_DB_PASSWORD"]
DB_NAME = ENV["SOAK_DB_NAME"]
ADMIN = {"Authorization": "Bearer " + ENV["SOAK_ADMIN_TOKEN"]}

SECONDS = int(ENV.get("SOAK_SECONDS", "600"))
CONNECTIONS = int(ENV.get("SOAK_CONNECTIONS", "64"))
OUTAGE = float(ENV.get("SOAK_OUTAGE_SECONDS", "10"))
IDLE = int(ENV.get("SOAK_IDLE_CONNECTIONS", "10000"))
IDLE_PHASE = int(ENV.get("SOAK_IDLE_SECONDS", "60"))
# The server's header_timeout (its default): a head must arrive within it.
HEADER_TIMEOUT = int(ENV.get("SOAK_HEADER_TIMEOUT", "20"))
REQUEST_TIMEOUT = 30  # a request unanswered for this long counts as a hang
SHOWN = 200  # victims kept for approvals; the list never grows past them
# Tags cannot be deleted and every list answer carries all of them, so an
# unbounded tag table makes answers, and the memory that serves them, grow
# with the data. Tags are added only up to a cap, a third of it from the
# start and the rest around the outage; other tag adds become applications.
TAG_CAP = int(ENV.get("SOAK_TAG_CAP", "3000"))
EARLY_TAG_ADDS = itertools.count()
OUTAGE_TAG_ADDS = itertools.count()
WARM_UP = 90  # seconds before the memory figures count



def db_connect():
    return connect(DB_PORT, DB_USER, DB_PASSWORD, DB_NAME)


def seed_victims(count):
    """Rows for the approvals and deletes to work on; returns their ids."""
    conn = db_connect()
    with conn.cursor() as cur:
        cur.execute("DELETE FROM friendship")
        cur.execute("DELETE FROM tags")
        for start in range(0, count, 5000):
            rows = [(f"victim {i}", "https://victim.example", 2) for i in range(start, min(count, start + 5000))]
            cur.executemany("INSERT INTO friendship (siteName, siteLink, status) VALUES (%s, %s, %s)", rows)
        cur.execute("SELECT id FROM friendship ORDER BY id")
        ids = [r[0] for r in cur.fetchall()]
        cur.execute("UPDATE friendship SET status = 3 WHERE id > %s", (ids[SHOWN - 1],))
    conn.close()
    return ids


class Outage:
    """SIGKILL of mariadbd and its restart; the window in which failures are due."""

    def __init__(self):
        self.killed_at = None
        self.up_at = None

    def run(self, clock, at):
        time.sleep(max(0, at - clock.now()))
        pid = int(Path(DB_DIR, "mysqld.pid").read_text())
        os.kill(pid, signal.SIGKILL)
        self.killed_at = clock.now()
        wait_for(lambda: not alive(pid), 60, interval=0.05)
        log(f"mariadbd {pid} killed at {self.killed_at:.1f}s")
        time.sleep(OUTAGE)
        mariadb_sh("brindlet_mariadb_start", DB_DIR, DB_PORT)
        self.up_at = clock.now()
        log(f"mariadbd answering again at {self.up_at:.1f}s")

    def covers(self, started, ended):
        """True when a request that ran from `started` to `ended` overlapped the outage."""
        if self.killed_at is None or ended < self.killed_at:
            return False
        return self.up_at is None or started <= self.up_at


def log(text):
    print(text, flush=True)


class Worker(threading.Thread):
    """One keep-alive connection running a mix of requests until the deadline."""

    MIX = [("friend_list", 25), ("banner", 12), ("application", 20), ("tag_add", 5), ("tag_list", 1),
           ("approval", 15), ("delete", 12), ("probe", 5), ("refused", 5)]

    def __init__(self, index, clock, deadline, outage, victims, shown):
        super().__init__(daemon=True)
        self.index, self.clock, self.deadline, self.outage = index, clock, deadline, outage
        self.victims, self.shown = victims, shown
        self.rng = random.Random(index)
        self.conn = KeptConnection(PORT, REQUEST_TIMEOUT)
        self.counts = Counter()
        self.unexpected = []  # (time, op, what)
        self.added = {}  # tag name -> "ok" | "failed" | "unknown"
        self.applied = {}  # site name -> the same
        self.serial = 0

    def request(self, method, path, body=None, headers=None):
        return self.conn.send(method, path, body, headers)

    def op(self, name):
        """Runs one request; returns (what happened, its name for the ledgers or None)."""
        self.serial += 1
        key = f"soak {self.index}-{self.serial}"
        if name == "friend_list":
            status, body = self.request("POST", "/api/friendship/list/", {})
            return self.judge(status, body, lambda j: j.get("header") == OK["header"]), None
        if name == "banner":
            status, body = self.request("GET", "/")
            return ("ok" if status == 200 and b"Welcome Brindlet" in body else f"bad {status} {body[:80]}"), None
        if name == "probe":
            status, body = self.request("POST", "/api/admin/", {})
            return ("ok" if (status, body) == (200, b'{"msg":"admin"}') else f"bad {status} {body[:80]}"), None
        if name == "refused":
            status, body = self.request("POST", "/api/friendship/delete/", {"id": 1})
            return ("ok" if status == 403 else f"bad {status} {body[:80]}"), None
        if name == "application":
            status, body = self.request("POST", "/api/friendship/application/",
                                        {"siteName": key, "siteLink": "https://soak.example", "intro": "soak"})
            return self.judge(status, body, lambda j: j == OK), ("applied", key)
        if name == "tag_add":
            status, body = self.request("POST", "/api/tag/add", {"name": key}, ADMIN)
            return self.judge(status, body, lambda j: j == OK), ("added", key)
        if name == "tag_list":
            status, body = self.request("POST", "/api/tag/list", {})
            return self.judge(status, body, lambda j: j.get("header") == OK["header"]), None
        if name == "approval":
            fid = self.rng.choice(self.shown)
            status, body = self.request("POST", "/api/friendship/approval/", {"id": fid, "result": 2}, ADMIN)
            return self.judge(status, body, lambda j: j == OK), None
        if name == "delete":
            if not self.victims:
                return self.op("friend_list")
            fid = self.victims.pop()
            status, body = self.request("POST", "/api/friendship/delete/", {"id": fid}, ADMIN)
            verdict = self.judge(status, body, lambda j: j == OK)
            if verdict == "failed":
                self.victims.append(fid)  # still there; tried again later
            return verdict, None
        raise ValueError(name)

    @staticmethod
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

    def tag_add_allowed(self):
        now, kill = self.clock.now(), SECONDS / 2
        if kill - 20 <= now <= kill + OUTAGE + 20:
            return next(OUTAGE_TAG_ADDS) < TAG_CAP - TAG_CAP // 3
        return next(EARLY_TAG_ADDS) < TAG_CAP // 3

    def run(self):
        names, weights = zip(*self.MIX)
        while self.clock.now() < self.deadline:
            name = self.rng.choices(names, weights)[0]
            if name == "tag_add" and not self.tag_add_allowed():
                name = "application"
            started = self.clock.now()
            verdict, ledger = self.op(name)
            ended = self.clock.now()
            self.counts[(name, verdict if verdict in ("ok", "failed") else "unexpected")] += 1
            during = self.outage.covers(started, ended)
            if ledger is not None:
                book = getattr(self, ledger[0])
                book[ledger[1]] = verdict if verdict in ("ok", "failed") else "unknown"
            if verdict == "ok":
                continue
            if verdict == "failed" and during:
                continue
            self.unexpected.append((round(started, 2), round(ended, 2), name, verdict, during))


def sample(pid, clock, until, samples):
    while clock.now() < until:
        try:
            samples.append({"t": round(clock.now(), 1), **figures(pid)})
        except FileNotFoundError:
            samples.append({"t": round(clock.now(), 1), "gone": True})
            return
        time.sleep(5)


def mixed_load(results):
    victims = seed_victims(SHOWN + 150_000)
    shown, rest = victims[:SHOWN], victims[SHOWN:]
    log(f"seeded {len(victims)} rows; {CONNECTIONS} connections for {SECONDS}s")
    clock = Clock()
    outage = Outage()
    workers = [Worker(i, clock, SECONDS, outage, rest[i::CONNECTIONS], shown) for i in range(CONNECTIONS)]
    samples = []
    sampler = threading.Thread(target=sample, args=(SERVER_PID, clock, SECONDS + 1, samples), daemon=True)
    killer = threading.Thread(target=outage.run, args=(clock, SECONDS / 2), daemon=True)
    for t in [sampler, killer, *workers]:
        t.start()

    def progress(now):
        total = sum(sum(w.counts.values()) for w in workers)
        log(f"{now:6.0f}s {total} requests, {samples[-1] if samples else {}}")

    report_while_running(workers, clock, 30, progress)
    killer.join(timeout=120)
    sampler.join(timeout=10)
    elapsed = clock.now()

    counts = Counter()
    for w in workers:
        counts.update(w.counts)
    unexpected = [u for w in workers for u in w.unexpected]
    added = {k: v for w in workers for k, v in w.added.items()}
    applied = {k: v for w in workers for k, v in w.applied.items()}

    conn = db_connect()
    with conn.cursor() as cur:
        cur.execute("SELECT name FROM tags WHERE name LIKE 'soak %'")
        tags = {r[0] for r in cur.fetchall()}
        cur.execute("SELECT siteName FROM friendship WHERE siteName LIKE 'soak %'")
        sites = {r[0] for r in cur.fetchall()}
    conn.close()

    def ledger(book, stored):
        return {"ok": sum(v == "ok" for v in book.values()),
                "failed": sum(v == "failed" for v in book.values()),
                "unknown": sum(v == "unknown" for v in book.values()),
                "stored": len(stored),
                "ok_missing": sorted(k for k, v in book.items() if v == "ok" and k not in stored)[:20],
                "failed_stored": sorted(k for k, v in book.items() if v == "failed" and k in stored)[:20],
                "stored_unasked": sorted(k for k in stored if k not in book)[:20]}

    warm = [s for s in samples if s["t"] >= min(WARM_UP, SECONDS / 5) and "gone" not in s]
    total = sum(counts.values())
    results["mixed"] = {
        "seconds": round(elapsed, 1), "connections": CONNECTIONS, "requests": total,
        "per_second": round(total / elapsed), "by_op": {f"{k[0]} {k[1]}": v for k, v in sorted(counts.items())},
        "outage": {"killed_at": outage.killed_at, "up_at": outage.up_at},
        "failed_in_outage": sum(v for k, v in counts.items() if k[1] == "failed"),
        "unexpected": len(unexpected), "unexpected_first": unexpected[:20],
        "after_outage_failures": sum(1 for u in unexpected if outage.up_at and u[0] > outage.up_at),
        "tags": ledger(added, tags), "applications": ledger(applied, sites),
        "tag_cap": TAG_CAP, "process_after_warmup": warm[0] if warm else None,
        "process_after_outage": next((x for x in warm if outage.up_at and x["t"] >= outage.up_at + 60), None), "process_end": samples[-1] if samples else None,
        "process_max": {k: max(s[k] for s in warm) for k in ("rss_kib", "threads", "fds")} if warm else None,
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
    try:
        slow.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nX-Slow: ")
        while time.monotonic() - started < seconds:
            if select.select([slow], [], [], 0)[0]:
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
    before = figures(SERVER_PID)
    idle = []
    open_errors = Counter()
    for _ in range(IDLE):
        try:
            idle.append(kept_alive())
        except OSError as e:
            open_errors[e.__class__.__name__] += 1
    time.sleep(2)
    with_idle = figures(SERVER_PID)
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
    after = figures(SERVER_PID)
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
    checks = {
        "no unexpected answers, hangs or crashes": m["unexpected"] == 0,
        "the outage was seen": m["failed_in_outage"] > 0 and m["outage"]["up_at"] is not None,
        "every add answered ok is stored": not m["tags"]["ok_missing"],
        "no add answered failed is stored": not m["tags"]["failed_stored"],
        "every application answered ok is stored": not m["applications"]["ok_missing"],
        "no application answered failed is stored": not m["applications"]["failed_stored"],
        "server alive after the mixed load": m["process_end"] is not None and "gone" not in m["process_end"],
        "all idle connections opened": i["idle_open"] == IDLE,
        "others served beside idle and slow clients": i["failures"] == 0 and i["served"] > 0,
        "slow head within its time answered": i["slow_within_head_time"]["answer"].startswith("HTTP/1.1 200"),
        "slow head past its time refused with 408": i["slow_past_head_time"]["answer"].startswith("HTTP/1.1 408"),
    }
    return checks


def main():
    results = {}
    mixed_load(results)
    log(json.dumps(results["mixed"], indent=1, ensure_ascii=False))
    idle_and_slow(results)
    log(json.dumps(results["idle_and_slow"], indent=1, ensure_ascii=False))
    checks = verdicts(results)
    results["checks"] = checks
    out = ENV.get("SOAK_RESULTS")
    if out:
        Path(out).write_text(json.dumps(results, indent=1, ensure_ascii=False))
    for name, passed in checks.items():
        log(f"{'PASS' if passed else 'FAIL'} {name}")
    passed = sum(checks.values())
    log(f"soak: {passed} passed, {len(checks) - passed} failed")
    return 0 if all(checks.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
