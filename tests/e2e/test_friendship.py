"""Friendship links end to end, effects checked in the table."""

import re
from concurrent.futures import ThreadPoolExecutor

import pytest

from support import ADMIN, OK, PARAM_ERROR, SYSTEM_ERROR, free_port, settings_text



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


def test_application_the_column_cannot_hold_is_rolled_back(server, db):
    assert apply(server, siteName="x" * 300, siteLink="b") == SYSTEM_ERROR
    err = server.wait_for("stderr", "FriendApplicationLogic CALL AddFriendship Error !!!")
    assert re.search(r"AddFriendship Error, Callbacked\.\.\. FriendShipLink\.Name = \[x{300}\]; \[.+\]\n"
                     r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d FriendApplicationLogic CALL AddFriendship Error !!!", err)
    assert rows(db) == ()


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
    from support import Server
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
