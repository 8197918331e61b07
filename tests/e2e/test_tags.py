"""Tags end to end: list in creation order with RFC 3339 times, the administrator's add."""

import re
from concurrent.futures import ThreadPoolExecutor
from datetime import datetime

import pytest

from harness import ADMIN, Server, settings_text
from log_wait import wait_for_new
from support.answers import OK, PARAM_ERROR, SYSTEM_ERROR
from support.ports import free_port



def names(db):
    with db.cursor() as cur:
        cur.execute("SELECT name FROM tags ORDER BY id")
        return [r[0] for r in cur.fetchall()]


def tag_list(server):
    r = server.post("/api/tag/list", "{}")
    assert r.status == 200 and r.header("content-type") == "application/json; charset=utf-8"
    return r


def test_empty_list_exactly(server, db):
    assert tag_list(server).body == b'{"header":{"code":200,"msg":"ok"},"total":0,"tags":[]}'
    assert server.post("/api/tag/list", "null").json()["total"] == 0


def test_list_decode_failure(server, db):
    assert server.post("/api/tag/list", "").json() == PARAM_ERROR
    assert "EasyHandler: BindJSON ERROR!!!" in server.wait_for("stderr", "EasyHandler: BindJSON ERROR!!!")


def test_added_tags_come_in_creation_order(server, db):
    with db.cursor() as cur:
        cur.execute("INSERT INTO tags (name, create_time) VALUES ('later', '2030-01-01 00:00:00'),"
                    "('earlier', '2020-01-01 00:00:00')")
    for body in ({"name": "news"}, {"NAME": "go"}, {"name": " "}, {"name": "猫🐱"}):
        assert server.admin("/api/tag/add", body).json() == OK
    listing = tag_list(server).json()
    assert listing["total"] == len(listing["tags"]) == 6
    assert [t["name"] for t in listing["tags"]] == ["earlier", "news", "go", " ", "猫🐱", "later"]
    for t in listing["tags"]:
        assert list(t) == ["id", "name", "create_time", "article_total"] and t["article_total"] == 10


@pytest.mark.parametrize("body", ["{}", '{"name":""}', '{"name":null}'])
def test_add_refuses_an_empty_name(server, db, body):
    assert server.admin("/api/tag/add", body).json() == PARAM_ERROR
    err = server.wait_for("stderr", "Check Add Tag Error! name = []")
    assert re.search(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Check Add Tag Error! name = \[\]$", err, re.M)
    assert names(db) == []


@pytest.mark.parametrize("body", ['{"name":5}', "[]", '"x"', ""])
def test_add_decode_failures(server, db, body):
    assert server.admin("/api/tag/add", body).json() == PARAM_ERROR
    assert names(db) == []


def test_add_is_the_administrators(server, db):
    r = server.post("/api/tag/add", {"name": "x"})
    assert (r.status, r.json()) == (403, {"code": 403, "msg": "拒绝服务"})
    assert names(db) == []


CHECK_LINE = rb"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Check Add Tag Error! name = \[(.*)\]$"


@pytest.mark.parametrize("body,logged", [
    ('{"name":"%s"}' % ("y" * 256), "y" * 256),  # fits the log, not the column
    ('{"name":"%s"}' % ("y" * 300), "y" * 256 + "…(+44 bytes)"),
    ('{"name":"%s"}' % ("猫" * 256), "猫" * 85 + "…(+513 bytes)"),
    (b'{"name":"' + b"\xff" * 600_000 + b'"}', "\ufffd" * 85 + "…(+1799745 bytes)"),
], ids=["256-ascii", "300-ascii", "256-cjk", "600k-invalid-utf8"])
def test_add_refuses_a_name_over_255_characters(server, db, body, logged):
    before = len(server.err_path.read_bytes())
    assert server.admin("/api/tag/add", body.encode() if isinstance(body, str) else body).json() == PARAM_ERROR
    assert names(db) == []
    new = wait_for_new(server.err_path, before, CHECK_LINE)
    assert re.findall(CHECK_LINE, new, re.M) == [logged.encode()]
    assert max(len(line) for line in new.split(b"\n")) < 300 + 60


@pytest.mark.parametrize("name", ["y" * 255, "猫" * 255, "🐱" * 255])
def test_add_accepts_a_name_of_255_characters(server, db, name):
    assert server.admin("/api/tag/add", {"name": name}).json() == OK
    assert names(db) == [name]


@pytest.fixture
def refused_tag_inserts(db):
    with db.cursor() as cur:
        cur.execute("CREATE TRIGGER refuse_tag_insert BEFORE INSERT ON tags FOR EACH ROW "
                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'")
    yield
    with db.cursor() as cur:
        cur.execute("DROP TRIGGER IF EXISTS refuse_tag_insert")


def test_a_refused_insert_logs_the_name_cut_to_256_bytes(server, db, refused_tag_inserts):
    before_err, before_out = len(server.err_path.read_bytes()), len(server.out_path.read_bytes())
    assert server.admin("/api/tag/add", {"name": "🐱" * 255}).json() == SYSTEM_ERROR
    cut = re.escape(("🐱" * 64 + "…(+764 bytes)").encode())
    err = wait_for_new(server.err_path, before_err, rb"Add Tag Error, name = .*\n")
    assert re.search(rb"AddTag Error, Callbacked\.\.\. tagName = \[" + cut + rb"\]; \[[^\]]*refused by test\]\n"
                     rb"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Add Tag Error, name = \[" + cut + rb"\]\n", err), err
    assert max(len(line) for line in err.split(b"\n")) < 400
    out = wait_for_new(server.out_path, before_out, rb"refused by test\n")
    assert re.search(rb"\[SQL\] [^\n]*refused by test\n", out), out
    assert names(db) == []


def test_concurrent_adds_are_all_stored(server, db):
    with ThreadPoolExecutor(max_workers=16) as pool:
        answers = list(pool.map(lambda i: server.admin("/api/tag/add", {"name": f"t{i}"}).json(), range(100)))
    assert answers == [OK] * 100
    assert sorted(names(db)) == sorted(f"t{i}" for i in range(100))


def test_delete_route_is_the_gate_alone(server, db):
    server.admin("/api/tag/add", {"name": "keep"})
    r = server.post("/api/tag/delete", '{"name":"keep"}', ADMIN)
    assert (r.status, r.body, r.header("content-type")) == (200, b"", None)
    assert names(db) == ["keep"]


@pytest.mark.parametrize("tz,stored,expected", [
    ("UTC", "2020-07-03 21:03:07", "2020-07-03T21:03:07Z"),
    ("UTC", "2020-07-03 21:03:07.250000", "2020-07-03T21:03:07.25Z"),
    ("Asia/Shanghai", "2020-07-03 21:03:07", "2020-07-03T21:03:07+08:00"),
    ("Asia/Shanghai", "2020-07-03 21:03:07.000001", "2020-07-03T21:03:07.000001+08:00"),
    ("America/New_York", "2020-01-15 08:00:00", "2020-01-15T08:00:00-05:00"),
    ("America/New_York", "2020-07-15 08:00:00", "2020-07-15T08:00:00-04:00"),
    ("Asia/Shanghai", None, "0001-01-01T00:00:00Z"),
    ("Asia/Shanghai", "0000-00-00 00:00:00", "0001-01-01T00:00:00Z"),
])
def test_create_time_in_the_local_zone(start_server, mariadb, db, tz, stored, expected):
    with db.cursor() as cur:
        cur.execute("SET SESSION sql_mode = ''")
        cur.execute("INSERT INTO tags (name, create_time) VALUES ('t', %s)", (stored,))
    s = start_server(settings_text(mariadb.settings()), env={"TZ": tz})
    [tag] = s.post("/api/tag/list", "{}").json()["tags"]
    assert tag["create_time"] == expected


def test_an_added_tag_reads_back_as_the_local_time(start_server, mariadb, db):
    s = start_server(settings_text(mariadb.settings()), env={"TZ": "Asia/Shanghai"})
    before = datetime.now().astimezone()
    assert s.admin("/api/tag/add", {"name": "now"}).json() == OK
    [tag] = s.post("/api/tag/list", "{}").json()["tags"]
    assert tag["create_time"].endswith("+08:00")
    created = datetime.fromisoformat(tag["create_time"])
    assert abs((created - before).total_seconds()) < 60


def test_with_the_database_down(mariadb):
    s = Server(settings_text(mariadb.settings(port=str(free_port()))))
    try:
        assert s.post("/api/tag/list", "{}").json() == SYSTEM_ERROR
        assert "QueryAllTagsOrderByTime Error!!!" in s.wait_for("stderr", "QueryAllTagsOrderByTime Error!!!")
        assert s.admin("/api/tag/add", {"name": "n"}).json() == SYSTEM_ERROR
        err = s.wait_for("stderr", "Add Tag Error")
        assert re.search(r"AddTag Begin Error, Name = \[n\], : \[.+\]\n"
                         r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Add Tag Error, name = \[n\]\n", err)
    finally:
        s.stop()
