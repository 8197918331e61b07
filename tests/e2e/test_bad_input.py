"""Malformed and hostile input over real sockets: each gets its 4xx or no
answer at all, and the server goes on serving new connections."""

import socket
import struct
import time

import pytest

from support.raw_http import read_to_close, status_of

MiB = 1024 * 1024
MAX_BODY = MiB  # the server's default max_body


def exchange(server, data, shut_write=True, timeout=10):
    """Sends `data` on a fresh connection and returns every byte received until the server closes."""
    with socket.create_connection(("127.0.0.1", server.port), timeout=timeout) as s:
        s.sendall(data)
        if shut_write:
            s.shutdown(socket.SHUT_WR)
        return read_to_close(s)


@pytest.fixture
def still_serving(server):
    """Checks after the test that a new connection is answered normally."""
    yield
    r = server.post("/api/admin/", "{}")
    assert (r.status, r.body) == (200, b'{"msg":"admin"}')


@pytest.mark.parametrize("line", [
    b"GARBAGE",
    b"GET",
    b"GET /",
    b"GET / HTTP/1.1 extra",
    b"GET / HTTX/1.1",
    b"GET / HTTP/1.x",
    b"G(T / HTTP/1.1",
    b"\x00\x01\x02 / HTTP/1.1",
    b"GET /a\x7fb HTTP/1.1",
    b" GET / HTTP/1.1",
])
def test_malformed_request_line_is_400(server, still_serving, line):
    answer = exchange(server, line + b"\r\nHost: a\r\n\r\n")
    assert status_of(answer) == 400
    assert b"Connection: close\r\n" in answer


@pytest.mark.parametrize("target", ["/api/tag/list%zz", "/api/admin/%", "/api/admin/%4", "/%g0"])
def test_invalid_percent_escape_is_400(server, still_serving, target):
    answer = exchange(server, f"POST {target} HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n{{}}".encode())
    assert status_of(answer) == 400
    assert answer.endswith(b"\r\n\r\n400 Bad Request")


@pytest.mark.parametrize("header", [
    b"NoColon",
    b"Bad Name: x",
    b"X: a\x00b",
    b"Content-Length: 1x",
    b"Content-Length: 2\r\nContent-Length: 3",
    b"Content-Length: -1",
])
def test_malformed_header_is_400(server, still_serving, header):
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\n" + header + b"\r\n\r\n{}")
    assert status_of(answer) == 400


def test_many_headers_over_the_head_limit_are_431(server, still_serving):
    headers = b"".join(b"X-Filler-%06d: %s\r\n" % (i, b"v" * 1000) for i in range(1100))
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\n" + headers + b"\r\n")
    assert status_of(answer) == 431


def test_declared_body_over_max_body_is_413_before_it_is_sent(server, still_serving):
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % (MAX_BODY + 1))
    assert status_of(answer) == 413


def test_chunked_body_growing_over_max_body_is_413(server, still_serving):
    chunk = b"%x\r\n%s\r\n" % (MAX_BODY // 2, b"x" * (MAX_BODY // 2))
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
                      + chunk * 2 + b"1\r\nx\r\n0\r\n\r\n")
    assert status_of(answer) == 413


def test_body_of_exactly_max_body_is_served(server):
    body = b"x" * MAX_BODY
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                      % len(body) + body)
    assert status_of(answer) == 200
    assert answer.endswith(b'{"msg":"admin"}')


@pytest.mark.parametrize("cut", [
    b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{\"a\":",  # body short of its length
    b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",  # inside a chunk
    b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",  # no last chunk
    b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\n",  # head without its blank line
    b"POST /api/ad",  # inside the request line
])
def test_request_cut_short_gets_no_answer(server, still_serving, cut):
    assert exchange(server, cut) == b""


@pytest.mark.parametrize("body", [
    b"zz\r\nabc\r\n0\r\n\r\n",  # size is no hex number
    b"3\r\nabcdef\r\n0\r\n\r\n",  # chunk longer than its size
    b"3\r\nabc0\r\n\r\n",  # no line end after the data
    b"ffffffffffffffffffff\r\n",  # size overflows
    b"-1\r\nx\r\n0\r\n\r\n",
])
def test_bad_chunked_encoding_is_400(server, still_serving, body):
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + body)
    assert status_of(answer) == 400


@pytest.mark.parametrize("coding", [b"gzip", b"chunked, gzip", b"identity", b"x-unknown",
                                    b"gzip\r\nContent-Length: 2"])
def test_unknown_transfer_encoding_is_refused(server, still_serving, coding):
    # Read as bodiless, the body would be taken for a second request.
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: " + coding + b"\r\n\r\n{}")
    assert status_of(answer) == 400
    assert answer.count(b"HTTP/1.1 ") == 1
    assert b"Connection: close\r\n" in answer


def test_coding_before_chunked_is_501(server, still_serving):
    # gzip is not implemented: the body cannot be decoded, so it is refused.
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n"
                      b"Connection: close\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
    assert status_of(answer) == 501
    assert answer.count(b"HTTP/1.1 ") == 1


def fields(count):
    return b"".join(b"x-%d: v\r\n" % i for i in range(count))


@pytest.mark.parametrize("head,status", [
    (b"Host: a\r\n" + fields(998), 200),  # with Connection, 1,000 fields: the default cap
    (b"Host: a\r\n" + fields(999), 431),  # one more
    (b"", 400),  # HTTP/1.1 without Host
    (b"Host: a\r\nHost: a\r\n", 400),  # two Host fields
    (b"Host: a\r\nTransfer-Encoding: gzip, chunked\r\n", 501),
    (b"Host: a\r\nTransfer-Encoding: x-unknown\r\nTransfer-Encoding: chunked\r\n", 501),
    (b"Host: a\r\nX-Folded: one\r\n two\r\n", 400),  # obs-fold
    (b"Host: a\r\nContent-Length: %d\r\n" % (MAX_BODY + 1), 413),
    # Checked as the bytes arrive: the cap before Host, Host before the coding and the size.
    (fields(1001), 431),
    (b"Transfer-Encoding: gzip, chunked\r\n", 400),
    (b"Host: a\r\nTransfer-Encoding: gzip, chunked\r\nX-Folded: a\r\n b\r\n", 400),
    (b"Content-Length: %d\r\n" % (MAX_BODY + 1), 400),
])
def test_strict_head_rules(server, still_serving, head, status):
    body = b"0\r\n\r\n" if b"chunked" in head else b""
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\n" + head + b"Connection: close\r\n\r\n" + body)
    assert status_of(answer) == status
    assert answer.count(b"HTTP/1.1 ") == 1


def test_http_1_0_needs_no_host(server):
    assert exchange(server, b"POST /api/admin/ HTTP/1.0\r\n\r\n").startswith(b"HTTP/1.0 200 ")


def test_pipelined_requests_after_a_bad_one_are_not_served(server, still_serving):
    answer = exchange(server, b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\n\r\nBAD LINE\r\n\r\n"
                      b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\n\r\n")
    assert answer.count(b"HTTP/1.1 ") == 2
    assert answer.startswith(b"HTTP/1.1 200 ")
    assert b"HTTP/1.1 400 " in answer


def hard_close(s):
    """Closes with a reset instead of an orderly shutdown."""
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()


@pytest.mark.parametrize("stage", ["connected", "mid-head", "mid-body", "request-sent", "many-requests-sent"])
def test_client_that_disconnects_early(server, still_serving, stage):
    data = {
        "connected": b"",
        "mid-head": b"POST /api/tag/list HTTP/1.1\r\nHost: a\r\nContent-",
        "mid-body": b"POST /api/tag/list HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n{}",
        "request-sent": b"POST /api/tag/list HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n{}",
        # The answers overflow the socket buffers while the client is gone.
        "many-requests-sent": b"GET / HTTP/1.1\r\nHost: a\r\n\r\n" * 20000,
    }[stage]
    for _ in range(20):
        s = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        s.sendall(data)
        hard_close(s)
    time.sleep(0.1)


def test_reader_that_never_reads_does_not_block_others(server, still_serving):
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as stuck:
        stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stuck.sendall(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n" * 5000)  # its answers fill the buffers and block its writer
        for _ in range(5):
            assert server.post("/api/admin/").status == 200
