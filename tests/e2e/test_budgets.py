"""What one client can make the server hold: memory after large heads, and
the limits of the settings file."""

import socket

import pytest

from support import settings_text

MiB = 1024 * 1024


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("no VmRSS")


def head_of(shape):
    """A GET whose head is about 1 MiB: many tiny fields, or a hundred large ones."""
    if shape == "tiny fields":
        fields = b"x:\r\n" * (MiB // 4)
    else:
        fields = b"".join(b"X-Large-%03d: %s\r\n" % (i, b"v" * (10 * 1024)) for i in range(100))
    return b"GET / HTTP/1.1\r\nHost: a\r\n" + fields + b"\r\n"


def status_line(conn):
    data = b""
    while b"\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.split(b"\r\n", 1)[0]


# Before the compact head and the header cap, 130 connections with a 1 MiB
# head of tiny fields held 3.9 GiB (30 MiB each, 1.5 GiB for 50). Now tiny
# fields are refused at the cap, and a head of large fields costs its parsed
# copy and the connection's read buffer, both released or shrunk after the
# request (under 4 MiB a connection measured while the allocator keeps what
# was freed). The bound leaves a wide margin over that.
RSS_GROWTH_BOUND_MIB = 320


@pytest.mark.parametrize("shape,status", [("tiny fields", b"431"), ("large fields", b"200")])
def test_rss_after_50_connections_each_sent_a_1_mib_head(start_server, mariadb, shape, status):
    s = start_server(settings_text(mariadb.settings()))
    assert s.request("GET", "/").status == 200
    before = rss_mib(s.process.pid)
    head = head_of(shape)
    conns = []
    try:
        for _ in range(50):
            c = socket.create_connection(("127.0.0.1", s.port), timeout=20)
            conns.append(c)
            c.sendall(head)
            assert status_line(c).startswith(b"HTTP/1.1 " + status)
        held = rss_mib(s.process.pid)  # the kept-alive connections are still open
    finally:
        for c in conns:
            c.close()
    print(f"{shape}: RSS {before:.1f} MiB before, {held:.1f} MiB with 50 connections")
    assert held - before < RSS_GROWTH_BOUND_MIB


def post(port, head, body=b""):
    with socket.create_connection(("127.0.0.1", port), timeout=20) as c:
        c.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + head + b"\r\n" + body)
        return status_line(c)


@pytest.mark.xfail(strict=True, reason="the transport does not yet hand the engine's limits to its parser")
def test_settings_change_the_body_and_header_limits(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings()) + "[server]\nmax_body=1000\nmax_headers=20\n")
    assert post(s.port, b"Content-Length: 1000\r\n", b"x" * 1000).startswith(b"HTTP/1.1 200")
    assert post(s.port, b"Content-Length: 1001\r\n").startswith(b"HTTP/1.1 413")
    assert post(s.port, b"".join(b"x-%d: v\r\n" % i for i in range(18))).startswith(b"HTTP/1.1 200")
    assert post(s.port, b"".join(b"x-%d: v\r\n" % i for i in range(19))).startswith(b"HTTP/1.1 431")
