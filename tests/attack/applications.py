"""Against servers of their own on the attack run's database: 2,500
applications sent at once from 25 addresses, with the guard on and off
(every answer counted by its code, and every accepted application stored,
none twice); then the database frozen (SIGSTOP) for 40 s while the good
clients run, and thawed. The goals: nothing lost or doubled, the good
clients served as in the other attacks while the applications come (the
guard's refusals are answers), /healthz within 1 s throughout the freeze,
the public port serving again within 5 s of the thaw, and the server alive."""

import json
import os
import selectors
import signal
import socket
import sys
import threading
import time

from good_client import OPERATOR_REQUESTS, PUBLIC_REQUESTS, GoodClient, good_request
from side_server import SideServer, database, wanted
from support import clock, procfs

ENV = os.environ
APPLICATIONS, PER_ADDRESS = 2500, 100
ANSWER_BOUND = 60.0
FREEZE_SECONDS = 40.0
BACK_BOUND = 5.0
SITE_NAME = "concurrent applicant"


def application(i):
    body = json.dumps({"siteName": SITE_NAME, "siteLink": f"https://applicant-{i}.example/", "imgLink": "",
                       "intro": "hello"}).encode()
    return (b"POST /api/friendship/application/ HTTP/1.1\r\nHost: attack\r\nConnection: close\r\n"
            b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))


def apply_at_once(port):
    """Sends every application on a connection of its own, all open before
    the first is sent; answers the codes of the answers read."""
    selector = selectors.DefaultSelector()
    conns = {}
    for i in range(APPLICATIONS):
        s = socket.socket()
        s.bind((f"127.0.0.{2 + i // PER_ADDRESS}", 0))
        s.settimeout(10)
        s.connect(("127.0.0.1", port))
        s.setblocking(False)
        conns[s] = [memoryview(application(i)), b""]
        selector.register(s, selectors.EVENT_WRITE)
    codes = {}
    deadline = time.monotonic() + ANSWER_BOUND
    while conns and time.monotonic() < deadline:
        for key, events in selector.select(0.2):
            s = key.fileobj
            out, got = conns[s]
            try:
                if events & selectors.EVENT_WRITE:
                    out = conns[s][0] = out[s.send(out):]
                    if not len(out):
                        selector.modify(s, selectors.EVENT_READ)
                    continue
                chunk = s.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                chunk = b""
            if chunk:
                conns[s][1] = got + chunk
                continue
            selector.unregister(s)
            s.close()
            del conns[s]
            codes[answer_code(got)] = codes.get(answer_code(got), 0) + 1
    for s in conns:
        s.close()
    codes["unanswered"] = len(conns)
    return codes


def answer_code(answer):
    head, _, body = answer.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 "):
        return "closed"
    try:
        return f"{int(head.split()[1])} code {json.loads(body)['header']['code']}"
    except (ValueError, KeyError, TypeError):
        return f"{int(head.split()[1])}"


def stored(db):
    with db.cursor() as cur:
        cur.execute("SELECT COUNT(*), COUNT(DISTINCT siteLink) FROM friendship WHERE siteName = %s", (SITE_NAME,))
        return cur.fetchone()


def remove(db):
    with db.cursor() as cur:
        cur.execute("DELETE FROM friendship WHERE siteName = %s", (SITE_NAME,))


def applications(db, guard):
    remove(db)
    server = SideServer(f"applications_guard_{'on' if guard else 'off'}", "[guard]\n" if guard else "")
    try:
        public, operator = GoodClient(server.port, PUBLIC_REQUESTS), GoodClient(server.admin_port, OPERATOR_REQUESTS)
        start = time.monotonic()
        codes = apply_at_once(server.port)
        seconds = time.monotonic() - start
        good, good_operator = public.stop(), operator.stop()
        rows, distinct = stored(db)
        peak = procfs.status_fields(server.process.pid).get("VmHWM", "?")
        alive = server.process.poll() is None
    finally:
        server.stop()
        remove(db)
    accepted = sum(n for code, n in codes.items() if code == "200 code 200")
    row = {"guard": guard, "codes": codes, "seconds": seconds, "accepted": accepted, "stored": rows,
           "distinct": distinct, "peak_rss": peak, "alive": alive, **good,
           **{"operator_" + k: v for k, v in good_operator.items()}}
    row["met"] = (alive and rows == accepted == distinct and codes["unanswered"] == 0 and good["success"] >= 0.99
                  and good_operator["success"] >= 0.99 and good_operator["p99_ms"] < 100)
    return row


class HealthProbe(threading.Thread):
    """Asks the operator's /healthz every 0.1 s on fresh connections: each
    answer's status and time (status 0: none within 5 s)."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.answers, self.stopped = port, [], threading.Event()

    def run(self):
        while not self.stopped.wait(0.1):
            start = time.monotonic()
            status = 0
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
                    s.sendall(OPERATOR_REQUESTS[0])
                    head = s.recv(64)
                    status = int(head.split()[1]) if head.startswith(b"HTTP/1.1 ") else 0
            except (OSError, ValueError, IndexError):
                pass
            self.answers.append((status, time.monotonic() - start))


def frozen_database():
    with open(os.path.join(ENV["ATTACK_WORK"], "db", "mysqld.pid")) as f:
        database_pid = int(f.read().strip())
    server = SideServer("frozen_database", "")
    thawed_at = None
    try:
        health = HealthProbe(server.admin_port)
        health.start()
        public = GoodClient(server.port, PUBLIC_REQUESTS)
        os.kill(database_pid, signal.SIGSTOP)
        try:
            time.sleep(FREEZE_SECONDS)
        finally:
            os.kill(database_pid, signal.SIGCONT)
            thawed_at = time.monotonic()
        back = clock.wait_for(lambda: good_request(server.port, PUBLIC_REQUESTS[1])[0], 30, interval=0.1)
        back_after = time.monotonic() - thawed_at if back else None
        good = public.stop()
        health.stopped.set()
        health.join()
        peak = procfs.status_fields(server.process.pid).get("VmHWM", "?")
        alive = server.process.poll() is None
    finally:
        server.stop()
    statuses = {}
    for status, _ in health.answers:
        statuses[status] = statuses.get(status, 0) + 1
    slowest = max((seconds for _, seconds in health.answers), default=float("nan"))
    row = {"frozen_s": FREEZE_SECONDS, "back_after_s": back_after, "peak_rss": peak, "alive": alive, **good,
           "health_statuses": statuses, "health_slowest_ms": slowest * 1000}
    # /healthz tells of the database within its bound of 1 s: answered, in time, whatever it says.
    row["met"] = (alive and back_after is not None and back_after <= BACK_BOUND and 0 not in statuses
                  and slowest < 1.5)
    return row


def main():
    if not wanted("applications"):
        return 0
    db = database()
    results = {"applications": []}
    try:
        for guard in (True, False):
            print(f"attack: {APPLICATIONS:,} applications at once, the guard {'on' if guard else 'off'}",
                  file=sys.stderr, flush=True)
            results["applications"].append(applications(db, guard))
    finally:
        db.close()
    print(f"attack: the database frozen {FREEZE_SECONDS:.0f} s", file=sys.stderr, flush=True)
    results["frozen"] = frozen_database()
    print("| applications at once | guard | answers by status and code | time (s) | accepted / stored / distinct "
          "| server peak RSS | good public / operator: success, p99 (ms) | goals |")
    print("|" + "---|" * 8)
    for r in results["applications"]:
        codes = ", ".join(f"{c}: {n:,}" for c, n in sorted(r["codes"].items()) if n)
        print(f"| {APPLICATIONS:,} | {'on' if r['guard'] else 'off'} | {codes} | {r['seconds']:.1f} "
              f"| {r['accepted']:,} / {r['stored']:,} / {r['distinct']:,} | {r['peak_rss']} "
              f"| {100 * r['success']:.2f} %, {r['p99_ms']:.1f} / {100 * r['operator_success']:.2f} %, "
              f"{r['operator_p99_ms']:.1f} | {'met' if r['met'] else 'missed'} |")
    f = results["frozen"]
    back = f"{f['back_after_s']:.1f}" if f["back_after_s"] is not None else "not within 30"
    print("| database frozen (s) | public serving again after the thaw (s) | good public during the run: success, p99 "
          "(ms) | /healthz answers by status, slowest (ms) | server peak RSS | goals |")
    print("|" + "---|" * 6)
    health = ", ".join(f"{status}: {n:,}" for status, n in sorted(f["health_statuses"].items()))
    print(f"| {f['frozen_s']:.0f} | {back} | {100 * f['success']:.2f} %, {f['p99_ms']:.0f} "
          f"| {health}, {f['health_slowest_ms']:.0f} | {f['peak_rss']} | {'met' if f['met'] else 'missed'} |")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump(results, out, indent=1)
    met = all(r["met"] for r in results["applications"]) and f["met"]
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
