"""An HTTP (or HTTPS) server on one loopback address, for the fetcher's tests.

    peer_server.py HOST [--tls DIR]

Prints "port N" once listening. With --tls it first makes a test authority in
DIR (ca.pem) and a certificate for HOST signed by it, and serves HTTPS.
Reads commands on standard input, one a line, answering each with one line:
"connections" (accepted so far), "parked" (requests held by /park now),
"arrived" (requests to /park so far), "release" (lets every held request go). Exits at the end of its input.

Paths: /status/N, /redirect/N (N redirects, then 200), /to?u=URL[&code=C] (a
redirect to URL, 302 or C), /hops/C1,C2,... (a redirect with status C1 to
/hops/C2,..., and so on; 200 when none is left), /park (held until released),
/big/N[?type=T] (a body of N bytes), /encoded/E/N (a body of N bytes sent with
Content-Encoding E: gzip, deflate or br), /echo (the request as JSON), /cookie
(sets a cookie, then a redirect to /echo), /page?type=T&body=B (200 with
Content-Type T and body B), /validated (200 with an ETag and a Last-Modified,
304 to a request that sends either back), /retry?after=V (503 with
Retry-After V).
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

# The tests' shared helpers live in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from support.test_authority import make_authority  # noqa: E402


class State:
    def __init__(self):
        self.lock = threading.Condition()
        self.connections = 0
        self.parked = 0
        self.arrived = 0
        self.generation = 0

    def park(self):
        with self.lock:
            self.parked += 1
            self.arrived += 1
            generation = self.generation
            self.lock.wait_for(lambda: self.generation != generation, timeout=60)
            self.parked -= 1

    def release(self):
        with self.lock:
            self.generation += 1
            self.lock.notify_all()


STATE = State()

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


class Handler(http.server.BaseHTTPRequestHandler):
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
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        if parts[0] == "status":
            self.answer(int(parts[1]), f"status {parts[1]}".encode())
        elif parts[0] == "redirect":
            left = int(parts[1])
            if left == 0:
                self.answer(200, b"arrived")
            else:
                self.answer(302, headers=[("Location", f"/redirect/{left - 1}")])
        elif parts[0] == "to":
            query = urllib.parse.parse_qs(url.query)
            self.answer(int(query.get("code", ["302"])[0]), headers=[("Location", query["u"][0])])
        elif parts[0] == "hops":
            codes = [c for c in (parts[1] if len(parts) > 1 else "").split(",") if c]
            if not codes:
                self.answer(200, b"arrived")
            else:
                self.answer(int(codes[0]), headers=[("Location", "/hops/" + ",".join(codes[1:]))])
        elif parts[0] == "park":
            STATE.park()
            self.answer(200, b"released")
        elif parts[0] == "big":
            query = urllib.parse.parse_qs(url.query)
            self.answer(200, b"x" * int(parts[1]), query.get("type", ["text/plain"])[0])
        elif parts[0] == "encoded":
            body = ENCODERS[parts[1]](b"x" * int(parts[2]))
            self.answer(200, body, headers=[("Content-Encoding", parts[1])])
        elif parts[0] == "validated":
            self.validated()
        elif parts[0] == "retry":
            after = urllib.parse.parse_qs(url.query)["after"][0]
            self.answer(503, b"later", headers=[("Retry-After", after)])
        elif parts[0] == "cookie":
            self.answer(302, headers=[("Set-Cookie", "seen=1; Path=/"), ("Location", "/echo")])
        elif parts[0] == "echo":
            self.echo()
        elif parts[0] == "page":
            query = urllib.parse.parse_qs(url.query)
            self.answer(200, query.get("body", [""])[0].encode(), query["type"][0])
        else:
            self.answer(404, b"no such path")

    def do_POST(self):
        self.echo()

    def validated(self):
        validators = [("ETag", ETAG), ("Last-Modified", LAST_MODIFIED)]
        current = (self.headers.get("If-None-Match") == ETAG or
                   self.headers.get("If-Modified-Since") == LAST_MODIFIED)
        if current:
            self.answer(304, headers=validators)
        else:
            self.answer(200, b"fresh", headers=validators)

    def echo(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode() if length else ""
        seen = {
            "method": self.command,
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "body": body,
        }
        self.answer(200, json.dumps(seen).encode(), "application/json")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    tls = None

    def get_request(self):
        connection, address = self.socket.accept()
        with STATE.lock:
            STATE.connections += 1
        if self.tls is not None:
            connection = self.tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("--tls")
    args = parser.parse_args()
    server = Server((args.host, 0), Handler)
    if args.tls:
        cert, key = make_authority(args.tls, args.host)
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(cert, key)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"port {server.server_address[1]}", flush=True)
    for line in sys.stdin:
        command = line.strip()
        if command == "connections":
            with STATE.lock:
                print(STATE.connections, flush=True)
        elif command == "parked":
            with STATE.lock:
                print(STATE.parked, flush=True)
        elif command == "arrived":
            with STATE.lock:
                print(STATE.arrived, flush=True)
        elif command == "release":
            STATE.release()
            print("released", flush=True)
        else:
            print("unknown", flush=True)


if __name__ == "__main__":
    main()
