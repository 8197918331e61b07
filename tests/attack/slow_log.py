"""The server's standard output read slowly: a flood of refused requests (403,
each an access-log line) from wrk, once while a reader takes the output as
fast as it comes and once while it reads 128 KiB a second, each on a fresh
server of its own, with the good clients on both ports meanwhile. The goal:
the flood served at 90 % of its fast-reader rate or more, the lines dropped
counted (in /metrics and in the output's own summary lines), the good
clients served as in the other attacks."""

import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

from good_client import OPERATOR_REQUESTS, PUBLIC_REQUESTS, GoodClient
from side_server import SideServer, get, wanted

ENV = os.environ
SECONDS = float(ENV.get("ATTACK_SECONDS", "15"))
SLOW_RATE = 128 * 1024  # bytes a second
FLOOD_CONNECTIONS = 64
FLOOD_LUA = """wrk.method = "POST"
wrk.path = "/api/friendship/approval/"
wrk.body = '{"id":1,"result":2}'
wrk.headers["Content-Type"] = "application/json"
"""
SUMMARY = re.compile(rb"(\d+) lines dropped: standard output")
DROPPED_METRIC = re.compile(r'^brindlet_log_lines_dropped_total\{stream="stdout"\} (\S+)$', re.M)


class Reader(threading.Thread):
    """Reads the pipe at `rate` bytes a second at most (None: as fast as it
    comes), counting the bytes and the dropped lines its summary lines name."""

    def __init__(self, fd, rate):
        super().__init__(daemon=True)
        self.fd, self.rate = fd, rate
        self.bytes = self.summarised = 0

    def run(self):
        start, rest = time.monotonic(), b""
        while chunk := os.read(self.fd, 16384 if self.rate else 1 << 20):
            self.bytes += len(chunk)
            lines = (rest + chunk).split(b"\n")
            rest = lines.pop()
            self.summarised += sum(int(m.group(1)) for line in lines if (m := SUMMARY.search(line)))
            if self.rate:
                time.sleep(max(0.0, start + self.bytes / self.rate - time.monotonic()))


def flood(port, lua):
    """wrk's requests a second and its count of non-2xx answers."""
    out = subprocess.run(["wrk", "-t2", f"-c{FLOOD_CONNECTIONS}", f"-d{int(SECONDS)}s", "--timeout", "5s", "-s", lua,
                          f"http://127.0.0.1:{port}"], capture_output=True, text=True, timeout=SECONDS + 60).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    refused = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, int(refused.group(1)) if refused else 0


def run(name, rate, lua):
    read_end, write_end = os.pipe()
    server = SideServer(name, "", stdout=write_end)
    os.close(write_end)
    reader = Reader(read_end, rate)
    reader.start()
    try:
        public, operator = GoodClient(server.port, PUBLIC_REQUESTS), GoodClient(server.admin_port, OPERATOR_REQUESTS)
        flood_rate, refused = flood(server.port, lua)
        good, good_operator = public.stop(), operator.stop()
        status, metrics = get(server.admin_port, "/metrics")
        dropped = float(DROPPED_METRIC.search(metrics).group(1)) if status == 200 else float("nan")
    finally:
        code = server.stop()
    reader.join(30)  # the server's exit closed the pipe's last writer
    os.close(read_end)
    return {"reader": name, "flood_rate": flood_rate, "refused": refused, "dropped": int(dropped),
            "summarised": reader.summarised, "bytes_read": reader.bytes, "exit": code,
            **good, **{"operator_" + k: v for k, v in good_operator.items()}}


def main():
    if not wanted("slow log"):
        return 0
    print("attack: slowly read log", file=sys.stderr, flush=True)
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as f:
        f.write(FLOOD_LUA)
    try:
        rows = [run(name, rate, f.name) for _ in range(2) for name, rate in (("fast", None), ("slow", SLOW_RATE))]
    finally:
        os.unlink(f.name)
    fast, slow = ([r for r in rows if r["reader"] == name] for name in ("fast", "slow"))
    ratio = sum(r["flood_rate"] for r in slow) / sum(r["flood_rate"] for r in fast)
    print("| reader of standard output | flood (403 a second) | output read (MiB) | lines dropped (/metrics) "
          "| dropped in summary lines | good public: success / p99 (ms) | good operator: success / p99 (ms) |")
    print("|" + "---|" * 7)
    for r in rows:
        print(f"| {r['reader']} | {r['flood_rate']:,.0f} | {r['bytes_read'] / 1048576:.1f} | {r['dropped']:,} "
              f"| {r['summarised']:,} | {100 * r['success']:.2f} % / {r['p99_ms']:.1f} "
              f"| {100 * r['operator_success']:.2f} % / {r['operator_p99_ms']:.1f} |")
    print(f"slow readers' flood rate: {100 * ratio:.1f} % of the fast readers'")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump({"rows": rows, "ratio": ratio}, out, indent=1)
    met = (ratio >= 0.9 and all(r["dropped"] > 0 for r in slow) and all(
        r["success"] >= 0.99 and r["p99_ms"] < 100 and r["operator_success"] >= 0.99 and r["operator_p99_ms"] < 100
        for r in rows))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
