"""Mixed traffic through the load balancer and its ledger: what each request
was answered, and what every database node holds at the end."""

import json
import random
import re
import subprocess
import threading
from collections import Counter

from support import ROOT
from support.answers import OK, SYSTEM_ERROR
from support.json_client import KeptConnection

REQUEST_TIMEOUT = 30  # an answer later than this counts as lost
PREFIX = "cl "  # names written by the load, told apart from seeded rows


class Request:
    __slots__ = ("started", "ended", "op", "verdict", "key", "value")

    def __init__(self, started, ended, op, verdict, key=None, value=None):
        self.started, self.ended, self.op, self.verdict = started, ended, op, verdict
        self.key, self.value = key, value


class Worker(threading.Thread):
    """One keep-alive connection to the load balancer running the mix until
    the deadline. Verdicts: "ok"; "failed" (the server answered the database
    failure); "lost" (no answer, or the load balancer's own 5xx); "bad"
    (any other answer, always an error)."""

    MIX = [("friend_list", 30), ("tag_list", 10), ("application", 30), ("approval", 20), ("tag_add", 10)]

    def __init__(self, index, port, token, clock, deadline, approval_ids, tag_budget):
        """`deadline` is a one-element list: its end, which may be pushed back."""
        super().__init__(daemon=True)
        self.index, self.port, self.clock, self.deadline = index, port, clock, deadline
        self.admin = {"Authorization": "Bearer " + token}
        self.approval_ids = approval_ids  # this worker's alone: its approvals of a link are in order
        self.tag_budget = tag_budget
        self.rng = random.Random(index)
        self.conn = KeptConnection(port, REQUEST_TIMEOUT)
        self.serial = 0
        self.log = []

    def send(self, method, path, body=None, headers=None):
        return self.conn.send(method, path, body, headers)

    @staticmethod
    def judge(status, body, success):
        if status is None or status in (502, 503, 504):
            return "lost"
        if status != 200:
            return "bad"
        try:
            answer = json.loads(body)
        except ValueError:
            return "bad"
        if success(answer):
            return "ok"
        return "failed" if answer == SYSTEM_ERROR else "bad"

    def one(self, op):
        self.serial += 1
        key = f"{PREFIX}{self.index}-{self.serial}"
        listed = lambda j: j.get("header") == OK["header"]
        if op == "friend_list":
            return self.judge(*self.send("POST", "/api/friendship/list/", {}), listed), None, None
        if op == "tag_list":
            return self.judge(*self.send("POST", "/api/tag/list", {}), listed), None, None
        if op == "application":
            body = {"siteName": key, "siteLink": "https://cluster.example", "imgLink": "", "intro": "cluster"}
            return self.judge(*self.send("POST", "/api/friendship/application/", body), OK.__eq__), key, None
        if op == "tag_add":
            return self.judge(*self.send("POST", "/api/tag/add", {"name": key}, self.admin), OK.__eq__), key, None
        if op == "approval":
            fid, result = self.rng.choice(self.approval_ids), self.rng.choice((1, 2, 3))
            body = {"id": fid, "result": result}
            return self.judge(*self.send("POST", "/api/friendship/approval/", body, self.admin), OK.__eq__), fid, result
        raise ValueError(op)

    def run(self):
        ops, weights = zip(*self.MIX)
        while self.clock.now() < self.deadline[0]:
            op = self.rng.choices(ops, weights)[0]
            if op == "tag_add" and not self.tag_budget.take(self.clock.now()):
                op = "application"
            if op == "approval" and not self.approval_ids:
                op = "friend_list"
            started = self.clock.now()
            verdict, key, value = self.one(op)
            self.log.append(Request(started, self.clock.now(), op, verdict, key, value))
        self.conn.close()


class TagBudget:
    """Every tag list answer carries all tags, so tag adds are spread evenly
    up to a cap instead of growing the table without bound."""

    def __init__(self, cap, seconds):
        self.cap, self.seconds, self.taken = cap, seconds, 0
        self.lock = threading.Lock()

    def take(self, now):
        with self.lock:
            if self.taken >= self.cap * min(1.0, now / self.seconds):
                return False
            self.taken += 1
            return True


class Window:
    """A stretch of time in which failures are expected: from just before a
    kill until a grace period after the victim is back (for a database node:
    synced with the cluster again)."""

    def __init__(self, name, opened, closed):
        self.name, self.opened, self.closed = name, opened, closed

    def covers(self, r):
        return r.ended >= self.opened and r.started <= self.closed


def longest_gap(requests, until):
    """The longest time without any request answered with success, and where."""
    ends = sorted(r.ended for r in requests if r.verdict == "ok")
    best, at, last = 0.0, 0.0, 0.0
    for t in ends + [until]:
        if t - last > best:
            best, at = t - last, last
        last = max(last, t)
    return best, at


def ledger(requests, nodes_read, kills):
    """Checks the books against what every node holds.

    Applications and tag adds answered with success must be on every node;
    answered with failure, on none. An answer lost, and a failure answered
    for a write in flight while a victim was being killed (`kills`: from the
    signal until the process was gone; its COMMIT may have reached the
    cluster before the node died), is "unknown" and either way is right. Approvals: each link's final status is the value
    of its last approval answered with success, or of a later unknown one.
    """
    def in_flight_at_kill(r):
        return any(r.started <= gone and r.ended >= signalled for signalled, gone in kills)

    def book_of(r):
        if r.verdict == "ok":
            return "ok"
        if r.verdict == "lost" or (r.verdict == "failed" and in_flight_at_kill(r)):
            return "unknown"
        return "failed" if r.verdict == "failed" else "bad"

    books = {"application": {}, "tag_add": {}}
    approvals = {}
    for r in requests:
        if r.op in books:
            books[r.op][r.key] = book_of(r)
        elif r.op == "approval":
            approvals.setdefault(r.key, []).append((book_of(r), r.value))

    summary = {"counts": {op: Counter(b.values()) for op, b in books.items()}, "nodes": {}, "problems": []}
    summary["counts"]["approval"] = Counter(v for history in approvals.values() for v, _ in history)
    contents = {}
    for node, (sites, tags, statuses) in nodes_read.items():
        contents[node] = (sites, tags)
        for op, stored in (("application", sites), ("tag_add", tags)):
            book = books[op]
            missing = sorted(k for k, v in book.items() if v == "ok" and k not in stored)
            wrongly = sorted(k for k, v in book.items() if v == "failed" and k in stored)
            unasked = sorted(k for k in stored if book.get(k) not in ("ok", "unknown", "failed"))
            for what, keys in (("answered ok, missing", missing), ("answered failed, present", wrongly),
                               ("present, never answered", unasked)):
                if keys:
                    summary["problems"].append(f"{node} {op}: {len(keys)} {what}: {keys[:5]}")
        wrong_status = []
        for fid, history in approvals.items():
            allowed = set()
            for verdict, value in history:
                if verdict == "ok":
                    allowed = {value}
                elif verdict == "unknown":
                    allowed.add(value)
            if allowed and statuses.get(fid) not in allowed:
                wrong_status.append((fid, statuses.get(fid), sorted(allowed)))
        if wrong_status:
            summary["problems"].append(f"{node} approvals: {len(wrong_status)} with a wrong status: {wrong_status[:5]}")
        summary["nodes"][node] = {"applications": len(sites), "tags": len(tags)}
    first = next(iter(contents.values()), None)
    for node, content in contents.items():
        if content != first:
            summary["problems"].append(f"{node} holds other rows than {next(iter(contents))}")
    summary["exact"] = not summary["problems"]
    return summary


def read_node(conn):
    """What one node holds of the load's writes, read causally (the node
    first applies everything the cluster committed before the read)."""
    with conn.cursor() as cur:
        cur.execute("SET SESSION wsrep_sync_wait = 1")
        cur.execute("SELECT siteName FROM friendship WHERE siteName LIKE %s", (PREFIX + "%",))
        sites = {row[0] for row in cur.fetchall()}
        cur.execute("SELECT name FROM tags WHERE name LIKE %s", (PREFIX + "%",))
        tags = {row[0] for row in cur.fetchall()}
        cur.execute("SELECT id, status FROM friendship WHERE siteName LIKE 'seed %%'")
        statuses = dict(cur.fetchall())
    return sites, tags, statuses


def wrk_rate(port, script, path, seconds, connections, token, cpus):
    """Requests per second through the load balancer, with bench/lua's scripts;
    also the count of answers that were not a success."""
    lua = ROOT / "bench" / "lua"
    command = ["wrk", "-t2", f"-c{connections}", f"-d{seconds}s", "-s", str(lua / script),
               f"http://127.0.0.1:{port}{path}"]
    if cpus:
        command = ["taskset", "-c", cpus, *command]
    out = subprocess.run(command, capture_output=True, text=True, timeout=seconds + 30,
                         env={"PATH": "/usr/bin:/bin:/usr/sbin:/sbin", "BENCH_LUA": str(lua),
                              "BENCH_ADMIN_TOKEN": token}).stdout
    m = re.search(r"BENCH requests=(\d+) duration_us=(\d+) p50_us=(\d+) p99_us=(\d+) socket_errors=(\d+) "
                  r"non2xx=(\d+) bad_body=(\d+)", out)
    if not m:
        raise RuntimeError("wrk gave no figures: " + out[-500:])
    requests, duration, p50, p99, socket_errors, non2xx, bad = map(int, m.groups())
    return {"rate": requests / (duration / 1e6), "p50_ms": p50 / 1000, "p99_ms": p99 / 1000,
            "errors": socket_errors + non2xx + bad}
