"""The guard of the application route: who the client is, its rate, the waiting cap, duplicates."""

import http.client
import json
import re
import threading
import time
import uuid
from collections import Counter

import pytest

import api_schema
from harness import Response, settings_text
from log_wait import wait_for_more
from support import clock
from support.answers import OK, PARAM_ERROR

APPLICATION = "/api/friendship/application/"
TOO_MANY = {"code": 429, "msg": "请求过于频繁"}
DUPLICATE = {"code": 409, "msg": "重复申请"}
RATE_LINE = "applies too often"
CAP_LINE = "links wait for approval"


def guarded(mariadb, server=None, **guard):
    """Settings with a [server] section (when given) and a [guard] section."""
    text = settings_text(mariadb.settings())
    if server is not None:
        text += "[server]\n" + "".join(f"{k}={v}\n" for k, v in server.items())
    text += "[guard]\n" + "".join(f"{k}={v}\n" for k, v in guard.items())
    return text


def send(s, path, body, headers=None, source="127.0.0.1"):
    """One POST from the loopback address `source`."""
    conn = http.client.HTTPConnection("127.0.0.1", s.port, timeout=20, source_address=(source, 0))
    try:
        conn.request("POST", path, body=json.dumps(body, ensure_ascii=False).encode(), headers=headers or {})
        r = conn.getresponse()
        answer = Response(r.status, {k.lower(): v for k, v in r.getheaders()}, r.read())
        api_schema.check("POST", path, "public", answer)
        return r.status, r.getheader("Retry-After"), json.loads(answer.body or b"null")
    finally:
        conn.close()


def apply(s, link=None, headers=None, source="127.0.0.1", tag=None):
    """An application of a fresh link (unless named); tagged in the access log by a query."""
    tag = tag or uuid.uuid4().hex
    body = {"siteName": "site", "siteLink": link or f"https://{tag}.example/"}
    return send(s, f"{APPLICATION}?t={tag}", body, headers, source)


def logged_client(s, tag):
    """The client field of the access-log line of the request tagged `tag`."""
    pattern = re.compile(r"\|\s+(\S*) \| POST\s+\"" + re.escape(APPLICATION) + r"\?t=" + tag + '"')
    found = clock.wait_for(lambda: pattern.search(s.stdout()), 5)
    if not found:
        raise AssertionError(f"no access-log line for {tag}")
    return found.group(1)


def stored_links(db):
    with db.cursor() as cur:
        cur.execute("SELECT siteLink, status FROM friendship ORDER BY id")
        return cur.fetchall()


def test_bucket_burst_refill_and_clients_apart(start_server, mariadb, db):
    # One token each 2 s, three saved; no proxy list: the guard keys on the peer.
    s = start_server(guarded(mariadb, apply_per_hour=1, apply_period=2, apply_burst=3))
    forged = {"X-Forwarded-For": "198.51.100.77"}
    for _ in range(4):  # refused by the check: no token taken
        assert send(s, APPLICATION, {"siteName": "x"}, forged) == (200, None, PARAM_ERROR)
    tags = [uuid.uuid4().hex for _ in range(5)]
    outcomes = [apply(s, headers=forged, tag=t) for t in tags]
    spent = time.monotonic()
    assert outcomes == [(200, None, OK)] * 3 + [(429, "2", TOO_MANY)] * 2
    # The access log keeps the first rule (the header as sent), the guard the peer.
    assert {logged_client(s, t) for t in tags} == {"198.51.100.77"}
    assert s.stderr().count(RATE_LINE) == 1  # once per client per minute
    assert "client [127.0.0.1]" in s.stderr()

    other = uuid.uuid4().hex
    assert [apply(s, source="127.0.0.2", tag=other if i == 0 else None) for i in range(4)] == \
        [(200, None, OK)] * 3 + [(429, "2", TOO_MANY)]
    assert logged_client(s, other) == "127.0.0.2"
    assert wait_for_more(s, RATE_LINE, 1).count(RATE_LINE) == 2

    # Reads and the administrator's routes are never limited.
    assert s.post("/api/friendship/list/", "{}").json()["header"] == OK["header"]
    assert s.admin("/api/friendship/approval/", {"id": 1 << 40, "result": 2}).json() == PARAM_ERROR

    time.sleep(max(0.0, spent + 2.3 - time.monotonic()))  # one token back, not two
    assert [apply(s)[:3:2] for _ in range(2)] == [(200, OK), (429, TOO_MANY)]
    assert len(stored_links(db)) == 3 + 3 + 1


def test_ipv6_clients_grouped_by_their_64(start_server, mariadb, db):
    s = start_server(guarded(mariadb, {"trusted_proxies": "127.0.0.0/8"}, apply_burst=2))
    cases = [  # (X-Forwarded-For, the client logged, the answer)
        ("2001:db8:1:2::1", "2001:db8:1:2::1", OK),
        ("2001:db8:1:2:ffff::9", "2001:db8:1:2:ffff::9", OK),
        ("2001:db8:1:2::1", "2001:db8:1:2::1", TOO_MANY),  # the same /64 spent its two tokens
        ("2001:db8:1:3::1", "2001:db8:1:3::1", OK),
        ("[2001:DB8:1:3::2]:4711", "2001:db8:1:3::2", OK),
        ("2001:db8:1:3::3", "2001:db8:1:3::3", TOO_MANY),
        ("203.0.113.1", "203.0.113.1", OK),
        ("203.0.113.2", "203.0.113.2", OK),  # IPv4 clients are not grouped
    ]
    for forwarded, client, want in cases:
        tag = uuid.uuid4().hex
        assert apply(s, headers={"X-Forwarded-For": forwarded}, tag=tag)[2] == want, forwarded
        assert logged_client(s, tag) == client
    assert "client [2001:db8:1:2::/64]" in s.stderr()


# (trusted_proxies, [(X-Forwarded-For, client the access log and the guard see)])
CLIENT_CASES = [
    pytest.param("127.0.0.0/8,::1", [("198.51.100.1", "198.51.100.1"), ("198.51.100.2", "198.51.100.2"),
                                     ("198.51.100.1", "198.51.100.1")], id="believed-from-trusted-peer"),
    pytest.param("", [("198.51.100.1", "127.0.0.1"), ("198.51.100.2", "127.0.0.1"),
                      ("198.51.100.3", "127.0.0.1")], id="ignored-when-nobody-is-trusted"),
    pytest.param("10.0.0.0/8", [("198.51.100.1", "127.0.0.1"), ("198.51.100.2", "127.0.0.1")],
                 id="ignored-from-untrusted-peer"),
    pytest.param("127.0.0.0/8, 10.0.0.0/8",
                 [("1.1.1.1, 198.51.100.9, 10.0.0.3", "198.51.100.9"),
                  ("2.2.2.2, 198.51.100.9, 10.0.0.4", "198.51.100.9"),  # forged left part changes nothing
                  ("198.51.100.9", "198.51.100.9"),
                  ("10.0.0.7, 10.0.0.3", "10.0.0.7"),                   # only trusted hops: the leftmost
                  ("1.1.1.1, bogus, 10.0.0.3", "10.0.0.3")],            # malformed: the last good address
                 id="rightmost-untrusted"),
]


@pytest.mark.parametrize("trusted, requests", CLIENT_CASES)
def test_client_through_proxies(start_server, mariadb, db, trusted, requests):
    burst = 2
    s = start_server(guarded(mariadb, {"trusted_proxies": trusted}, apply_burst=burst))
    spent = Counter()
    for forwarded, client in requests * 2:
        tag = uuid.uuid4().hex
        status, retry, body = apply(s, headers={"X-Forwarded-For": forwarded}, tag=tag)
        spent[client] += 1
        assert (status, body) == ((200, OK) if spent[client] <= burst else (429, TOO_MANY)), (forwarded, client)
        assert logged_client(s, tag) == client
    assert len(stored_links(db)) == sum(min(n, burst) for n in spent.values())


def test_x_real_ip_believed_from_a_trusted_peer_only(start_server, mariadb, db):
    s = start_server(guarded(mariadb, {"trusted_proxies": "127.0.0.1"}, apply_burst=1))
    for source, want in [("127.0.0.1", "203.0.113.5"), ("127.0.0.2", "127.0.0.2")]:
        tag = uuid.uuid4().hex
        assert apply(s, headers={"X-Real-Ip": "203.0.113.5"}, source=source, tag=tag)[2] == OK
        assert logged_client(s, tag) == want
    assert apply(s, headers={"X-Real-Ip": "203.0.113.5"})[2] == TOO_MANY


def test_waiting_cap_reached_refused_then_accepted_after_approvals(start_server, mariadb, db):
    s = start_server(guarded(mariadb, {"trusted_proxies": ""}, apply_burst=100, max_waiting=3))
    assert [apply(s)[2] for _ in range(3)] == [OK] * 3
    tags = [uuid.uuid4().hex for _ in range(2)]
    assert [apply(s, tag=t) for t in tags] == [(429, "60", TOO_MANY)] * 2
    assert {logged_client(s, t) for t in tags} == {"127.0.0.1"}
    assert s.stderr().count(CAP_LINE) == 1  # once per minute

    with db.cursor() as cur:
        cur.execute("SELECT id FROM friendship ORDER BY id LIMIT 1")
        (fid,) = cur.fetchone()
    assert s.admin("/api/friendship/approval/", {"id": fid, "result": 2}).json() == OK
    assert apply(s)[2] == OK
    assert apply(s)[:2] == (429, "60")
    assert [status for _, status in stored_links(db)] == [2, 1, 1, 1]


DUPLICATE_CASES = [  # (stored link, applied link, answer)
    ("http://example.com", "HTTP://Example.com/", DUPLICATE),
    ("http://example.com", "http://example.com:80", DUPLICATE),
    ("http://example.com", "http://example.com", DUPLICATE),
    ("http://example.com", "example.com", DUPLICATE),
    ("HTTP://Example.com/", "http://example.com:80/", DUPLICATE),
    ("example.com:80", "http://EXAMPLE.com", DUPLICATE),
    ("https://example.com/", "https://example.com:443", DUPLICATE),
    ("http://example.com", "https://example.com", OK),
    ("http://example.com", "http://example.com/other", OK),
    ("http://example.com/Blog", "http://example.com/blog", OK),
    ("http://example.com", "http://example.com:8080", OK),
]


@pytest.fixture(scope="module")
def dedup_server(mariadb):
    from harness import Server
    s = Server(guarded(mariadb, {"trusted_proxies": "127.0.0.0/8"}, apply_burst=1000))
    yield s
    s.stop()


@pytest.mark.parametrize("stored, applied, answer", DUPLICATE_CASES)
def test_duplicates_in_their_normal_forms(dedup_server, db, stored, applied, answer):
    assert apply(dedup_server, stored)[:2] == (200, None)
    tag = uuid.uuid4().hex
    status, _, body = apply(dedup_server, applied, headers={"X-Forwarded-For": "198.51.100.7"}, tag=tag)
    assert (status, body) == (200, answer)
    assert len(stored_links(db)) == (1 if answer == DUPLICATE else 2)
    assert logged_client(dedup_server, tag) == "198.51.100.7"


def test_duplicates_of_links_of_any_status(dedup_server, db):
    assert apply(dedup_server, "https://hidden.example")[2] == OK
    with db.cursor() as cur:
        cur.execute("UPDATE friendship SET status = 3")
    assert apply(dedup_server, "https://Hidden.example/")[2] == DUPLICATE


def test_concurrent_applications_of_one_link_store_one(dedup_server, db):
    spellings = ["http://race.example", "HTTP://race.example/", "race.example", "http://race.example:80"]
    results = []
    threads = [threading.Thread(target=lambda i=i: results.append(apply(dedup_server, spellings[i % 4])[2]))
               for i in range(24)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(stored_links(db)) == 1
    assert sorted(r["code"] if "code" in r else 200 for r in results) == [200] + [409] * 23


def test_refuse_duplicates_off_stores_both(start_server, mariadb, db):
    s = start_server(guarded(mariadb, refuse_duplicates=0))
    assert [apply(s, "http://example.com")[2], apply(s, "HTTP://Example.com/")[2]] == [OK, OK]
    assert len(stored_links(db)) == 2


@pytest.mark.parametrize("settings, client", [
    pytest.param("", "198.51.100.4", id="no-guard-keys"),
    pytest.param("apply_burst=1\nmax_waiting=0\n", "198.51.100.4", id="keys-without-header"),
    pytest.param("[server]\ntrusted_proxies=127.0.0.0/8\n", "198.51.100.5", id="proxies-only"),
])
def test_without_a_guard_header_every_application_is_stored(start_server, mariadb, db, settings, client):
    s = start_server(settings_text(mariadb.settings()) + settings)
    forwarded = {"X-Forwarded-For": "198.51.100.4, 198.51.100.5"}
    tags = [uuid.uuid4().hex for _ in range(8)]
    assert [apply(s, "http://same.example", forwarded, tag=t)[:2] for t in tags] == [(200, None)] * 8
    assert len(stored_links(db)) == 8
    # The first entry as sent without a proxy list; the rightmost untrusted one with it.
    assert {logged_client(s, t) for t in tags} == {client}


@pytest.mark.parametrize("extra, diagnostic", [
    ("[server]\ntrusted_proxies=127.0.0.0/8,localhost\n", "trusted_proxies"),
    ("[server]\ntrusted_proxies=10.0.0.0/33\n", "trusted_proxies"),
    ("[guard]\napply_burst=0\n", "apply_burst"),
    ("[guard]\nrefuse_duplicates=yes\n", "ini 格式错误"),
    ("[guard]\nrefuse_duplicates=2\n", "refuse_duplicates"),
])
def test_bad_guard_settings_end_the_process(start_server, mariadb, extra, diagnostic):
    s = start_server(settings_text(mariadb.settings()) + extra, wait=False)
    assert s.wait_exit() == 2
    assert diagnostic in s.stderr()
