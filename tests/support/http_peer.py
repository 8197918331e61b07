"""A small HTTP (or HTTPS) server on one loopback address, for the tests of
whatever the server fetches: the link checker's pages and the fetcher's
answers.

Answers are set per path (the path with its query, as sent); requests of a
path can be held until released; the peer counts the connections it accepted
and the requests of each path. With `tls_folder` it makes a test authority
there (its ca.pem) and a certificate for the host signed by it, and serves
HTTPS. With `fetcher_paths` the paths that no answer was set for are the
fetcher's (see FetcherPaths).

Run as a program it is the fetcher's peer, driven over standard input:

    http_peer.py HOST [--tls DIR]

prints "port N" once listening, then answers each command line with one line:
"connections" (accepted so far), "parked" (requests held by /park now),
"arrived" (requests to /park so far), "release" (lets every held request go).
It exits at the end of its input.
"""

import argparse
import ctypes
import gzip
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import urllib.parse
import zlib
from collections import Counter

if __package__ in (None, ""):
    # Run as a program: the support package is beside this file.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from support import clock  # noqa: E402
from support.test_authority import make_authority  # noqa: E402

# How long a held request waits for its release at most.
HOLD_SECONDS = 90

ETAG = '"v1"'
LAST_MODIFIED = "Mon, 04 Jan 2027 05:00:00 GMT"


def brotli(data):
    """Brotli through the encoder that ships beside libcurl's decoder."""
    encoder = ctypes.CDLL("libbrotlienc.so.1")
    size = ctypes.c_size_t(len(data) + 1024)
    out = ctypes.create_string_buffer(size.value)
    if not encoder.BrotliEncoderCompress(5, 22, 0, ctypes.c_size_t(len(data)), data, ctypes.byref(size), out):
        raise RuntimeError("brotli failed")
    return out.raw[: size.value]


ENCODERS = {"gzip": gzip.compress, "deflate": zlib.compress, "br": brotli}


class FetcherPaths:
    """The fetcher's paths: /status/N, /redirect/N (N redirects, then 200),
    /to?u=URL[&code=C] (a redirect to URL, 302 or C), /hops/C1,C2,... (a
    redirect with status C1 to /hops/C2,..., and so on; 200 when none is
    left), /park (held until released), /big/N[?type=T] (a body of N bytes),
    /encoded/E/N (a body of N bytes sent with Content-Encoding E: gzip,
    deflate or br), /echo (the request as JSON), /cookie (sets a cookie, then
    a redirect to /echo), /page?type=T&body=B (200 with Content-Type T and
    body B), /validated (200 with an ETag and a Last-Modified, 304 to a
    request that sends either back), /retry?after=V (503 with Retry-After V).
    POST answers as /echo."""

    def __init__(self, peer):
        self.peer = peer

    def get(self, handler):
        url = urllib.parse.urlsplit(handler.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        answer = handler.answer
        if parts[0] == "status":
            answer(int(parts[1]), f"status {parts[1]}".encode())
        elif parts[0] == "redirect":
            left = int(parts[1])
            if left == 0:
                answer(200, b"arrived")
            else:
                answer(302, headers=[("Location", f"/redirect/{left - 1}")])
        elif parts[0] == "to":
            answer(int(query.get("code", ["302"])[0]), headers=[("Location", query["u"][0])])
        elif parts[0] == "hops":
            codes = [c for c in (parts[1] if len(parts) > 1 else "").split(",") if c]
            if not codes:
                answer(200, b"arrived")
            else:
                answer(int(codes[0]), headers=[("Location", "/hops/" + ",".join(codes[1:]))])
        elif parts[0] == "park":
            self.peer.park()
            answer(200, b"released")
        elif parts[0] == "big":
            answer(200, b"x" * int(parts[1]), query.get("type", ["text/plain"])[0])
        elif parts[0] == "encoded":
            answer(200, ENCODERS[parts[1]](b"x" * int(parts[2])), headers=[("Content-Encoding", parts[1])])
        elif parts[0] == "validated":
            self.validated(handler)
        elif parts[0] == "retry":
            answer(503, b"later", headers=[("Retry-After", query["after"][0])])
        elif parts[0] == "cookie":
            answer(302, headers=[("Set-Cookie", "seen=1; Path=/"), ("Location", "/echo")])
        elif parts[0] == "echo":
            self.post(handler)
        elif parts[0] == "page":
            answer(200, query.get("body", [""])[0].encode(), query["type"][0])
        else:
            answer(404, b"no such path")

    def post(self, handler):
        length = int(handler.headers.get("Content-Length", "0"))
        body = handler.rfile.read(length).decode() if length else ""
        seen = {
            "method": handler.command,
            "headers": {name.lower(): value for name, value in handler.headers.items()},
            "body": body,
        }
        handler.answer(200, json.dumps(seen).encode(), "application/json")

    @staticmethod
    def validated(handler):
        validators = [("ETag", ETAG), ("Last-Modified", LAST_MODIFIED)]
        current = (handler.headers.get("If-None-Match") == ETAG or
                   handler.headers.get("If-Modified-Since") == LAST_MODIFIED)
        if current:
            handler.answer(304, headers=validators)
        else:
            handler.answer(200, b"fresh", headers=validators)


class HttpPeer:
    def __init__(self, host="127.0.0.1", tls_folder=None, fetcher_paths=False, keep_alive=True):
        self.host = host
        self.answers = {}  # path -> (status, content type, body bytes, extra headers)
        self.hits = Counter()
        self.heads = {}  # path -> the headers of its last request, names in lower case
        self.connections = 0
        self.holds = Counter()  # path -> requests still to hold
        self.held = 0  # requests held now
        self.parks = 0  # requests that came to /park
        self.generation = 0  # one more at each release
        self.lock = threading.Condition()
        self.scheme = "https" if tls_folder else "http"
        self.server = _Server((host, 0), _handler_for(self, FetcherPaths(self) if fetcher_paths else None,
                                                      "HTTP/1.1" if keep_alive else "HTTP/1.0"))
        self.server.peer = self
        if tls_folder:
            cert, key = make_authority(str(tls_folder), host)
            self.server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.server.tls.load_cert_chain(cert, key)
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
        """The next `count` requests of `path` wait until release() (at most HOLD_SECONDS)."""
        with self.lock:
            self.holds[path] += count

    def wait_held(self, count, timeout=20):
        return clock.wait_for(lambda: self.held_count() == count, timeout)

    def held_count(self):
        with self.lock:
            return self.held

    def park(self):
        """Holds this request until the next release()."""
        with self.lock:
            self.parks += 1
            self._wait_release()

    def release(self):
        with self.lock:
            self.generation += 1
            self.lock.notify_all()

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

    def last_headers(self, path):
        """The head of the last request of `path` (lower-case names); empty before any."""
        with self.lock:
            return dict(self.heads.get(path, {}))

    def _arrive(self, path, headers=None):
        """Counts a request of `path`, and holds it when a hold is set for it."""
        with self.lock:
            self.hits[path] += 1
            if headers is not None:
                self.heads[path] = {name.lower(): value for name, value in headers.items()}
            if self.holds[path] > 0:
                self.holds[path] -= 1
                self._wait_release()

    def _wait_release(self):
        # With the lock held.
        generation = self.generation
        self.held += 1
        self.lock.wait_for(lambda: self.generation != generation, timeout=HOLD_SECONDS)
        self.held -= 1

    def _answer_set(self, path):
        with self.lock:
            return self.answers.get(path)


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    tls = None
    peer = None

    def get_request(self):
        connection, address = self.socket.accept()
        with self.peer.lock:
            self.peer.connections += 1
        if self.tls is not None:
            connection = self.tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        pass  # a client that went away, or one that refused the certificate


def _handler_for(peer, fetcher_paths, protocol):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = protocol

        def log_message(self, *args):
            pass

        def answer(self, status, body=b"", content_type="text/plain", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            peer._arrive(self.path, self.headers)
            answer = peer._answer_set(self.path)
            if answer is None and fetcher_paths is not None:
                fetcher_paths.get(self)
                return
            status, content_type, body, headers = answer or (404, "text/plain", b"no such page", ())
            self.answer(status, body, content_type, headers)

        def do_POST(self):
            if fetcher_paths is None:
                self.send_error(501, f"Unsupported method ({self.command!r})")
                return
            fetcher_paths.post(self)

        def handle(self):
            try:
                super().handle()
            except (OSError, ssl.SSLError):
                pass  # a client that went away, or one that refused the certificate

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("--tls")
    args = parser.parse_args()
    peer = HttpPeer(args.host, tls_folder=args.tls, fetcher_paths=True, keep_alive=False)
    print(f"port {peer.port}", flush=True)
    for line in sys.stdin:
        command = line.strip()
        if command == "connections":
            print(peer.connection_count(), flush=True)
        elif command == "parked":
            print(peer.held_count(), flush=True)
        elif command == "arrived":
            with peer.lock:
                print(peer.parks, flush=True)
        elif command == "release":
            peer.release()
            print("released", flush=True)
        else:
            print("unknown", flush=True)


if __name__ == "__main__":
    main()
