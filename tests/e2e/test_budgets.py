"""What one client can make the server hold: memory after large heads, and
the limits of the settings file."""

import select
import socket
import time

import pytest

from harness import settings_text
from operator_port import Operator
from support.clock import wait_for
from support.ports import free_port
from support.procfs import rss_kib, tcp_queues, tcp_sockets
from support.raw_http import read_to_close, status_line

MiB = 1024 * 1024


def rss_mib(pid):
    return rss_kib(pid) / 1024


def head_of(shape):
    """A GET whose head is about 1 MiB: many tiny fields, or a hundred large ones."""
    if shape == "tiny fields":
        fields = b"x:\r\n" * (MiB // 4)
    else:
        fields = b"".join(b"X-Large-%03d: %s\r\n" % (i, b"v" * (10 * 1024)) for i in range(100))
    return b"GET / HTTP/1.1\r\nHost: a\r\n" + fields + b"\r\n"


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


def test_settings_change_the_body_and_header_limits(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings()) + "[server]\nmax_body=1000\nmax_headers=20\n")
    assert post(s.port, b"Content-Length: 1000\r\n", b"x" * 1000).startswith(b"HTTP/1.1 200")
    assert post(s.port, b"Content-Length: 1001\r\n").startswith(b"HTTP/1.1 413")
    assert post(s.port, b"".join(b"x-%d: v\r\n" % i for i in range(18))).startswith(b"HTTP/1.1 200")
    assert post(s.port, b"".join(b"x-%d: v\r\n" % i for i in range(19))).startswith(b"HTTP/1.1 431")


def with_server_section(mariadb, section):
    return settings_text(mariadb.settings()) + "[server]\n" + section


# Each case: what the client sends, with pauses (seconds) or waits for the
# server's answer (ANSWERED) between the parts, and how the server must end
# the connection: with a 408, or closing without an answer (None). The
# limits are of one second each.
ANSWERED = "answered"
TIMEOUT_CASES = {
    "nothing sent after connecting": ([], None),
    "head in part": ([b"GET / HTTP/1.1\r\nHost: a\r\nX-Slow: "], b"408"),
    "head sent a byte at a time past the head's time":
        ([b"GET / HTTP/1.1\r\nHost: a\r\nX-Slow: "] + [0.4, b"a"] * 6, b"408"),
    "kept alive, then nothing": ([b"GET / HTTP/1.1\r\nHost: a\r\n\r\n"], b"200"),
    "kept alive, then a head in part": ([b"GET / HTTP/1.1\r\nHost: a\r\n\r\n", ANSWERED, b"GET / HT"], b"408"),
    "body that stops": ([b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n12345"], b"408"),
    "chunked body that stops": (
        [b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"], b"408"),
}


@pytest.mark.parametrize("case", TIMEOUT_CASES, ids=list(TIMEOUT_CASES))
def test_time_limits_end_connections(start_server, mariadb, case):
    parts, status = TIMEOUT_CASES[case]
    s = start_server(with_server_section(mariadb, "header_timeout=1\nidle_timeout=1\nbody_timeout=1\n"))
    with socket.create_connection(("127.0.0.1", s.port), timeout=10) as c:
        answer = b""
        try:
            for part in parts:
                if part == ANSWERED:
                    while b"\r\n\r\n" not in answer and (chunk := c.recv(65536)):
                        answer += chunk
                elif isinstance(part, float):
                    time.sleep(part)
                else:
                    c.sendall(part)
        except OSError:
            pass  # the server closed while the head still came
        answer += read_to_close(c)
    if status is None:
        assert answer == b""
    elif status == b"200":
        assert answer.startswith(b"HTTP/1.1 200 OK\r\n") and answer.count(b"HTTP/1.1 ") == 1, \
            "the kept-alive connection closes without another answer"
    else:
        last = answer[answer.rindex(b"HTTP/1.1 "):]
        assert last.startswith(b"HTTP/1.1 " + status) and b"\r\nConnection: close\r\n" in last, answer


def test_a_body_that_keeps_coming_is_read_past_the_body_time(start_server, mariadb):
    s = start_server(with_server_section(mariadb, "body_timeout=1\n"))
    with socket.create_connection(("127.0.0.1", s.port), timeout=10) as c:
        c.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: 5\r\n\r\n")
        for byte in b"12345":
            time.sleep(0.5)
            c.sendall(bytes([byte]))
        assert read_to_close(c).endswith(b'{"msg":"admin"}')


def holds(server_port, peer_port):
    """Whether the server holds its end of the connection from `peer_port`."""
    return any(local == server_port and remote == peer_port and inode != 0
               for local, remote, inode in tcp_sockets())


def stalled_reader(port, receive_buffer, timeout=10):
    """A connection with a receive buffer of `receive_buffer` bytes, which
    reads nothing until the test reads; and its port."""
    reader = socket.socket()
    reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    reader.settimeout(timeout)
    reader.connect(("127.0.0.1", port))
    return reader, reader.getsockname()[1]


# Answers a reader does not read, more than the socket buffers on both sides hold.
UNREAD_ANSWERS = b"GET / HTTP/1.1\r\nHost: a\r\n\r\n" * 40000

# A reader that stops reading: the settings, the refusal logged for it (none:
# no record of it at all).
STALLED_READERS = [
    pytest.param("send_timeout=1\n", None, id="a_stalled_write_closes_the_connection_without_a_record"),
    # Without the least rate the stalled writes would wait for the send time.
    pytest.param("min_send_rate=240\nsend_timeout=600\n", "| refused: closed reading too slowly | 127.0.0.1:",
                 id="a_client_reading_slower_than_the_least_rate_is_closed"),
]


@pytest.mark.parametrize("settings, refusal", STALLED_READERS)
def test_a_reader_that_stops_reading_is_let_go(start_server, mariadb, settings, refusal):
    s = start_server(with_server_section(mariadb, settings))
    reader, peer = stalled_reader(s.port, 4096)
    reader.sendall(UNREAD_ANSWERS)
    assert wait_for(lambda: holds(s.port, peer), 10)
    # Read nothing until the server has let go: reading would let its writes go on.
    assert wait_for(lambda: not holds(s.port, peer), 30), "the server gave up on the stalled reader"
    if refusal:
        assert wait_for(lambda: refusal in s.stdout(), 10), s.stdout()
        reader.close()
        assert s.request("GET", "/").status == 200
        return
    assert s.request("GET", "/").status == 200
    received = read_to_close(reader)
    reader.close()
    assert received.count(b"HTTP/1.1 200 OK") < 40000, "the server gave up on the stalled connection"
    assert "Recovery" not in s.stderr() and "broken pipe" not in s.stderr().lower(), s.stderr()


def post(port, head, body=b"", source="127.0.0.1"):
    """The status line of a request on a connection of its own from
    `source`, read once the server has closed it: by then what the request
    held is given back."""
    with socket.create_connection(("127.0.0.1", port), timeout=20, source_address=(source, 0)) as c:
        c.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + head + b"\r\n" + body)
        return read_to_close(c).split(b"\r\n", 1)[0]


def body_begun(port, length, head=b"", body=b"", source="127.0.0.1"):
    """A connection from `source` that sent the head of a POST announcing a
    body of `length` bytes, and `body`, the start of that body."""
    c = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
    c.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: a\r\n" + head + b"Content-Length: %d\r\n\r\n" % length + body)
    return c


def read_by_server(server_port, c):
    """Waits until the server has read every byte sent on `c`."""
    peer = c.getsockname()[1]
    assert wait_for(lambda: tcp_queues().get((peer, server_port), (1, 0))[0] == 0
                    and tcp_queues().get((server_port, peer), (0, 1))[1] == 0, 10)
    return c


def released(server_port, c):
    """Closes `c` and waits until the server has closed its end too (what
    its request held is given back before)."""
    peer = c.getsockname()[1]
    c.close()
    assert wait_for(lambda: not holds(server_port, peer), 10)


def length(n):
    return b"Content-Length: %d\r\n" % n


# A client holds at most half of the bound here (600,000 bytes); a request
# holds its body as it arrives and up to about 130 KiB of read buffer.
# Bodies are held on purpose: no minimum rate.
SHARED_BOUND = "max_request_memory=1200000\nclient_memory_share=2\nmin_body_rate=0\n"


def test_requests_past_the_memory_bound_are_503(start_server, mariadb):
    s = start_server(with_server_section(mariadb, SHARED_BOUND))
    assert post(s.port, length(700000)).startswith(b"HTTP/1.1 503"), "past any client's share, before the body"
    assert post(s.port, length(400000), b"x" * 400000).startswith(b"HTTP/1.1 200")
    # An announced body that has not come costs nothing.
    announced = [body_begun(s.port, 500000) for _ in range(4)]
    assert post(s.port, length(400000), b"x" * 400000).startswith(b"HTTP/1.1 200")
    first = read_by_server(s.port, body_begun(s.port, 400001, body=b"x" * 400000))
    second = body_begun(s.port, 400001, body=b"x" * 400000)
    assert status_line(second).startswith(b"HTTP/1.1 503"), "the client's two bodies pass its share"
    second.close()
    # Another address has a share of its own, until the bound for all is full.
    other = read_by_server(s.port, body_begun(s.port, 400001, body=b"x" * 400000, source="127.0.0.2"))
    assert post(s.port, length(400000), b"x" * 400000, source="127.0.0.3").startswith(b"HTTP/1.1 503")
    released(s.port, other)
    assert post(s.port, length(400000), b"x" * 400000, source="127.0.0.3").startswith(b"HTTP/1.1 200")
    # The first's body ends short: once the server has closed it, its share is back.
    first.shutdown(socket.SHUT_WR)
    read_to_close(first)
    first.close()
    assert post(s.port, length(400000), b"x" * 400000).startswith(b"HTTP/1.1 200")
    for c in announced:
        c.close()
    assert "| refused: 503 request memory | 127.0.0.1:" in s.stdout(), s.stdout()


def test_the_operators_port_answers_while_the_public_bound_is_full(start_server, mariadb):
    port = free_port()
    s = start_server(settings_text(mariadb.settings()) + f"[server]\nadmin_listen=127.0.0.1:{port}\n"
                     "max_request_memory=500000\nclient_memory_share=1\nmin_body_rate=0\n")
    operator = Operator(s, port)
    held = read_by_server(s.port, body_begun(s.port, 350001, body=b"x" * 350000))
    try:
        assert post(s.port, length(200000), b"x" * 200000, source="127.0.0.2").startswith(b"HTTP/1.1 503"), s.stderr()
        assert operator.get("/healthz").status == 200
        assert operator.get("/readyz").status == 200
        assert operator.get("/metrics").status == 200
        assert operator.post("/api/admin/", b"x" * 100000).status == 200
    finally:
        held.close()


def test_a_new_visitor_is_served_while_idle_connections_hold_every_descriptor(start_server, mariadb):
    limit = 64
    s = start_server(settings_text(mariadb.settings()), env={"BRINDLET_THREADS": "2"},
                     prefix=("prlimit", f"--nofile={limit}:{limit}", "--"))
    held = []
    try:
        for _ in range(2 * limit):  # kept-alive connections, then connections that send nothing
            c = socket.create_connection(("127.0.0.1", s.port), timeout=10)
            held.append(c)
            if len(held) <= limit:
                c.sendall(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n")
                assert status_line(c) == b"HTTP/1.1 200 OK"
        for _ in range(3):
            assert s.request("GET", "/").status == 200
            assert s.post("/api/tag/list", {}).status == 200
    finally:
        for c in held:
            c.close()
    lines = [l for l in s.stderr().splitlines() if "short of descriptors" in l]
    assert lines, s.stderr()
    stamps = [l[:19] for l in lines]  # "YYYY/MM/DD HH:MM:SS"
    assert len(set(stamps)) == len(stamps), f"one line a second at most: {lines}"


def answered(c, wait):
    """Whether the server has answered or closed on `c` within `wait` seconds."""
    readable, _, _ = select.select([c], [], [], wait)
    return bool(readable)


def test_a_body_slower_than_the_least_rate_is_408(start_server, mariadb):
    # A byte a second keeps the body's time; the least rate (240 B/s after
    # 5 s) ends it.
    s = start_server(with_server_section(mariadb, "min_body_rate=240\n"))
    with body_begun(s.port, 10000, body=b"x" * 10) as c:
        for _ in range(30):
            if answered(c, 1):
                break
            c.sendall(b"x")
        answer = read_to_close(c)
    assert answer.startswith(b"HTTP/1.1 408") and b"\r\nConnection: close\r\n" in answer, answer
    assert wait_for(lambda: "| refused: 408 too slow | 127.0.0.1:" in s.stdout(), 10), s.stdout()


GRACE = WINDOW = 5  # seconds: the least rates' grace, and the most time bytes buy


def test_a_client_that_stops_reading_a_large_answer_is_closed_within_the_grace_and_a_window(
        start_server, mariadb, many_large_links):
    # Only the least rate can end it: the send time is long, and the
    # megabytes the kernels take at first would buy hours at 240 B/s.
    s = start_server(with_server_section(mariadb, "min_send_rate=240\nsend_timeout=600\n"))
    # The 18 MB do not fit in the buffers.
    reader, peer = stalled_reader(s.port, 256 * 1024, timeout=20)
    reader.sendall(b"POST /api/friendship/list/ HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n{}")
    taken = 0
    while taken < MiB:
        taken += len(reader.recv(65536))
    stopped = time.monotonic()
    try:
        assert wait_for(lambda: not holds(s.port, peer), GRACE + WINDOW + 10), "the server still holds the reader"
        print(f"closed {time.monotonic() - stopped:.1f} s after the reader stopped")
    finally:
        reader.close()
    assert wait_for(lambda: "| refused: closed reading too slowly | 127.0.0.1:" in s.stdout(), 10), s.stdout()


def test_the_summary_of_a_burst_of_refusals_comes_without_another_refusal(start_server, mariadb):
    s = start_server(with_server_section(mariadb, SHARED_BOUND))
    burst = [body_begun(s.port, 700000) for _ in range(5)]  # each past the client's share
    try:
        for c in burst:
            assert status_line(c).startswith(b"HTTP/1.1 503")
        # The first has its line; the others, within its second, are told a
        # second after it, though no refusal follows.
        assert wait_for(lambda: "| refused 4 since the last line (503 request memory: 4, 408 too slow: 0, "
                                "closed reading too slowly: 0) | the last 127.0.0.1:" in s.stdout(), 5), s.stdout()
    finally:
        for c in burst:
            c.close()


# Long answers held for readers that do not read: the friendship list of
# about 18 MB, more than the socket buffers on both sides take. The least
# send rate is off and the send time long, so that only the memory bound
# can end such a reader.
LIST_REQUEST = b"POST /api/friendship/list/ HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n{}"
HELD_READERS = "min_send_rate=0\nsend_timeout=600\n"


def asking_for_the_list(port, source="127.0.0.1"):
    """A connection that asked for the long list and reads nothing, once the
    server has begun its answer; and its port."""
    reader = socket.socket()
    reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    reader.settimeout(20)
    reader.bind((source, 0))
    reader.connect(("127.0.0.1", port))
    reader.sendall(LIST_REQUEST)
    peer = reader.getsockname()[1]
    assert wait_for(lambda: tcp_queues().get((port, peer), (0, 0))[0] > 0, 20), "the answer has begun"
    return reader, peer


def read_answer(port):
    """The whole answer to the list's request on a connection of its own."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as c:
        c.sendall(LIST_REQUEST.replace(b"Host: a\r\n", b"Host: a\r\nConnection: close\r\n"))
        return read_to_close(c)


def list_changes(db):
    """Another row shown: the list's next answer differs from the last."""
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, intro, status) VALUES ('m', 'k', 'j', 2)")


def test_readers_of_one_long_list_hold_one_copy_and_others_are_served(start_server, mariadb, many_large_links):
    s = start_server(with_server_section(mariadb, HELD_READERS))
    assert s.post("/api/tag/list", {}).status == 200
    before = rss_mib(s.process.pid)
    readers = []
    try:
        for i in range(40):
            readers.append(asking_for_the_list(s.port, source=f"127.0.0.{1 + i % 4}")[0])
        # What making the answers took is returned within a second or so;
        # a copy each would be 720 MB.
        assert wait_for(lambda: rss_mib(s.process.pid) - before < 100, 5), rss_mib(s.process.pid)
        held = rss_mib(s.process.pid)
        assert s.post("/api/tag/list", {}).status == 200
        whole = read_answer(s.port)
        assert whole.startswith(b"HTTP/1.1 200") and len(whole) > 18_000_000, whole[:200]
    finally:
        for reader in readers:
            reader.close()
    print(f"RSS {before:.1f} MiB before, {held:.1f} MiB with 40 readers of an 18 MB list")


def test_a_lone_answer_larger_than_the_bound_is_sent(start_server, mariadb, many_large_links):
    s = start_server(with_server_section(mariadb, HELD_READERS + "max_request_memory=8000000\n"))
    whole = read_answer(s.port)
    assert whole.startswith(b"HTTP/1.1 200") and len(whole) > 18_000_000, whole[:200]


def access_lines(s, status, path):
    return [line for line in s.stdout().splitlines()
            if line.startswith("[BRINDLET] ") and f"| {status} |" in line and f'"{path}"' in line]


# An answer the bound has no room for while another is being sent: refused
# as a request over the bound is, and logged as the 503 it was. Once the
# reader holding the other has taken nothing for a window, it is closed to
# make room instead.
def test_an_answer_without_room_is_503_until_the_reader_holding_the_bound_is_behind(
        start_server, mariadb, many_large_links, db):
    s = start_server(with_server_section(mariadb, HELD_READERS + "max_request_memory=30000000\n"))
    holder, peer = asking_for_the_list(s.port)
    try:
        list_changes(db)
        refused = read_answer(s.port)
        assert refused.startswith(b"HTTP/1.1 503 Service Unavailable\r\n"), refused[:200]
        assert b"\r\nConnection: close\r\n" in refused and refused.endswith(b"\r\n\r\n503 Service Unavailable")
        assert wait_for(lambda: access_lines(s, 503, "/api/friendship/list/"), 5), s.stdout()
        assert wait_for(lambda: "| refused: 503 request memory | 127.0.0.1:" in s.stdout(), 5), s.stdout()
        assert holds(s.port, peer), "the holder is not behind within its first window"
        time.sleep(WINDOW + 1)
        list_changes(db)
        whole = read_answer(s.port)
        assert whole.startswith(b"HTTP/1.1 200") and len(whole) > 18_000_000, whole[:200]
        assert wait_for(lambda: not holds(s.port, peer), 10), "the reader behind was closed for room"
        assert wait_for(lambda: "| refused: closed reading too slowly | 127.0.0.1:" in s.stdout(), 5), s.stdout()
    finally:
        holder.close()
    assert len(access_lines(s, 503, "/api/friendship/list/")) == 1, s.stdout()
