"""Friendship links end to end, effects checked in the table."""

import json
import re
from concurrent.futures import ThreadPoolExecutor

import pytest

from harness import ADMIN, settings_text
from support.answers import OK, PARAM_ERROR, SYSTEM_ERROR
from support.ports import free_port



def rows(db):
    with db.cursor() as cur:
        cur.execute("SELECT id, siteName, siteLink, imgLink, intro, status FROM friendship ORDER BY id")
        return cur.fetchall()


def listed(server):
    r = server.post("/api/friendship/list/", "{}")
    assert r.status == 200
    return r.json()


def apply(server, **fields):
    return server.post("/api/friendship/application/", fields).json()


def test_the_whole_flow(server, db):
    assert listed(server) == {**OK, "total": 0, "friendShipList": []}
    assert apply(server, siteName="Cat site 🐱", siteLink="https://cat.example", imgLink="i.png",
                 intro="<b>hi</b>\n") == OK
    [(fid, *_rest, status)] = rows(db)
    assert status == 1
    assert listed(server)["total"] == 0  # applied, not shown yet

    assert server.admin("/api/friendship/approval/", {"id": fid, "result": 2}).json() == OK
    r = server.post("/api/friendship/list/", "null")
    assert r.body == ('{"header":{"code":200,"msg":"ok"},"total":1,"friendShipList":[{"id":%d,'
                      '"siteName":"Cat site 🐱","link":"https://cat.example","imgLink":"i.png",'
                      '"intro":"\\u003cb\\u003ehi\\u003c/b\\u003e\\n","status":2}]}' % fid).encode()

    for hide in (3, 1):
        assert server.admin("/api/friendship/approval/", {"id": fid, "result": hide}).json() == OK
        assert listed(server)["total"] == 0
        server.admin("/api/friendship/approval/", {"id": fid, "result": 2})

    assert server.admin("/api/friendship/delete/", {"id": fid}).json() == OK
    assert rows(db) == ()
    assert server.admin("/api/friendship/delete/", {"id": fid}).json() == PARAM_ERROR
    assert "No This Friendship" in server.wait_for("stderr", "No This Friendship")


def test_application_stores_missing_optional_members_empty(server, db):
    assert apply(server, siteName=" ", siteLink=" ") == OK
    assert apply(server, siteName=" ", siteLink=" ") == OK  # no duplicate check
    assert [r[1:] for r in rows(db)] == [(" ", " ", "", "", 1)] * 2


@pytest.mark.parametrize("body", [{"siteName": "a"}, {"siteName": "a", "siteLink": ""}, {"siteLink": "b"}, {},
                                  None])
def test_application_refusals_store_nothing(server, db, body):
    r = server.post("/api/friendship/application/", "null" if body is None else body)
    assert r.json() == PARAM_ERROR
    assert rows(db) == ()


def err_bytes(server):
    return server.err_path.read_bytes()


def long_lines(text, limit):
    return [line for line in text.split(b"\n") if len(line) > limit]


# Each one field over its column (db/schema.sql): characters for names and
# links, bytes for the intro. Raw JSON bodies, so that invalid UTF-8 can be sent.
VALID = {"siteName": "s", "siteLink": "https://s.example", "imgLink": "", "intro": ""}
OVERSIZED = [
    ("siteName", "x" * 256),
    ("siteName", "猫" * 256),
    ("siteName", b"\xff" * 600_000),  # each byte becomes U+FFFD: 1.8 MB decoded
    ("siteLink", "https://" + "a" * 1017),
    ("siteLink", "https://" + "é" * 1017),
    ("imgLink", "https://" + "a" * 1017),
    ("intro", "a" * 65536),
    ("intro", "猫" * 21846),  # 21,846 characters, 65,538 bytes
]


def raw_application(fields):
    parts = []
    for key, value in fields.items():
        if isinstance(value, str):
            value = json.dumps(value, ensure_ascii=False).encode()
        else:
            value = b'"' + value + b'"'
        parts.append(json.dumps(key).encode() + b":" + value)
    return b"{" + b",".join(parts) + b"}"


@pytest.mark.parametrize("field,value", OVERSIZED, ids=[f"{f}-{len(v)}" for f, v in OVERSIZED])
def test_application_over_a_column_is_refused_before_the_database(server, db, field, value):
    before_err, before_out = len(err_bytes(server)), len(server.out_path.read_bytes())
    r = server.post("/api/friendship/application/", raw_application(VALID | {field: value}))
    assert r.json() == PARAM_ERROR
    assert rows(db) == ()
    server.wait_for("stdout", '"/api/friendship/application/"')
    assert long_lines(err_bytes(server)[before_err:], 1024) == []
    assert long_lines(server.out_path.read_bytes()[before_out:], 1024) == []


@pytest.mark.parametrize("field,value", [("siteName", "猫" * 255), ("siteName", "🐱" * 255),
                                         ("siteLink", "https://" + "é" * 1016), ("imgLink", "https://" + "a" * 1016),
                                         ("intro", "a" * 65535), ("intro", "猫" * 21845)])
def test_application_at_a_column_limit_is_stored_as_sent(server, db, field, value):
    assert apply(server, **(VALID | {field: value})) == OK
    [row] = rows(db)
    assert dict(zip(["siteName", "siteLink", "imgLink", "intro"], row[1:5]))[field] == value


def test_a_store_failure_logs_the_name_cut_to_256_bytes(server, db, refusing_trigger):
    refusing_trigger("INSERT")
    name = "🐱" * 255  # within the column, 1020 bytes
    before = len(err_bytes(server))
    assert apply(server, siteName=name, siteLink="https://x") == SYSTEM_ERROR
    server.wait_for("stderr", "FriendApplicationLogic CALL AddFriendship Error !!!")
    err = err_bytes(server)[before:]
    cut = ("🐱" * 64 + "…(+764 bytes)").encode()
    [line] = [l for l in err.split(b"\n") if b"AddFriendship Error, Callbacked" in l]
    assert re.search(rb"AddFriendship Error, Callbacked\.\.\. FriendShipLink\.Name = \[" + re.escape(cut) +
                     rb"\]; \[[^\]]*refused by test\]$", line), line
    assert len(line) < 400
    assert rows(db) == ()


REFUSED_LINKS = ["javascript:alert(1)", "JaVaScRiPt:alert(1)", " javascript:alert(1)", "javascript:1/alert(1)",
                 "data:text/html,<script>alert(1)</script>", "vbscript:msgbox(1)", "file:///etc/passwd",
                 "localhost:3000", "https://x\r/y", "https://x/\ny", "java\tscript:alert(1)"]
ACCEPTED_LINKS = ["http://x", "https://x", "HTTPS://X", "example.com/blog", "example.com:8080/x", "/img/a.png",
                  " https://x ", "https://x\r"]  # blanks and controls around are stripped only for the check


@pytest.mark.parametrize("field", ["siteLink", "imgLink"])
@pytest.mark.parametrize("link", REFUSED_LINKS)
def test_application_with_an_unsafe_link_is_refused(server, db, field, link):
    assert apply(server, **(VALID | {field: link})) == PARAM_ERROR
    assert rows(db) == ()


@pytest.mark.parametrize("field", ["siteLink", "imgLink"])
@pytest.mark.parametrize("link", ACCEPTED_LINKS)
def test_application_with_a_web_link_is_stored_as_sent(server, db, field, link):
    assert apply(server, **(VALID | {field: link})) == OK
    [row] = rows(db)
    assert row[2 if field == "siteLink" else 3] == link


def test_stored_links_are_listed_as_they_are(server, db):
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, status) "
                    "VALUES ('old', 'javascript:alert(1)', 'data:x', 2)")
    [link] = listed(server)["friendShipList"]
    assert (link["link"], link["imgLink"]) == ("javascript:alert(1)", "data:x")


def insert_link(db, status=1):
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, status) VALUES ('n', 'l', %s)", (status,))
        return cur.lastrowid


@pytest.mark.parametrize("body", [{"id": 0}, {"id": -3}, {}, None])
def test_delete_refusals(server, db, body):
    fid = insert_link(db)
    assert server.admin("/api/friendship/delete/", "null" if body is None else body).json() == PARAM_ERROR
    assert len(rows(db)) == 1 and rows(db)[0][0] == fid


def test_delete_of_an_unknown_id(server, db):
    assert server.admin("/api/friendship/delete/", {"id": 987654}).json() == PARAM_ERROR


@pytest.mark.parametrize("result", [0, 4, -1])
def test_approval_with_a_bad_result_is_refused(server, db, result):
    fid = insert_link(db, status=2)
    assert server.admin("/api/friendship/approval/", {"id": fid, "result": result}).json() == PARAM_ERROR
    assert rows(db)[0][5] == 2


def test_approval_of_an_unknown_id_and_to_the_same_status(server, db):
    fid = insert_link(db, status=2)
    assert server.admin("/api/friendship/approval/", {"id": fid + 1, "result": 2}).json() == PARAM_ERROR
    assert server.admin("/api/friendship/approval/", {"ID": fid, "Result": 2}).json() == OK


@pytest.mark.parametrize("path,body", [("/api/friendship/delete/", {"id": 0}),
                                       ("/api/friendship/approval/", {"id": 0, "result": 3}),
                                       ("/api/friendship/unshow/", {})])
def test_non_administrators_change_nothing(server, db, path, body):
    fid = insert_link(db, status=2)
    body = body | {"id": fid} if "id" in body else body
    r = server.post(path, body, {"Authorization": "Bearer not-the-token"})
    assert r.status == 403
    assert rows(db)[0][0] == fid and rows(db)[0][5] == 2


def test_concurrent_applications_are_each_stored_once(server, db):
    def one(i):
        return apply(server, siteName=f"site {i}", siteLink=f"https://{i}.example")

    with ThreadPoolExecutor(max_workers=32) as pool:
        answers = list(pool.map(one, range(300)))
    assert answers == [OK] * 300
    assert sorted(r[1] for r in rows(db)) == sorted(f"site {i}" for i in range(300))


def test_routes_answer_the_banner_for_get_and_redirect_without_slash(server):
    assert server.request("GET", "/api/friendship/application/").header("content-type").startswith("text/plain")
    r = server.post("/api/friendship/list", "{}")
    assert (r.status, r.header("location")) == (307, "/api/friendship/list/")


@pytest.fixture(scope="module")
def dead_db_server(mariadb):
    from harness import Server
    s = Server(settings_text(mariadb.settings(port=str(free_port()))))
    yield s
    s.stop()


def test_with_the_database_down(dead_db_server):
    s = dead_db_server
    assert s.post("/api/friendship/list/", "{}").json() == SYSTEM_ERROR
    assert "FriendShipListLogic dao.DB.Find ERROR [" in s.wait_for("stderr", "FriendShipListLogic")

    assert apply(s, siteName="n", siteLink="l") == SYSTEM_ERROR
    err = s.wait_for("stderr", "FriendApplicationLogic CALL")
    assert re.search(r"AddFriendship Begin Error, FriendShipLink\.Name = \[n\], : \[.+\]\n"
                     r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d FriendApplicationLogic CALL AddFriendship Error !!!\n", err)

    assert s.admin("/api/friendship/delete/", {"id": 5}).json() == SYSTEM_ERROR
    err = s.wait_for("stderr", "DELETE Friendship ERROR")
    assert re.search(r"DeleteFriendshipByID DB\.Begin\(\) Error, ID is \[.+\]\n\n"
                     r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d DELETE Friendship ERROR ! id = \[5\]\n", err)

    # A lookup that fails is the database's fault: a system error, not a parameter error.
    assert s.admin("/api/friendship/approval/", {"id": 5, "result": 2}).json() == SYSTEM_ERROR


@pytest.fixture
def refusing_trigger(db):
    """Makes the server refuse one kind of statement on friendship, then lifts it."""
    made = []

    def refuse(event):
        with db.cursor() as cur:
            cur.execute(f"CREATE TRIGGER refuse_{event.lower()} BEFORE {event} ON friendship FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'")
        made.append(event)

    yield refuse
    with db.cursor() as cur:
        for event in made:
            cur.execute(f"DROP TRIGGER IF EXISTS refuse_{event.lower()}")


def test_a_refused_status_change_is_rolled_back(server, db, refusing_trigger):
    fid = insert_link(db, status=1)
    refusing_trigger("UPDATE")
    assert server.admin("/api/friendship/approval/", {"id": fid, "result": 2}).json() == SYSTEM_ERROR
    err = server.wait_for("stderr", f"update friendship statue error! fid = [{fid}]")
    assert re.search(rf"UpdateFriendStatusByID Error, Callbacked\.\.\. fid = \[{fid}\]; \[.*refused by test.*\]\n"
                     rf"\d{{4}}/\d\d/\d\d \d\d:\d\d:\d\d update friendship statue error! fid = \[{fid}\]\n", err)
    assert rows(db)[0][5] == 1


def test_a_refused_delete_is_a_system_error(server, db, refusing_trigger):
    fid = insert_link(db)
    refusing_trigger("DELETE")
    assert server.admin("/api/friendship/delete/", {"id": fid}).json() == SYSTEM_ERROR
    assert f"DELETE Friendship ERROR ! id = [{fid}]" in server.wait_for("stderr", f"DELETE Friendship ERROR ! id = [{fid}]")
    assert [r[0] for r in rows(db)] == [fid]
