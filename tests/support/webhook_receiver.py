"""A webhook receiver on loopback that records every POST and answers as told."""

import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from support import clock


class WebhookReceiver:
    """`answers` gives the status of each request in turn (the last one for
    every later request); None holds the request unanswered until close().
    Every answer carries `body`, after waiting `delay` seconds."""

    def __init__(self, answers=(200,), body=b"", delay=0):
        self.answers = list(answers)
        self.answer_body = body
        self.requests = []  # (headers as a dict with lower-case names, body bytes)
        self.statuses = []  # the status each request was answered with, None for none
        self.spans = []  # (body, monotonic time read, time answered) of each request answered
        self.lock = threading.Lock()
        self.released = threading.Event()
        receiver = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with receiver.lock:
                    receiver.requests.append(({k.lower(): v for k, v in self.headers.items()}, body))
                    index = len(receiver.requests) - 1
                    status = receiver.answers[min(index, len(receiver.answers) - 1)]
                    receiver.statuses.append(status)
                if status is None:
                    receiver.released.wait(60)
                    return
                begun = time.monotonic()
                time.sleep(delay)
                # Taken before the answer goes: no later request can come first.
                ended = time.monotonic()
                with receiver.lock:
                    receiver.spans.append((body, begun, ended))
                self.send_response(status)
                self.send_header("Content-Length", str(len(receiver.answer_body)))
                self.end_headers()
                self.wfile.write(receiver.answer_body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/hook"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def answer_from_now(self, status):
        """Every later request is answered `status`."""
        with self.lock:
            self.answers = [status] * (len(self.requests) + 1)

    def answered(self):
        """(headers, body, status) of every request so far."""
        with self.lock:
            return [(h, b, s) for (h, b), s in zip(self.requests, self.statuses)]

    def received(self):
        with self.lock:
            return list(self.requests)

    def wait_requests(self, count, timeout):
        """The requests once there are `count` of them (or the timeout passed)."""
        clock.wait_for(lambda: len(self.received()) >= count, timeout)
        return self.received()

    def close(self):
        self.released.set()
        self.server.shutdown()
        self.server.server_close()
