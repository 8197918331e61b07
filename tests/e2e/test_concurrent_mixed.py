"""Every kind of request at once on keep-alive connections: all answered,
every write stored once (run under ThreadSanitizer by scripts/test's Tsan build)."""

import http.client
import json
from concurrent.futures import ThreadPoolExecutor

from harness import ADMIN

OK = {"header": {"code": 200, "msg": "ok"}}


def insert_links(db, count):
    with db.cursor() as cur:
        cur.executemany("INSERT INTO friendship (siteName, siteLink, status) VALUES (%s, 'l', 1)",
                        [(f"seed {i}",) for i in range(count)])
        cur.execute("SELECT id FROM friendship ORDER BY id")
        return [r[0] for r in cur.fetchall()]


def client(server, index, ids):
    """One connection: 10 rounds of every request kind; returns the unexpected answers."""
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
    wrong = []

    def call(method, path, body, headers, check):
        conn.request(method, path, body=None if body is None else json.dumps(body), headers=headers)
        r = conn.getresponse()
        data = r.read()
        if not check(r.status, data):
            wrong.append((path, r.status, data[:100]))

    def ok(status, data):
        return status == 200 and json.loads(data).get("header") == OK["header"]

    approve, remove = ids[0::2], ids[1::2]
    for n in range(10):
        call("POST", "/api/friendship/application/", {"siteName": f"c{index}-{n}", "siteLink": "l"}, {}, ok)
        call("POST", "/api/tag/add", {"name": f"c{index}-{n}"}, ADMIN, ok)
        call("POST", "/api/friendship/approval/", {"id": approve[n], "result": 2}, ADMIN, ok)
        call("POST", "/api/friendship/delete/", {"id": remove[n]}, ADMIN, ok)
        call("POST", "/api/friendship/list/", {}, {}, ok)
        call("POST", "/api/tag/list", {}, {}, ok)
        call("GET", "/", None, {}, lambda s, d: s == 200 and b"Welcome" in d)
        call("POST", "/api/tag/add", {"name": "x"}, {}, lambda s, d: s == 403)
        call("POST", "/api/admin", None, {}, lambda s, d: s == 307)
    conn.close()
    return wrong


def test_mixed_requests_from_many_connections(server, db):
    clients = 16
    ids = insert_links(db, clients * 20)
    with ThreadPoolExecutor(max_workers=clients) as pool:
        wrongs = list(pool.map(lambda i: client(server, i, ids[i * 20:(i + 1) * 20]), range(clients)))
    assert wrongs == [[]] * clients
    with db.cursor() as cur:
        cur.execute("SELECT status, COUNT(*) FROM friendship GROUP BY status ORDER BY status")
        assert cur.fetchall() == ((1, clients * 10), (2, clients * 10))
        cur.execute("SELECT COUNT(DISTINCT name), COUNT(*) FROM tags")
        assert cur.fetchone() == (clients * 10, clients * 10)
