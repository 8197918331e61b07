"""The cluster run: three Galera nodes, three servers and HAProxy on loopback
ports; the throughput with one, two and three servers; then a mixed load
through HAProxy while one database node and, later, one server are killed
with SIGKILL and restarted. Started by tests/cluster/run (see there for the
variables). Exits 1 when the ledger is not exact or a failure falls outside
the windows around the kills; stops everything it started, also on failure."""

import os
import secrets
import shutil
import signal
import sys
import threading
import time
import traceback
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import load  # noqa: E402
from processes import HAProxy, Node, Server  # noqa: E402
from support import ROOT  # noqa: E402
from support.clock import Clock, report_while_running, wait_for  # noqa: E402
from support.mariadb import mariadb_sh  # noqa: E402
from support.ports import free_ports  # noqa: E402

ENV = os.environ
BINARY = Path(ENV.get("CLUSTER_BINARY", ROOT / "build-cluster" / "brindlet"))
WORK = ROOT / ".local" / "cluster"
SECONDS = int(ENV.get("CLUSTER_SECONDS", "120"))
WORKERS = int(ENV.get("CLUSTER_WORKERS", "32"))
RATE_SECONDS = int(ENV.get("CLUSTER_RATE_SECONDS", "5"))
RATE_CONNECTIONS = int(ENV.get("CLUSTER_RATE_CONNECTIONS", "64"))
HEALTH = ENV.get("CLUSTER_HEALTH", "auto")  # auto, healthz or standin
MAX_CONNECTIONS = int(ENV.get("CLUSTER_MAX_CONNECTIONS", "500"))
# Each server's pool bound. After a node is lost every server may have all of
# its connections on one node, so the three bounds together must stay below
# that node's max_connections, with room for the run's own checks.
MAX_OPEN = int(ENV.get("CLUSTER_MAX_OPEN", "100"))
CHECK_CONNECTIONS = 20
DB_OUTAGE = float(ENV.get("CLUSTER_DB_OUTAGE", "10"))
SERVER_OUTAGE = float(ENV.get("CLUSTER_SERVER_OUTAGE", "5"))
GRACE = float(ENV.get("CLUSTER_GRACE", "5"))  # after a victim is back, failures still count as its
TAG_CAP = int(ENV.get("CLUSTER_TAG_CAP", "2000"))
APPROVAL_LINKS = 64
DB = {"database": "brindlet", "user": "brindlet", "password": secrets.token_hex(16)}


def log(text):
    print(f"[cluster] {text}", flush=True)


def placement():
    """Cores for each process on a machine with room (15 cores or more), so
    that one server is bounded by its own cores; nothing pinned otherwise."""
    if ENV.get("CLUSTER_PIN", "1") == "0" or (os.cpu_count() or 1) < 15:
        return {"load": None, "haproxy": None, "servers": [None] * 3, "nodes": [None] * 3}
    return {"load": "0-2", "haproxy": "3", "servers": ["4", "5", "6"], "nodes": ["7-10", "11-12", "13-14"]}


class Cluster:
    def __init__(self):
        cores = placement()
        self.cores = cores
        ports = free_ports(4 * 3 + 2 * 3 + 1)
        gcomm = ",".join(f"127.0.0.1:{ports[i * 4 + 1]}" for i in range(3))
        self.nodes = [Node(i + 1, WORK / f"node{i + 1}", *ports[i * 4:i * 4 + 4], gcomm, MAX_CONNECTIONS,
                           cores["nodes"][i]) for i in range(3)]
        hosts = ",".join(f"127.0.0.1:{n.port}" for n in self.nodes)
        self.token = secrets.token_hex(32)
        self.servers = [Server(i + 1, WORK / f"server{i + 1}", BINARY, ports[12 + i * 2], ports[13 + i * 2], hosts,
                               DB, self.token, MAX_OPEN, cores["servers"][i]) for i in range(3)]
        self.haproxy_port = ports[18]
        self.haproxy = None

    def start(self):
        started = time.monotonic()
        self.nodes[0].start(bootstrap=True)
        mariadb_sh("brindlet_mariadb_provision", self.nodes[0].dir, DB["database"], DB["user"], DB["password"])
        for node in self.nodes[1:]:
            node.start()
        log(f"3 Galera nodes synced in {time.monotonic() - started:.1f}s: "
            f"{[n.state(DB['user'], DB['password'], DB['database']) for n in self.nodes]}")
        for server in self.servers:
            server.start()
        health = HEALTH
        if health == "auto":
            health = "healthz" if self.servers[0].serves_healthz() else "standin"
        self.health = health
        self.haproxy = HAProxy(WORK, self.haproxy_port, self.servers, health, self.cores["haproxy"])
        self.haproxy.start()
        log(f"3 servers behind HAProxy on 127.0.0.1:{self.haproxy_port}, health check: {health}")

    def seed(self):
        conn = self.nodes[0].connect(DB["user"], DB["password"], DB["database"])
        with conn.cursor() as cur:
            cur.executemany("INSERT INTO friendship (siteName, siteLink, status) VALUES (%s, %s, 2)",
                            [(f"seed {i}", "https://seed.example") for i in range(APPROVAL_LINKS)])
            cur.execute("SELECT id FROM friendship WHERE siteName LIKE 'seed %%' ORDER BY id")
            ids = [row[0] for row in cur.fetchall()]
        conn.close()
        return ids

    def synced(self, node):
        state = node.state(DB["user"], DB["password"], DB["database"])
        return state is not None and state[0] == "Synced" and state[1] == 3 and state[2] == "Primary"

    def stop(self):
        for what in [self.haproxy, *self.servers, *self.nodes]:
            if what is None:
                continue
            try:
                what.stop()
            except Exception as e:  # keep stopping the others
                log(f"stopping {getattr(what, 'name', 'haproxy')}: {e!r}")


def throughput(cluster):
    rates = {}
    for count in (1, 2, 3):
        cluster.haproxy.set_enabled({s.name for s in cluster.servers[:count]})
        for script, path, name in (("friend_list.lua", "/api/friendship/list/", "friend list"),
                                   ("application.lua", "/api/friendship/application/", "application")):
            rates[(count, name)] = load.wrk_rate(cluster.haproxy_port, script, path, RATE_SECONDS,
                                                 RATE_CONNECTIONS, cluster.token, cluster.cores["load"])
            log(f"{count} server(s), {name}: {rates[(count, name)]['rate']:.0f} req/s")
    cluster.haproxy.set_enabled({s.name for s in cluster.servers})
    return rates


class Faults(threading.Thread):
    """The two kills and restarts; `events` holds their times on the load's clock."""

    def __init__(self, cluster, clock, deadline):
        super().__init__(daemon=True)
        self.cluster, self.clock, self.deadline = cluster, clock, deadline
        self.events = {}
        self.error = None
        self.transfer = "not seen"

    def at(self, t):
        time.sleep(max(0.0, t - self.clock.now()))

    def mark(self, name):
        self.events[name] = self.clock.now()
        log(f"{self.events[name]:6.1f}s {name}")

    def run(self):
        try:
            node, server = self.cluster.nodes[0], self.cluster.servers[0]
            self.at(SECONDS * 0.25)
            self.mark("database node1 killed")
            node.kill()
            self.mark("database node1 gone")
            self.at(self.events["database node1 killed"] + DB_OUTAGE)
            self.mark("database node1 restarting")
            position = node.recovered_position()
            log(f"node1's recovered position: {position}")
            self.mark("database node1 position recovered")
            log_size = (node.dir / "mysqld.log").stat().st_size
            node.start(position=position)  # joins the running cluster: never a new one
            if not wait_for(lambda: self.cluster.synced(node), 120, interval=0.2):
                raise RuntimeError("node1 did not rejoin within 120 s")
            self.mark("database node1 synced")
            with open(node.dir / "mysqld.log", "rb") as f:
                f.seek(log_size)
                rejoin = f.read().decode(errors="replace")
            # The rsync method logs its own kind of transfer on the joiner.
            self.transfer = ("full state transfer (rsync SST)" if "rsync SST completed on joiner" in rejoin
                             else "incremental (IST)" if "IST received" in rejoin else "none needed")
            self.at(max(SECONDS * 0.6, self.events["database node1 synced"] + 15))
            self.mark("server1 killed")
            server.kill()
            self.mark("server1 gone")
            self.at(self.events["server1 killed"] + SERVER_OUTAGE)
            self.mark("server1 restarting")
            server.start()
            if not wait_for(lambda: self.cluster.haproxy.states().get(server.name) == "UP", 30, interval=0.1):
                raise RuntimeError("server1 not back in HAProxy within 30 s")
            self.mark("server1 up in HAProxy")
            # The load goes on past the last restart, bounded.
            self.deadline[0] = min(SECONDS + 90, max(self.deadline[0], self.clock.now() + 15))
        except Exception as e:
            self.error = e
            traceback.print_exc()


def mixed_load(cluster, approval_ids):
    clock = Clock()
    deadline = [float(SECONDS)]
    faults = Faults(cluster, clock, deadline)
    budget = load.TagBudget(TAG_CAP, SECONDS)
    workers = [load.Worker(i, cluster.haproxy_port, cluster.token, clock, deadline, approval_ids[i::WORKERS], budget)
               for i in range(WORKERS)]
    faults.start()
    for w in workers:
        w.start()

    def progress(now):
        done = Counter(r.verdict for w in workers for r in list(w.log))
        log(f"{now:6.1f}s {sum(done.values())} requests {dict(done)}")

    report_while_running(workers, clock, 15, progress)
    faults.join(timeout=180)
    requests = sorted((r for w in workers for r in w.log), key=lambda r: r.started)
    return clock.now(), requests, faults


def windows_of(events):
    pairs = [("database node", "database node1 killed", "database node1 synced"),
             ("server", "server1 killed", "server1 up in HAProxy")]
    return [load.Window(name, events[a] - 0.5, events.get(b, float("inf")) + GRACE)
            for name, a, b in pairs if a in events]


def report(elapsed, requests, faults, summary, rates, health, connected):
    windows = windows_of(faults.events)
    failures = [r for r in requests if r.verdict != "ok"]
    per_window = Counter()
    outside = []
    for r in failures:
        names = [w.name for w in windows if w.covers(r)]
        if names and r.verdict != "bad":
            per_window[names[0]] += 1
        else:
            outside.append(r)
    gap, gap_at = load.longest_gap(requests, elapsed)
    by_verdict = Counter(r.verdict for r in requests)
    lines = [
        f"Cluster run {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}: 3 Galera nodes, 3 servers "
        f"({BINARY.relative_to(ROOT) if BINARY.is_relative_to(ROOT) else BINARY}, BRINDLET_MODE=release), "
        f"HAProxy (health check: {health}), {WORKERS} client connections for {elapsed:.0f} s; "
        f"max_connections={MAX_CONNECTIONS} on every node, max_open={MAX_OPEN} in each server "
        f"(3 x {MAX_OPEN} fit on one node); load average (1 min) at the end "
        f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} cores.",
        "",
        "| figure | value |",
        "|---|---|",
        f"| requests | {len(requests)} ({len(requests) / elapsed:.0f}/s): "
        + ", ".join(f"{v} {n}" for v, n in sorted(by_verdict.items())) + " |",
    ]
    for w in windows:
        lines.append(f"| failures in the {w.name} window ({w.opened:.1f}–{w.closed:.1f} s) | {per_window[w.name]} |")
    lines.append(f"| failures outside the windows | {len(outside)} |")
    lines.append(f"| longest gap without a success | {gap:.2f} s (from {gap_at:.1f} s) |")
    for op in ("application", "tag_add", "approval"):
        c = summary["counts"][op]
        lines.append(f"| {op.replace('_', ' ')}s: ok / failed / unknown | "
                     f"{c['ok']} / {c['failed']} / {c['unknown']} |")
    lines.append(f"| ledger on every node | {'exact' if summary['exact'] else 'NOT exact'}: "
                 + ", ".join(f"{n} {v['applications']} applications, {v['tags']} tags"
                             for n, v in summary["nodes"].items()) + " |")
    lines.append(f"| node1's rejoin | {faults.transfer} |")
    lines.append("| client connections per node at the end | "
                 + ", ".join(f"{n} {c}" for n, c in connected.items()) + " |")
    for name, t in faults.events.items():
        lines.append(f"| {name} | {t:.1f} s |")
    lines += ["", f"Throughput through HAProxy, wrk with {RATE_CONNECTIONS} connections, {RATE_SECONDS} s each:", "",
              "| servers | friend list req/s | p99 ms | application req/s | p99 ms | errors |", "|--:|--:|--:|--:|--:|--:|"]
    for count in (1, 2, 3):
        f, a = rates[(count, "friend list")], rates[(count, "application")]
        lines.append(f"| {count} | {f['rate']:.0f} | {f['p99_ms']:.1f} | {a['rate']:.0f} | {a['p99_ms']:.1f} | "
                     f"{f['errors'] + a['errors']} |")
    if summary["problems"]:
        lines += ["", "Ledger problems:"] + [f"- {p}" for p in summary["problems"]]
    if outside:
        lines += ["", "Failures outside the windows (first 10):"]
        lines += [f"- {r.started:.2f}–{r.ended:.2f} s {r.op} {r.verdict}" for r in outside[:10]]
    return "\n".join(lines) + "\n", not outside and summary["exact"]


def main():
    def stop_on(signum, frame):
        raise SystemExit(f"signal {signum}")

    signal.signal(signal.SIGTERM, stop_on)
    signal.signal(signal.SIGINT, stop_on)
    if WORK.exists():
        shutil.rmtree(WORK)
    WORK.mkdir(parents=True)
    WORK.chmod(0o711)  # the nodes' own folders below are theirs alone (0700)
    if 3 * MAX_OPEN + CHECK_CONNECTIONS > MAX_CONNECTIONS:
        raise SystemExit(f"CLUSTER_MAX_OPEN={MAX_OPEN} for 3 servers does not fit in "
                         f"CLUSTER_MAX_CONNECTIONS={MAX_CONNECTIONS} (keep {CHECK_CONNECTIONS} for the checks)")
    cluster = Cluster()
    ok = False
    try:
        cluster.start()
        approval_ids = cluster.seed()
        rates = throughput(cluster)
        if cluster.cores["load"]:
            os.sched_setaffinity(0, {0, 1, 2})
        elapsed, requests, faults = mixed_load(cluster, approval_ids)
        if faults.error is not None or faults.is_alive():
            raise RuntimeError(f"the kills and restarts did not complete: {faults.error!r}")
        wait_for(lambda: all(cluster.synced(n) for n in cluster.nodes), 60, interval=0.5)
        reads, connected = {}, {}
        for node in cluster.nodes:
            conn = node.connect(DB["user"], DB["password"], DB["database"], timeout=10)
            reads[node.name] = load.read_node(conn)
            with conn.cursor() as cur:
                cur.execute("SHOW STATUS LIKE 'Threads_connected'")
                connected[node.name] = int(cur.fetchone()[1]) - 1  # not this one
            conn.close()
        events = faults.events
        kills = [(events[f"{v} killed"], events[f"{v} gone"]) for v in ("database node1", "server1")]
        summary = load.ledger(requests, reads, kills)
        text, ok = report(elapsed, requests, faults, summary, rates, cluster.health, connected)
        print(text, flush=True)
        (WORK / "results.md").write_text(text)
        log(("passed" if ok else "FAILED") + f"; table in {WORK / 'results.md'}")
    finally:
        cluster.stop()
    if ok:  # about 1 GB; logs and the table stay. Kept after a failure.
        for node in cluster.nodes:
            shutil.rmtree(node.dir / "data", ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
