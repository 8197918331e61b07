"""The administrator's routes of the operator's port."""

import pytest

from harness import ADMIN
from support.answers import OK, PARAM_ERROR

STATUS_APPLIED, STATUS_SHOWN, STATUS_HIDDEN = 1, 2, 3
INT64_MAX = 2**63 - 1


def link_body(i):
    return {"siteName": f"site {i}", "siteLink": f"https://site{i}.example/",
            "imgLink": f"https://site{i}.example/a.png", "intro": f"intro {i}"}


@pytest.fixture
def known_links(operator_server, db):
    """Seven links: three shown, one hidden, two waiting, one with the schema's default status 0.

    Returns the ids in creation order."""
    server, _ = operator_server
    for i in range(6):
        assert server.post("/api/friendship/application/", link_body(i)).json() == OK
    with db.cursor() as cur:
        cur.execute("SELECT id FROM friendship ORDER BY id")
        ids = [row[0] for row in cur.fetchall()]
    for fid, result in [(ids[0], 2), (ids[1], 2), (ids[2], 2), (ids[3], 3)]:
        assert server.admin("/api/friendship/approval/", {"id": fid, "result": result}).json() == OK
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro) VALUES ('old', 'ftp://x', '', '')")
        ids.append(cur.lastrowid)
    return ids


COUNTS = {"applied": 2, "shown": 3, "hidden": 1, "other": 1}

# (request body, indexes into the known ids in the expected order, total)
LIST_CASES = [
    ({}, [6, 5, 4, 3, 2, 1, 0], 7),
    ({"status": 0, "page": 0, "size": 0}, [6, 5, 4, 3, 2, 1, 0], 7),
    ({"status": STATUS_SHOWN}, [2, 1, 0], 3),
    ({"status": STATUS_SHOWN, "size": 2}, [2, 1], 3),
    ({"status": STATUS_SHOWN, "size": 2, "page": 2}, [0], 3),
    ({"status": STATUS_SHOWN, "size": 2, "page": 3}, [], 3),
    ({"status": STATUS_APPLIED}, [5, 4], 2),
    ({"status": STATUS_HIDDEN}, [3], 1),
    ({"page": 2, "size": 3}, [3, 2, 1], 7),
    ({"size": 100}, [6, 5, 4, 3, 2, 1, 0], 7),
    ({"page": INT64_MAX, "size": 100}, [], 7),
]


@pytest.mark.parametrize("body,order,total", LIST_CASES)
def test_list_by_status_with_paging_and_counts(operator_server, known_links, body, order, total):
    _, op = operator_server
    answer = op.admin("/api/admin/friendship/list/", body).json()
    assert answer["header"] == OK["header"]
    assert answer["total"] == total
    assert answer["counts"] == COUNTS
    assert [link["id"] for link in answer["friendShipList"]] == [known_links[i] for i in order]


def test_list_writes_links_as_the_public_list(operator_server, known_links):
    server, op = operator_server
    public = server.post("/api/friendship/list/", "{}").json()["friendShipList"]
    shown = op.admin("/api/admin/friendship/list/", {"status": STATUS_SHOWN}).json()["friendShipList"]
    assert sorted(shown, key=lambda link: link["id"]) == sorted(public, key=lambda link: link["id"])
    assert list(shown[0]) == list(public[0]) == ["id", "siteName", "link", "imgLink", "intro", "status"]


@pytest.mark.parametrize("body", [
    {"status": -1}, {"status": 4}, {"page": -1}, {"size": -1}, {"size": 101},
    {"status": "1"}, {"page": 1.5}, "[", "[]",
])
def test_list_refuses_values_out_of_range(operator_server, db, body):
    _, op = operator_server
    assert op.admin("/api/admin/friendship/list/", body).json() == PARAM_ERROR


def stored_link(db, fid):
    with db.cursor() as cur:
        cur.execute("SELECT siteName, siteLink, imgLink, intro, status FROM friendship WHERE id = %s", (fid,))
        return cur.fetchone()


EDIT = {"siteName": "renamed", "siteLink": "https://new.example/", "imgLink": "https://new.example/i.png",
        "intro": "new words"}

# (fields sent besides the id, answer, the fields stored afterwards or None for unchanged)
UPDATE_CASES = [
    (EDIT, OK, ("renamed", "https://new.example/", "https://new.example/i.png", "new words")),
    ({**EDIT, "imgLink": "", "intro": ""}, OK, ("renamed", "https://new.example/", "", "")),
    ({**link_body(4)}, OK, None),  # the same values again: still found
    ({**EDIT, "siteName": ""}, PARAM_ERROR, None),
    ({**EDIT, "siteLink": ""}, PARAM_ERROR, None),
    ({"siteName": "only"}, PARAM_ERROR, None),
]


@pytest.mark.parametrize("fields,answer,stored", UPDATE_CASES)
def test_update_edits_the_four_fields(operator_server, known_links, db, fields, answer, stored):
    _, op = operator_server
    fid = known_links[4]
    before = stored_link(db, fid)
    assert op.admin("/api/admin/friendship/update/", {"id": fid, **fields}).json() == answer
    after = stored_link(db, fid)
    assert after == (before if stored is None else stored + (STATUS_APPLIED,))


@pytest.mark.parametrize("fid", [0, -3, "missing"])
def test_update_of_no_such_link_is_refused(operator_server, known_links, db, fid):
    _, op = operator_server
    if fid == "missing":
        fid = max(known_links) + 1000
    assert op.admin("/api/admin/friendship/update/", {"id": fid, **EDIT}).json() == PARAM_ERROR
    with db.cursor() as cur:
        cur.execute("SELECT count(*) FROM friendship WHERE siteName = 'renamed'")
        assert cur.fetchone()[0] == 0


@pytest.fixture
def tags(operator_server, db):
    server, _ = operator_server
    for name in ["alpha", "beta"]:
        assert server.admin("/api/tag/add", {"name": name}).json() == OK
    with db.cursor() as cur:
        cur.execute("SELECT id FROM tags ORDER BY id")
        return [row[0] for row in cur.fetchall()]


def tag_names(db):
    with db.cursor() as cur:
        cur.execute("SELECT name FROM tags ORDER BY id")
        return [row[0] for row in cur.fetchall()]


# (index of the tag or an id no tag has, answer, names left)
DELETE_CASES = [
    (0, OK, ["beta"]),
    (1, OK, ["alpha"]),
    ("missing", PARAM_ERROR, ["alpha", "beta"]),
    ("zero", PARAM_ERROR, ["alpha", "beta"]),
]


def pick(ids, which):
    return {"missing": max(ids) + 1000, "zero": 0}.get(which, ids[which] if isinstance(which, int) else which)


@pytest.mark.parametrize("which,answer,left", DELETE_CASES)
def test_tag_delete(operator_server, tags, db, which, answer, left):
    _, op = operator_server
    assert op.admin("/api/admin/tag/delete/", {"id": pick(tags, which)}).json() == answer
    assert tag_names(db) == left


# (index, new name, answer, names afterwards)
RENAME_CASES = [
    (0, "gamma", OK, ["gamma", "beta"]),
    (1, "标签", OK, ["alpha", "标签"]),
    (0, "alpha", OK, ["alpha", "beta"]),
    (0, "", PARAM_ERROR, ["alpha", "beta"]),
    ("missing", "gamma", PARAM_ERROR, ["alpha", "beta"]),
    ("zero", "gamma", PARAM_ERROR, ["alpha", "beta"]),
]


@pytest.mark.parametrize("which,name,answer,names", RENAME_CASES)
def test_tag_rename(operator_server, tags, db, which, name, answer, names):
    _, op = operator_server
    assert op.admin("/api/admin/tag/rename/", {"id": pick(tags, which), "name": name}).json() == answer
    assert tag_names(db) == names


ADMIN_ROUTES = {
    "/api/admin/friendship/list/": {},
    "/api/admin/friendship/update/": {"id": 1, **EDIT},
    "/api/admin/tag/delete/": {"id": 1},
    "/api/admin/tag/rename/": {"id": 1, "name": "x"},
}


@pytest.mark.parametrize("path", ADMIN_ROUTES)
@pytest.mark.parametrize("headers", [{}, {"Authorization": "Bearer wrong"}, {"Authorization": ADMIN["Authorization"][:-1]}])
def test_admin_routes_refuse_without_the_token(operator_server, path, headers):
    _, op = operator_server
    r = op.post(path, ADMIN_ROUTES[path], headers)
    assert r.status == 403
    assert r.json() == {"code": 403, "msg": "拒绝服务"}


@pytest.mark.parametrize("path", ADMIN_ROUTES)
def test_admin_routes_live_on_the_operator_port_only(operator_server, path):
    server, _ = operator_server
    r = server.admin(path, ADMIN_ROUTES[path])
    assert (r.status, r.body) == (404, b"404 page not found")


def test_design_routes_answer_on_the_operator_port_behind_the_same_gate(operator_server, db):
    server, op = operator_server
    assert op.post("/api/tag/add", {"name": "t"}).status == 403
    assert op.admin("/api/tag/add", {"name": "t"}).json() == OK
    assert op.post("/api/tag/list", "{}").body == server.post("/api/tag/list", "{}").body
    assert op.post("/api/admin/", "{}").body == server.post("/api/admin/", "{}").body == b'{"msg":"admin"}'
