"""The operator's routes for the groups of links (with [public]): saving,
deleting and ordering groups, placing links and ordering a group's links, as
the public routes then show them."""

import pytest

from harness import ADMIN, query
from public_pages import empty_groups
from support.answers import OK, PARAM_ERROR


@pytest.fixture
def op(pages, db):
    empty_groups(db)
    with db.cursor() as cur:
        cur.executemany("INSERT INTO friendship (id, siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, '', '', 2)", [(i, f"site{i}", f"https://s{i}.example/") for i in range(1, 7)])
    yield pages[1]
    empty_groups(db)


def save(op, **group):
    return op.admin("/api/admin/groups/save/", group).json()


def create(op, name, **rest):
    answer = save(op, name=name, **rest)
    assert answer["header"] == OK["header"], answer
    return answer["id"]


def groups(op):
    answer = op.admin("/api/admin/groups/", {}).json()
    assert answer["header"] == OK["header"]
    return answer["groups"]


def layout(op):
    """(name, [link ids]) of each group in order."""
    return [(g["name"], g["links"]) for g in groups(op)]


def public_layout(server):
    return [(g["name"], [link["id"] for link in g["links"]])
            for g in server.request("GET", "/api/public/links").json()["groups"]]


def place(op, link, group, position=0):
    return op.admin("/api/admin/groups/place/", {"linkId": link, "groupId": group, "position": position}).json()


def test_groups_are_created_last_renamed_and_hidden(pages, op):
    server, _ = pages
    friends = create(op, "friends", description="People I read")
    tools = create(op, "tools")
    assert groups(op) == [
        {"id": friends, "name": "friends", "description": "People I read", "position": 0, "shown": 1, "links": []},
        {"id": tools, "name": "tools", "description": "", "position": 1, "shown": 1, "links": []},
    ]
    assert save(op, id=tools, name="toolbox", description="Handy", shown=0) == {**OK, "id": tools}
    assert groups(op)[1] == {"id": tools, "name": "toolbox", "description": "Handy", "position": 1, "shown": 0,
                             "links": []}
    assert place(op, 1, tools) == OK
    assert public_layout(server) == [("friends", []), ("", [2, 3, 4, 5, 6])]
    assert server.request("GET", "/api/public/links?group=toolbox").status == 400


@pytest.mark.parametrize("body", [
    {"name": ""}, {}, {"name": "x" * 256}, {"name": "ok", "shown": 2}, {"name": "ok", "id": -1},
    {"name": "ok", "id": 999999}, {"name": "friends"}, {"name": "FRIENDS"}, {"name": "ok", "description": 5},
])
def test_a_refused_save_changes_nothing(op, body):
    create(op, "friends")
    before = groups(op)
    assert op.admin("/api/admin/groups/save/", body).json() == PARAM_ERROR
    assert groups(op) == before


def test_a_group_keeps_its_own_name_and_a_long_name_in_characters_fits(op):
    friends = create(op, "friends")
    assert save(op, id=friends, name="friends", description="again")["header"] == OK["header"]
    assert create(op, "猫" * 255)


def test_groups_are_ordered_by_the_full_list_only(pages, op):
    server, _ = pages
    a, b, c = (create(op, name) for name in "abc")
    for link, group in ((1, a), (2, b), (3, c)):
        assert place(op, link, group) == OK
    for ids in ([c, a], [c, a, b, b], [c, a, b, 999999], [], [c, a, a]):
        assert op.admin("/api/admin/groups/order/", {"ids": ids}).json() == PARAM_ERROR, ids
        assert [g["name"] for g in groups(op)] == ["a", "b", "c"]
    assert op.admin("/api/admin/groups/order/", {"ids": [c, a, b]}).json() == OK
    assert [(g["name"], g["position"]) for g in groups(op)] == [("c", 0), ("a", 1), ("b", 2)]
    assert public_layout(server) == [("c", [3]), ("a", [1]), ("b", [2]), ("", [4, 5, 6])]


def test_placing_a_link_shifts_the_others(pages, op, db):
    server, _ = pages
    a, b = create(op, "a"), create(op, "b")
    for link in (1, 2, 3):
        assert place(op, link, a, 99) == OK  # past the end: last
    assert layout(op) == [("a", [1, 2, 3]), ("b", [])]
    assert place(op, 4, a, 1) == OK
    assert layout(op) == [("a", [1, 4, 2, 3]), ("b", [])]
    assert place(op, 3, a, 0) == OK  # within its group
    assert layout(op) == [("a", [3, 1, 4, 2]), ("b", [])]
    assert place(op, 1, b) == OK  # to another group: the old one closes up
    assert layout(op) == [("a", [3, 4, 2]), ("b", [1])]
    assert query(db, "SELECT link_id, position FROM link_places WHERE group_id = %s ORDER BY position", a) \
        == ((3, 0), (4, 1), (2, 2))
    assert place(op, 4, 0) == OK  # ungrouped
    assert layout(op) == [("a", [3, 2]), ("b", [1])]
    assert public_layout(server) == [("a", [3, 2]), ("b", [1]), ("", [4, 5, 6])]


@pytest.mark.parametrize("body", [
    {"linkId": 999999, "groupId": 0}, {"linkId": 1, "groupId": 999999}, {"linkId": 0, "groupId": 0},
    {"linkId": 1, "groupId": -1}, {"linkId": 1, "groupId": 0, "position": -1},
])
def test_a_refused_place_changes_nothing(op, body):
    a = create(op, "a")
    assert place(op, 1, a) == OK
    body = {k: (a if v == "a" else v) for k, v in body.items()}
    assert op.admin("/api/admin/groups/place/", body).json() == PARAM_ERROR
    assert layout(op) == [("a", [1])]


def test_a_groups_links_are_ordered_by_the_full_list_only(pages, op):
    server, _ = pages
    a, b = create(op, "a"), create(op, "b")
    for link in (1, 2, 3):
        assert place(op, link, a, 99) == OK
    assert place(op, 4, b) == OK
    order = "/api/admin/groups/links/order/"
    for body in ({"groupId": a, "ids": [3, 1]}, {"groupId": a, "ids": [3, 1, 2, 4]}, {"groupId": a, "ids": []},
                 {"groupId": a, "ids": [3, 3, 1]}, {"groupId": 999999, "ids": []}, {"groupId": 0, "ids": [1]}):
        assert op.admin(order, body).json() == PARAM_ERROR, body
        assert layout(op) == [("a", [1, 2, 3]), ("b", [4])]
    assert op.admin(order, {"groupId": a, "ids": [3, 1, 2]}).json() == OK
    assert layout(op) == [("a", [3, 1, 2]), ("b", [4])]
    assert public_layout(server)[0] == ("a", [3, 1, 2])


def test_deleting_a_group_ungroups_its_links_and_nothing_else(pages, op, db):
    server, _ = pages
    a, b, c = (create(op, name) for name in "abc")
    assert place(op, 1, a) == OK and place(op, 2, b) == OK and place(op, 3, b, 1) == OK and place(op, 4, c) == OK
    assert op.admin("/api/admin/groups/delete/", {"id": b}).json() == OK
    assert [(g["name"], g["position"], g["links"]) for g in groups(op)] == [("a", 0, [1]), ("c", 1, [4])]
    assert public_layout(server) == [("a", [1]), ("c", [4]), ("", [2, 3, 5, 6])]
    assert query(db, "SELECT COUNT(*) FROM friendship") == ((6,),)
    for body in ({"id": b}, {"id": 0}, {}):
        assert op.admin("/api/admin/groups/delete/", body).json() == PARAM_ERROR


def test_a_deleted_link_leaves_its_group(op, db):
    a = create(op, "a")
    assert place(op, 1, a) == OK and place(op, 2, a, 1) == OK
    assert op.server.post("/api/friendship/delete/", {"id": 1}, ADMIN).json() == OK
    assert layout(op) == [("a", [2])]


@pytest.mark.parametrize("path", ["/api/admin/groups/", "/api/admin/groups/save/", "/api/admin/groups/delete/",
                                  "/api/admin/groups/order/", "/api/admin/groups/place/",
                                  "/api/admin/groups/links/order/"])
def test_every_group_route_is_the_administrators(op, path):
    create(op, "a")
    r = op.post(path, {"id": 1, "name": "b", "ids": [], "linkId": 1, "groupId": 0})
    assert r.status == 403
    assert [g["name"] for g in groups(op)] == ["a"]
    assert op.server.request("POST", path, {}).status == 404  # the operator's port only


def test_the_operators_export_carries_the_groups_and_each_links_place(op):
    friends = create(op, "friends", description="People I read")
    tools = create(op, "tools", shown=0)
    for link, group, position in [(3, friends, 0), (1, friends, 0), (2, tools, 0)]:
        assert place(op, link, group, position) == OK
    document = op.admin("/api/admin/export/", {}).json()
    assert document["groups"] == [
        {"name": "friends", "description": "People I read", "position": 0, "shown": 1},
        {"name": "tools", "description": "", "position": 1, "shown": 0}]
    places = {link["siteLink"]: (link["group"], link.get("position")) for link in document["links"]}
    assert places == {"https://s1.example/": ("friends", 0), "https://s3.example/": ("friends", 1),
                      "https://s2.example/": ("tools", 0), **{f"https://s{i}.example/": ("", None) for i in (4, 5, 6)}}
