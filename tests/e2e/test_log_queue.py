"""A slow reader of the server's output: serving goes on, lines are dropped and counted."""

import http.client
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from operator_port import operator_settings
from harness import BINARY
from support import clock
from support.ports import free_port

SUMMARY = re.compile(r"\[LOG\] \d{4}/\d\d/\d\d \d\d:\d\d:\d\d (\d+) lines? dropped: "
                     r"standard output was read too slowly")
DROPPED = re.compile(r'^brindlet_log_lines_dropped_total\{stream="stdout"\} (\S+)$', re.M)
# Each access line carries the path (up to 2048 bytes): about 2 KB a request.
PATH = "/" + "p" * 1900


class SlowReader:
    """Reads a pipe 512 bytes at a time, 20 ms apart (25 KiB/s), until told to read at full speed."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.fast = threading.Event()
        self.lock = threading.Lock()
        self.data = b""
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            chunk = os.read(self.pipe.fileno(), 65536 if self.fast.is_set() else 512)
            if not chunk:
                return
            with self.lock:
                self.data += chunk
            if not self.fast.is_set():
                self.fast.wait(0.02)  # the reader's pace, not a wait for an event

    def text(self):
        with self.lock:
            return self.data.decode(errors="replace")


def banner_requests(port, count, deadline, failures):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        for done in range(count):
            if time.monotonic() > deadline:
                failures.append(f"only {done} of {count} answered by the deadline")
                return
            conn.request("GET", PATH)
            r = conn.getresponse()
            body = r.read()
            if r.status != 200 or b"Welcome" not in body:
                failures.append((r.status, body[:100]))
    except OSError as e:
        failures.append(repr(e))
    finally:
        conn.close()


def dropped_on_stdout(port):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        conn.request("GET", "/metrics")
        found = DROPPED.search(conn.getresponse().read().decode())
        assert found, "no dropped-lines series in /metrics"
        return int(float(found.group(1)))
    finally:
        conn.close()


def test_a_slowly_read_stdout_drops_and_counts_access_lines_and_serving_goes_on(mariadb):
    folder = Path(tempfile.mkdtemp(prefix="brindlet-e2e."))
    port, operator = free_port(), free_port()
    config = folder / "secret.ini"
    config.write_text(operator_settings(mariadb.settings(), operator))
    config.chmod(0o600)
    env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")}
    env.update({"BRINDLET_CONFIG": str(config), "PORT": str(port), "BRINDLET_MODE": "release", "TERM": "dumb",
                "BRINDLET_THREADS": "2"})
    with open(folder / "stderr", "wb") as err:
        process = subprocess.Popen([str(BINARY)], env=env, stdout=subprocess.PIPE, stderr=err,
                                   stdin=subprocess.DEVNULL)
    reader = SlowReader(process.stdout)
    try:
        assert clock.wait_for(lambda: "Operator console listening" in reader.text(), 20, interval=0.05), (folder / "stderr").read_text()
        # 4,000 requests log about 8 MB, which at 25 KiB/s takes over five
        # minutes to read: were a loop to wait for the reader, the requests
        # would come at its pace and miss the (generous) deadline.
        failures = []
        deadline = time.monotonic() + 60
        clients = [threading.Thread(target=banner_requests, args=(port, 1000, deadline, failures)) for _ in range(4)]
        for c in clients:
            c.start()
        for c in clients:
            c.join()
        assert failures == []
        dropped = dropped_on_stdout(operator)
        assert dropped > 0

        reader.fast.set()

        def reported():
            return sum(int(m.group(1)) for m in SUMMARY.finditer(reader.text()))

        assert clock.wait_for(lambda: reported() > 0 and reported() == dropped_on_stdout(operator), 20, interval=0.05), \
            (reported(), dropped_on_stdout(operator))
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=20) == 0
        reader.thread.join(timeout=20)
        lines = reader.text().splitlines()
        # What got through is whole: access lines of the full path, the
        # start-up lines, the summaries.
        access = [l for l in lines if l.startswith("[BRINDLET] ")]
        assert len(access) + dropped >= 4000
        assert all(l.endswith(f'"{PATH}"') or l.endswith('"/metrics"') for l in access), \
            [l for l in access if not l.endswith(f'"{PATH}"')][:3]
        others = [l for l in lines if not l.startswith("[BRINDLET] ")]
        start_up = ("HandlerRoute", "Operator console listening")
        assert all(SUMMARY.fullmatch(l) or l.startswith(start_up) for l in others), others[:5]
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)
