#!/usr/bin/python3
"""Holds idle keep-alive connections to an HTTP server.

idle_clients.py HOST PORT COUNT READY_FILE HOLD_SECONDS [SOURCES]

Opens COUNT connections, sends one GET / on each and reads its whole answer,
writes the number held to READY_FILE, then keeps them open, without a word,
until it is stopped or HOLD_SECONDS have passed. SOURCES (a comma-separated
list of local addresses, 127.0.0.2,127.0.0.3,...) spreads the connections over
them in turn: one address has only the ephemeral range's ports (about 28,000).
"""
import resource
import socket
import sys
import time

from support.raw_http import read_until

REQUEST = b"GET / HTTP/1.1\r\nHost: bench\r\n\r\n"
IP_BIND_ADDRESS_NO_PORT = 24  # the port is chosen at connect, per (source, destination)


def read_answer(sock):
    data = read_until(sock, b"\r\n\r\n")
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the answer's body")
        body += chunk
    if not head.startswith(b"HTTP/1.1 200"):
        raise ConnectionError("answer was " + head.split(b"\r\n")[0].decode(errors="replace"))


def connect(host, port, source):
    if source is None:
        return socket.create_connection((host, port), timeout=10)
    sock = socket.socket()
    sock.setsockopt(socket.IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, 1)
    sock.bind((source, 0))
    sock.settimeout(10)
    sock.connect((host, port))
    return sock


def main():
    host, port, count, ready, hold = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], float(sys.argv[5])
    sources = sys.argv[6].split(",") if len(sys.argv) > 6 and sys.argv[6] else [None]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    deadline = time.monotonic() + hold
    held = []
    for i in range(count):
        try:
            sock = connect(host, port, sources[i % len(sources)])
            sock.sendall(REQUEST)
            read_answer(sock)
        except OSError as e:
            print(f"connection {i + 1} failed: {e}; holding the {len(held)} open", file=sys.stderr)
            break
        held.append(sock)
    with open(ready, "w") as out:
        out.write(f"{len(held)}\n")
    while time.monotonic() < deadline:
        time.sleep(0.2)
    for sock in held:
        sock.close()


if __name__ == "__main__":
    main()
