"""The uniform pipeline through real routes: decoding, checks, the answer's form."""

import pytest

from harness import ADMIN
from log_wait import wait_for_more

PARAM_ERROR = '{"code":400,"msg":"参数错误"}'.encode()


def insert_link(db):
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, status) VALUES ('n', 'l', 2)")
        return cur.lastrowid


def link_ids(db):
    with db.cursor() as cur:
        cur.execute("SELECT id FROM friendship")
        return [r[0] for r in cur.fetchall()]


@pytest.mark.parametrize("body", ["", "   ", "[]", '"x"', "5", "true", "{", '{"a":}', "nul"])
def test_undecodable_list_bodies(server, db, body):
    before = server.stderr().count("EasyHandler: BindJSON ERROR!!!")
    r = server.post("/api/friendship/list/", body)
    assert (r.status, r.body) == (200, PARAM_ERROR)
    assert wait_for_more(server, "EasyHandler: BindJSON ERROR!!!", before).count("EasyHandler: BindJSON ERROR!!!") > before


@pytest.mark.parametrize("body", ["{}", "null", ' {"x":[1,{"y":null}]} trailing garbage', '{"a":1}{'])
def test_list_accepts_objects_and_null(server, db, body):
    assert server.post("/api/friendship/list/", body).json()["header"]["code"] == 200


@pytest.mark.parametrize("template", ['{{"ID":{id}}}', '{{"iD":{id}}}', '{{"id":1,"id":{id}}}',
                                      '{{"id":{id},"id":null}}', '{{"id":{id},"extra":{{"a":[1,2]}}}}',
                                      '{{"id":{id}}} {{not json'])
def test_member_rules_select_the_id(server, db, template):
    fid = insert_link(db)
    r = server.admin("/api/friendship/delete/", template.format(id=fid))
    assert r.json() == {"header": {"code": 200, "msg": "ok"}}
    assert fid not in link_ids(db)


@pytest.mark.parametrize("body", ['{"id":"ID"}', '{"id":5.0}', '{"id":5e0}', '{"id":true}',
                                  '{"id":99999999999999999999}', '{"id":5,"extra":}'])
def test_number_and_syntax_failures(server, db, body):
    fid = insert_link(db)
    assert server.admin("/api/friendship/delete/", body.replace("ID", str(fid))).body == PARAM_ERROR
    assert link_ids(db) == [fid]


def test_null_body_runs_the_check_on_a_zero_record(server, db):
    before = server.stderr().count("BindJSON")
    assert server.admin("/api/friendship/delete/", "null").body == PARAM_ERROR
    assert server.stderr().count("BindJSON") == before  # a refusal by the check logs nothing


def test_content_type_is_ignored_and_the_query_never_read(server, db):
    fid = insert_link(db)
    headers = {"Authorization": ADMIN["Authorization"], "Content-Type": "text/plain"}
    assert server.post(f"/api/friendship/delete/?id={fid}", "", headers).body == PARAM_ERROR
    assert server.post("/api/friendship/delete/", f'{{"id":{fid}}}', headers).json()["header"]["code"] == 200
    form = {"Authorization": ADMIN["Authorization"], "Content-Type": "application/x-www-form-urlencoded"}
    assert server.post("/api/friendship/delete/", f"id={fid}", form).body == PARAM_ERROR


def test_answers_are_compact_json_with_status_200(server, db):
    r = server.post("/api/friendship/list/", "{}")
    assert r.status == 200
    assert r.header("content-type") == "application/json; charset=utf-8"
    assert b" " not in r.body and not r.body.endswith(b"\n")
