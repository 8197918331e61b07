"""The public lists' reads shared by the requests that wait for them: under a
load of list requests, a write acknowledged on one connection is in every list
asked for afterwards on another, on one server and across two on one database;
a shared read that fails answers and logs for each request, and is reported once."""

import json
import multiprocessing
import socket
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager

from harness import ADMIN, settings_text
from support.answers import OK, SYSTEM_ERROR
from support.clock import wait_for
from support.json_client import KeptConnection

LOAD_CONNECTIONS = 256
LOAD_SECONDS = 60  # at most: the load stops when the trials end
TRIALS = 1000


def load_process(ports, path, stop, answered, tallies):
    """The load's own process (so that it shares no interpreter lock with the trials):
    LOAD_CONNECTIONS kept-alive connections asking for `path`, spread over `ports`."""
    lock = threading.Lock()
    tally = {"answered": 0, "wrong": []}

    def ask(index):
        conn = KeptConnection(ports[index % len(ports)], timeout=20)
        deadline = time.monotonic() + LOAD_SECONDS
        while not stop.is_set() and time.monotonic() < deadline:
            status, body = conn.send("POST", path, {})
            with lock:
                tally["answered"] += 1
                answered.value += 1
                if status != 200 or not body.startswith(b'{"header":{"code":200'):
                    tally["wrong"].append((status, body[:100]))
        conn.close()

    with ThreadPoolExecutor(LOAD_CONNECTIONS) as pool:
        list(pool.map(ask, range(LOAD_CONNECTIONS)))
    tallies.put(tally)


@contextmanager
def list_load(ports, path):
    """The load of load_process, from when every connection has been answered about
    once until the block ends (or LOAD_SECONDS pass); the answers' tally is filled
    in at the end, with "during": those answered while the block ran."""
    context = multiprocessing.get_context("fork")
    stop, answered, tallies = context.Event(), context.Value("q", 0, lock=False), context.Queue()
    process = context.Process(target=load_process, args=(ports, path, stop, answered, tallies))
    process.start()
    tally = {}
    try:
        assert wait_for(lambda: answered.value >= LOAD_CONNECTIONS, 20), "the load did not start"
        began = answered.value
        yield tally
        tally["during"] = answered.value - began
    finally:
        stop.set()
        tally.update(tallies.get(timeout=LOAD_SECONDS + 30))
        process.join(timeout=30)


def add_tag(conn, name):
    status, body = conn.send("POST", "/api/tag/add", {"name": name}, ADMIN)
    assert (status, json.loads(body)) == (200, OK), body


def stale_answers(write_port, read_port, list_path, write, trials, clear):
    """The trials whose list, asked for after the write's answer, lacks the write.
    `clear` removes each trial's row afterwards, so that the lists stay short."""
    writer, reader = KeptConnection(write_port, timeout=20), KeptConnection(read_port, timeout=20)
    stale = []
    for i in range(trials):
        marker = f'":"fresh-{i}"'  # the tag's "name", the link's "siteName"
        write(writer, f"fresh-{i}")
        status, body = reader.send("POST", list_path, {})
        if status != 200 or marker.encode() not in body:
            stale.append((i, status))
        clear()
    writer.close()
    reader.close()
    return stale


def deleting(db, statement):
    db.autocommit(True)

    def clear():
        with db.cursor() as cur:
            cur.execute(statement)

    return clear


def assert_fresh_under_load(db, write_port, read_port, load_ports):
    clear = deleting(db, "DELETE FROM tags")
    with list_load(load_ports, "/api/tag/list") as tally:
        stale = stale_answers(write_port, read_port, "/api/tag/list", add_tag, TRIALS, clear)
    assert stale == []
    assert tally["wrong"] == []
    assert tally["during"] > TRIALS, "the load was not there"


def test_a_tag_acknowledged_before_a_list_request_is_in_its_answer_under_load(server, db):
    assert_fresh_under_load(db, server.port, server.port, [server.port])


def test_the_same_across_two_servers_on_one_database(start_server, mariadb, db):
    first = start_server(settings_text(mariadb.settings()))
    second = start_server(settings_text(mariadb.settings()))
    assert_fresh_under_load(db, first.port, second.port, [first.port, second.port])


def test_an_approved_link_is_in_the_friendship_list_asked_for_after_the_approval(server, db):
    admin = KeptConnection(server.port, timeout=20)

    def approve(conn, name):
        status, body = conn.send("POST", "/api/friendship/application/", {"siteName": name, "siteLink": "l"})
        assert (status, json.loads(body)) == (200, OK), body
        with db.cursor() as cur:
            cur.execute("SELECT id FROM friendship WHERE siteName = %s", (name,))
            (fid,), = cur.fetchall()
        status, body = admin.send("POST", "/api/friendship/approval/", {"id": fid, "result": 2}, ADMIN)
        assert (status, json.loads(body)) == (200, OK), body

    clear = deleting(db, "DELETE FROM friendship")  # autocommit: each lookup sees the latest application
    with list_load([server.port], "/api/friendship/list/") as tally:
        stale = stale_answers(server.port, server.port, "/api/friendship/list/", approve, TRIALS // 4, clear)
    admin.close()
    assert stale == []
    assert tally["wrong"] == []


def test_a_failed_shared_read_answers_and_logs_for_each_request_and_is_reported_once_a_query(start_server):
    # A database that takes connections and never greets: every query fails after the time-out.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    try:
        settings = {"dbname": "x", "user": "x", "password": "x", "ip": "127.0.0.1",
                    "port": str(silent.getsockname()[1]), "connect_timeout": "1", "read_timeout": "1"}
        s = start_server(settings_text(settings))
        s.wait_for("stderr", "Open DB Error!!!")
        reports_before = s.stdout().count("[SQL]")
        waiting = 8
        with ThreadPoolExecutor(waiting) as pool:
            first = pool.submit(s.post, "/api/tag/list", "{}")
            time.sleep(0.3)  # the first one's query runs; the others wait for the next
            others = [pool.submit(s.post, "/api/tag/list", "{}") for _ in range(waiting - 1)]
            answers = [f.result(timeout=30).json() for f in [first, *others]]
    finally:
        silent.close()
    assert answers == [SYSTEM_ERROR] * waiting
    err = s.wait_for("stderr", "QueryAllTagsOrderByTime Error!!!")
    assert err.count("QueryAllTagsOrderByTime Error!!!") == waiting, err
    # Two queries: the first request's, and the one the others shared.
    assert s.stdout().count("[SQL]") - reports_before == 2, s.stdout()
