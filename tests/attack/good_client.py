"""The well-behaved client of the attack run: requests on fresh
connections at a steady pace, in a process of its own so that the
attacker's work does not count in its latency."""

import multiprocessing
import socket
import threading
import time

GOOD_TIMEOUT = 5.0  # a good request unanswered for this long has failed

PUBLIC_REQUESTS = [
    b"GET / HTTP/1.1\r\nHost: good\r\nConnection: close\r\n\r\n",
    b"POST /api/tag/list HTTP/1.1\r\nHost: good\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
]
OPERATOR_REQUESTS = [b"GET /healthz HTTP/1.1\r\nHost: good\r\nConnection: close\r\n\r\n"]


def good_request(port, raw):
    """One request on a fresh connection: (answered 200, seconds)."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=GOOD_TIMEOUT) as s:
            s.sendall(raw)
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
                if time.monotonic() - start > GOOD_TIMEOUT:
                    break
        return data.startswith(b"HTTP/1.1 200 "), time.monotonic() - start
    except OSError:
        return False, time.monotonic() - start


def good_client(port, requests, stop, out):
    """Starts a request every 20 ms whatever became of the earlier ones, so a
    stalled server costs failures rather than fewer attempts."""
    results, lock, threads, i = [], threading.Lock(), [], 0

    def one(raw):
        outcome = good_request(port, raw)
        with lock:
            results.append(outcome)

    while not stop.is_set():
        t = threading.Thread(target=one, args=(requests[i % len(requests)],), daemon=True)
        t.start()
        threads.append(t)
        i += 1
        stop.wait(0.02)
    for t in threads:
        t.join()
    out.put(([seconds for _, seconds in results], sum(1 for ok, _ in results if not ok)))


class GoodClient:
    """The well-behaved client, in a process of its own so that the
    attacker's work does not count in its latency."""

    def __init__(self, port, requests):
        ctx = multiprocessing.get_context("fork")
        self.stop_event = ctx.Event()
        self.out = ctx.Queue()
        self.process = ctx.Process(target=good_client, args=(port, requests, self.stop_event, self.out), daemon=True)
        self.process.start()

    def stop(self):
        self.stop_event.set()
        latencies, failures = self.out.get(timeout=GOOD_TIMEOUT * 4)
        self.process.join()
        latencies.sort()
        n = len(latencies)
        p99 = latencies[min(n - 1, int(n * 0.99))] if n else float("nan")
        return {"requests": n, "failures": failures, "success": (n - failures) / n if n else 0.0,
                "p99_ms": p99 * 1000, "max_ms": (latencies[-1] * 1000) if n else float("nan")}
