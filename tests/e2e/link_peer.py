"""A local site for the link checker's tests: answers set per path, requests
held on a path until released, and a count of the connections and of the
requests of each path. With `tls_folder` it serves HTTPS with a certificate of
a test authority made there (its ca.pem)."""

import http.server
import ssl
import threading
from collections import Counter

from support import clock
from support.ports import free_port
from support.test_authority import make_authority


class LinkPeer:
    def __init__(self, host="127.0.0.1", tls_folder=None):
        self.host = host
        self.answers = {}  # path -> (status, content type, body bytes, extra headers)
        self.hits = Counter()
        self.connections = 0
        self.holds = Counter()  # path -> requests still to hold
        self.held = 0  # requests held now
        self.released = threading.Event()
        self.lock = threading.Lock()
        self.scheme = "https" if tls_folder else "http"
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
                    hold = peer.holds[self.path] > 0
                    if hold:
                        peer.holds[self.path] -= 1
                        peer.held += 1
                if hold:
                    peer.released.wait(90)
                    with peer.lock:
                        peer.held -= 1
                with peer.lock:
                    status, content_type, body, headers = peer.answers.get(
                        self.path, (404, "text/plain", b"no such page", ()))
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            def handle(self):
                try:
                    super().handle()
                except (OSError, ssl.SSLError):
                    pass  # a client that went away, or one that refused the certificate

        self.server = http.server.ThreadingHTTPServer((host, free_port()), Handler)
        self.server.daemon_threads = True
        if tls_folder:
            cert, key = make_authority(str(tls_folder), host)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True,
                                                     do_handshake_on_connect=False)
            self.ca_file = f"{tls_folder}/ca.pem"
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def set(self, path, status=200, content_type="text/html", body=b"", headers=()):
        with self.lock:
            self.answers[path] = (status, content_type, body, tuple(headers))

    def redirect(self, path, target):
        self.set(path, 302, "text/plain", b"", [("Location", target)])

    def hold(self, path, count=1):
        """The next `count` requests of `path` wait until release() (at most 90 s)."""
        with self.lock:
            self.holds[path] += count

    def wait_held(self, count, timeout=20):
        return clock.wait_for(lambda: self.held_count() == count, timeout)

    def held_count(self):
        with self.lock:
            return self.held

    def release(self):
        self.released.set()

    def url(self, path):
        return f"{self.scheme}://{self.host}:{self.port}{path}"

    def hit_count(self, path):
        with self.lock:
            return self.hits[path]

    def connection_count(self):
        with self.lock:
            return self.connections

    def close(self):
        self.release()
        self.server.shutdown()
        self.server.server_close()
