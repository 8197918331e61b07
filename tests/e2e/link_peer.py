"""A local site for the link checker's tests: answers set per path, and a
count of the connections and of the requests of each path."""

import http.server
import threading
from collections import Counter

from support.ports import free_port


class LinkPeer:
    def __init__(self, host="127.0.0.1"):
        self.host = host
        self.answers = {}  # path -> (status, content type, body bytes, extra headers)
        self.hits = Counter()
        self.connections = 0
        self.lock = threading.Lock()
        peer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                with peer.lock:
                    peer.connections += 1

            def do_GET(self):
                with peer.lock:
                    peer.hits[self.path] += 1
                    status, content_type, body, headers = peer.answers.get(
                        self.path, (404, "text/plain", b"no such page", ()))
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer((host, free_port()), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def set(self, path, status=200, content_type="text/html", body=b"", headers=()):
        with self.lock:
            self.answers[path] = (status, content_type, body, tuple(headers))

    def redirect(self, path, target):
        self.set(path, 302, "text/plain", b"", [("Location", target)])

    def url(self, path):
        return f"http://{self.host}:{self.port}{path}"

    def hit_count(self, path):
        with self.lock:
            return self.hits[path]

    def connection_count(self):
        with self.lock:
            return self.connections

    def close(self):
        self.server.shutdown()
        self.server.server_close()
