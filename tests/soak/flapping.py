"""Local targets of the server's outbound work that go down and up: a site
whose pages link back to the blog (for the link checker) and a webhook
receiver (for the sender). Each listens on one loopback port for the whole
run; while down, nothing listens there, so connections are refused."""

import json
import threading
import time
from collections import Counter
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from support.ports import free_port


class FlappingServer:
    """A ThreadingHTTPServer on a fixed port that can be stopped and started
    again; `handler` is the request handler class."""

    def __init__(self, handler):
        self.handler = handler
        self.port = free_port()
        self.server = None
        self.thread = None
        self.downs = 0
        self.lock = threading.Lock()

    def up(self):
        with self.lock:
            if self.server is not None:
                return
            for _ in range(100):  # the port may linger in TIME_WAIT for a moment
                try:
                    self.server = ThreadingHTTPServer(("127.0.0.1", self.port), self.handler)
                    break
                except OSError:
                    time.sleep(0.1)
            else:
                raise RuntimeError(f"port {self.port} cannot be listened on again")
            self.server.daemon_threads = True
            self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
            self.thread.start()

    def down(self):
        with self.lock:
            if self.server is None:
                return
            self.server.shutdown()
            self.server.server_close()
            self.server = None
            self.downs += 1

    def flap(self, until, clock, up_seconds, down_seconds, offset=0.0):
        """Up for `up_seconds`, down for `down_seconds`, in turn, until
        `until` on `clock`; up again at the end."""
        time.sleep(offset)
        while clock.now() < until:
            time.sleep(max(0.0, min(up_seconds, until - clock.now())))
            if clock.now() >= until:
                break
            self.down()
            time.sleep(max(0.0, min(down_seconds, until - clock.now())))
            self.up()
        self.up()


class Quiet(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class LinkedSite:
    """Every page is 200 and links to `blog`; hits are counted per 10 s of `clock`."""

    def __init__(self, blog, clock):
        self.hits = Counter()
        lock = threading.Lock()
        page = f'<html><body><a href="{blog}">my friend</a></body></html>'.encode()

        class Handler(Quiet):
            def do_GET(self):
                with lock:
                    self.server_owner.hits[int(clock.now() // 10) * 10] += 1
                self.answer(200, "text/html; charset=utf-8", page)

        Handler.server_owner = self
        self.target = FlappingServer(Handler)

    def url(self, path):
        return f"http://127.0.0.1:{self.target.port}{path}"


class WebhookLedger:
    """Records the site name of every event posted; answers 200."""

    def __init__(self):
        self.events = Counter()  # (event kind, site name) -> deliveries
        self.posts = 0
        lock = threading.Lock()
        owner = self

        class Handler(Quiet):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                try:
                    event = json.loads(body)
                    key = (event["event"], event["link"]["siteName"])
                except (ValueError, KeyError, TypeError):
                    key = ("unreadable", body[:80].decode(errors="replace"))
                with lock:
                    owner.events[key] += 1
                    owner.posts += 1
                self.answer(200, "text/plain", b"")

        self.target = FlappingServer(Handler)
        self.url = f"http://127.0.0.1:{self.target.port}/hook"
