"""Requests that wait on the database hold up nobody else, on a single loop too; a frozen
database makes its requests fail after the read time-out instead of hanging them. The
lists' reads are not shared here, so that each request sends a query of its own."""

import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from harness import frozen, settings_text
from support.answers import SYSTEM_ERROR
from support.clock import wait_for
from support.procfs import socket_inodes, tcp_sockets

TIME_OUT_S = 3
WAITING = 6  # database requests at once, more than the one loop


@pytest.fixture
def twenty_tags(db):
    with db.cursor() as cur:
        cur.executemany("INSERT INTO tags (name, create_time) VALUES (%s, NOW())", [(f"t{i}",) for i in range(20)])


def timed_list(server):
    began = time.monotonic()
    answer = server.post("/api/tag/list", "{}").json()
    return answer, time.monotonic() - began


def connections_to(server, port):
    """The number of TCP connections the server holds to `port`."""
    held = socket_inodes(server.process.pid)
    return sum(1 for _, remote, inode in tcp_sockets() if remote == port and inode in held)


def statements_waiting_for_a_lock(mariadb):
    conn = mariadb.connect()
    try:
        with conn.cursor() as cur:
            cur.execute("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE 'Waiting for table%'")
            return cur.fetchone()[0]
    finally:
        conn.close()


def others_are_answered(server, pending):
    """GET and a route without the database answer, each promptly, while `pending` still waits."""
    for _ in range(5):
        assert server.request("GET", "/").status == 200
        assert server.post("/api/admin/").body == b'{"msg":"admin"}'
    ended = [f.result() for f in pending if f.done()]
    assert not ended, f"the database requests ended before the others were asked: {ended}"


def test_a_frozen_database_fails_its_requests_after_the_time_out_and_holds_up_nobody(
        start_server, mariadb, twenty_tags):
    settings = mariadb.settings(read_timeout=str(TIME_OUT_S), write_timeout=str(TIME_OUT_S),
                                connect_timeout=str(TIME_OUT_S), max_open=str(WAITING), share_reads="0")
    s = start_server(settings_text(settings), env={"BRINDLET_THREADS": "1"})
    assert len(s.post("/api/tag/list", "{}").json()["tags"]) == 20  # a connection in the pool
    with frozen(mariadb), ThreadPoolExecutor(WAITING) as pool:
        lists = [pool.submit(timed_list, s) for _ in range(WAITING)]
        # Each request waits on a connection of its own to the frozen database.
        assert wait_for(lambda: connections_to(s, mariadb.port) == WAITING, 10)
        others_are_answered(s, lists)
        for f in lists:
            answer, seconds = f.result(timeout=TIME_OUT_S * 10)
            assert answer == SYSTEM_ERROR
            # After the time-out, not later (a generous margin: a behaviour, not a speed).
            assert TIME_OUT_S - 0.5 <= seconds < TIME_OUT_S * 4, seconds
    err = s.wait_for("stderr", "QueryAllTagsOrderByTime Error!!!")
    assert err.count("QueryAllTagsOrderByTime Error!!!") == WAITING, err
    # Their connections were freed: with max_open of WAITING, every one is to be had again.
    with ThreadPoolExecutor(WAITING) as pool:
        for answer, _ in pool.map(lambda _: timed_list(s), range(WAITING)):
            assert len(answer["tags"]) == 20


def test_requests_beyond_the_loops_progress_while_statements_wait(start_server, mariadb, db, twenty_tags):
    s = start_server(settings_text(mariadb.settings(share_reads="0")), env={"BRINDLET_THREADS": "1"})
    with ThreadPoolExecutor(WAITING) as pool:
        with db.cursor() as cur:
            cur.execute("LOCK TABLES tags WRITE")  # every statement on tags waits for it
            try:
                lists = [pool.submit(timed_list, s) for _ in range(WAITING)]
                assert wait_for(lambda: statements_waiting_for_a_lock(mariadb) == WAITING, 10)
                others_are_answered(s, lists)
                # A statement on another table goes through beside the waiting ones.
                assert s.post("/api/friendship/list/", "{}").json()["header"]["code"] == 200
                assert not any(f.done() for f in lists)
            finally:
                cur.execute("UNLOCK TABLES")
        for f in lists:
            answer, _ = f.result(timeout=30)
            assert len(answer["tags"]) == 20
