"""A burst of refusals, then none: 2,000 requests announcing bodies past
their client's share of the request memory (503), as fast as 16 threads
send them, on a server of its own. The server writes the first refusal's
access-log line and, a second apart at the soonest, lines that count the
rest. The goals: the line that counts the last of them comes within a second
of the burst's end (give or take half a second of reading), with no refusal
after it to bring it, and the lines count every refusal."""

import json
import os
import re
import socket
import sys
import threading
import time

from side_server import SideServer, wanted

ENV = os.environ
REFUSALS, THREADS = 2000, 16
BOUND = 1.5  # seconds
HEAD = b"POST /api/admin/ HTTP/1.1\r\nHost: attack\r\nContent-Length: 700000\r\n\r\n"
LONE = re.compile(rb"\| refused: 503 request memory \|")
COUNTED = re.compile(rb"\| refused (\d+) since the last line ")


class Lines(threading.Thread):
    """Reads the server's standard output, noting when each refusal line
    came and how many refusals it counts."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd, self.lines = fd, []

    def run(self):
        rest = b""
        while chunk := os.read(self.fd, 65536):
            now = time.monotonic()
            *lines, rest = (rest + chunk).split(b"\n")
            for line in lines:
                if LONE.search(line):
                    self.lines.append((now, 1))
                elif m := COUNTED.search(line):
                    self.lines.append((now, int(m.group(1))))


def refuse(port, count, statuses):
    for _ in range(count):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(HEAD)
            statuses.append(s.recv(64)[:12])


def main():
    if not wanted("refusal burst"):
        return 0
    print("attack: a burst of refusals", file=sys.stderr, flush=True)
    read_end, write_end = os.pipe()
    server = SideServer("refusal_burst", "max_request_memory=1000000\nclient_memory_share=2\n", stdout=write_end)
    os.close(write_end)
    lines = Lines(read_end)
    lines.start()
    statuses = []
    try:
        started = time.monotonic()
        senders = [threading.Thread(target=refuse, args=(server.port, REFUSALS // THREADS, statuses))
                   for _ in range(THREADS)]
        for t in senders:
            t.start()
        for t in senders:
            t.join()
        ended = time.monotonic()
        time.sleep(BOUND + 1)
        noted = list(lines.lines)
    finally:
        server.stop()
    lines.join(30)
    os.close(read_end)
    refused = statuses.count(b"HTTP/1.1 503")
    counted = sum(n for _, n in noted)
    last_after = noted[-1][0] - ended if noted else float("nan")
    row = {"sent": len(statuses), "refused": refused, "burst_s": ended - started, "lines": len(noted),
           "counted": counted, "last_line_after_s": last_after, "bound_s": BOUND}
    print("| refusals sent / 503 | burst (s) | refusal lines | refusals they count | last line after the burst (s) "
          "| bound (s) |")
    print("|" + "---|" * 6)
    print(f"| {len(statuses):,} / {refused:,} | {row['burst_s']:.1f} | {len(noted)} | {counted:,} "
          f"| {last_after:.2f} | {BOUND} |")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump(row, out, indent=1)
    met = refused == len(statuses) == REFUSALS and counted == refused and last_after <= BOUND
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
