"""The blog's public pages with [public]: the shown links in their formats,
random links, the owner's card, HTTP caching and cross-origin reading."""

import json
from pathlib import Path

import pytest

from harness import ADMIN, query, settings_text
from public_pages import SHOWN, empty_groups, start_public, store_fixture
from support.answers import OK, PARAM_ERROR

GOLDEN = Path(__file__).parent / "fixtures" / "public"
WIDGET_FILE = Path(__file__).resolve().parents[2] / "web-widget" / "widget.js"
LINKS = "/api/public/links"
RANDOM = "/api/public/links/random"
CARD = "/api/public/card"
WIDGET = "/api/public/widget.js"


@pytest.fixture(scope="module")
def pages(mariadb):
    server, op = start_public(mariadb, "cors_origins=https://blog.example\n")
    yield server, op
    server.stop()


@pytest.fixture
def fixture_db(db):
    store_fixture(db)
    yield db
    empty_groups(db)


def get(server, path, headers=None, method="GET"):
    return server.request(method, path, None, headers)


@pytest.mark.parametrize("fmt,content_type", [
    ("brindlet", "application/json; charset=utf-8"),
    ("fcircle", "application/json; charset=utf-8"),
    ("theme", "application/json; charset=utf-8"),
    ("opml", "text/x-opml; charset=utf-8"),
])
def test_every_format_answers_its_exact_bytes(pages, fixture_db, fmt, content_type):
    server, _ = pages
    r = get(server, f"{LINKS}?format={fmt}")
    assert r.status == 200
    assert r.header("Content-Type") == content_type
    assert r.body == (GOLDEN / f"links.{fmt}").read_bytes()
    # The stored markup arrives as text: escaped, never as a tag.
    assert b"<script>" not in r.body and b"alert(1)" in r.body
    assert b"\\u003cscript\\u003e" in r.body or b"&lt;script&gt;" in r.body


def test_the_default_format_is_brindlet_and_unknown_parameters_are_ignored(pages, fixture_db):
    server, _ = pages
    plain = get(server, LINKS)
    assert plain.body == (GOLDEN / "links.brindlet").read_bytes()
    busted = get(server, f"{LINKS}?_=1700000000&format=brindlet&x")
    assert (busted.status, busted.body, busted.header("ETag")) == (200, plain.body, plain.header("ETag"))
    # Each format has its own tag.
    assert get(server, f"{LINKS}?format=fcircle").header("ETag") != plain.header("ETag")


def test_groups_by_position_ungrouped_last_hidden_groups_and_unshown_links_left_out(pages, fixture_db):
    server, _ = pages
    groups = get(server, LINKS).json()["groups"]
    assert [g["name"] for g in groups] == ["tools", "friends", ""]
    assert [link["id"] for g in groups for link in g["links"]] == SHOWN


@pytest.mark.parametrize("group,names,ids", [
    ("tools", ["tools"], [11]),
    ("friends", ["friends"], [12, 10]),
    ("", [""], [15, 16]),
])
def test_one_group(pages, fixture_db, group, names, ids):
    server, _ = pages
    groups = get(server, f"{LINKS}?group={group}").json()["groups"]
    assert [g["name"] for g in groups] == names
    assert [link["id"] for link in groups[0]["links"]] == ids


def test_a_named_group_in_every_format(pages, fixture_db):
    server, _ = pages
    assert get(server, f"{LINKS}?format=fcircle&group=friends").json() == {"friends": [
        ["猫の日記", "https://cat.example/", ""],
        ["Alice", "https://alice.example/", "https://alice.example/a.png"]]}
    assert [g["class_name"] for g in get(server, f"{LINKS}?format=theme&group=tools").json()] == ["tools"]
    assert get(server, f"{LINKS}?format=opml&group=tools").body.count(b'type="link"') == 1


def test_the_ungrouped_group_is_left_out_when_no_link_is_ungrouped(pages, fixture_db):
    server, _ = pages
    query(fixture_db, "UPDATE friendship SET status = 3 WHERE id IN (15, 16)")
    assert [g["name"] for g in get(server, LINKS).json()["groups"]] == ["tools", "friends"]


BAD = [
    f"{LINKS}?format=xml", f"{LINKS}?format=", f"{LINKS}?format=BRINDLET", f"{LINKS}?format=%zz",
    f"{LINKS}?group=nope", f"{LINKS}?group=inactive", f"{LINKS}?group=%e0%",
    f"{RANDOM}?n=0", f"{RANDOM}?n=101", f"{RANDOM}?n=abc", f"{RANDOM}?n=1.5", f"{RANDOM}?n=", f"{RANDOM}?n=-1",
    f"{RANDOM}?group=inactive", f"{CARD}?format=opml", f"{CARD}?format=rss",
]


@pytest.mark.parametrize("path", BAD)
def test_a_bad_value_of_a_known_parameter_is_400_never_cached(pages, fixture_db, path):
    server, _ = pages
    r = get(server, path)
    assert (r.status, r.json()) == (400, PARAM_ERROR)
    assert r.header("Cache-Control") == "no-store"
    assert r.header("ETag") is None
    assert r.header("Access-Control-Allow-Origin") == "*"


def test_random_links_are_distinct_shown_and_in_range(pages, fixture_db):
    server, _ = pages
    seen = set()
    for _ in range(40):
        r = get(server, f"{RANDOM}?n=3")
        assert r.header("Cache-Control") == "no-store" and r.header("ETag") is None
        ids = [link["id"] for link in r.json()["links"]]
        assert len(ids) == 3 == len(set(ids)) and set(ids) <= set(SHOWN)
        seen.add(tuple(sorted(ids)))
    assert len(seen) > 1, "forty draws of 3 of 5 links were all the same"
    assert len(get(server, RANDOM).json()["links"]) == 1
    everything = get(server, f"{RANDOM}?n=100").json()["links"]
    assert sorted(link["id"] for link in everything) == sorted(SHOWN)
    assert everything[0] == {"id": everything[0]["id"], **{k: everything[0][k] for k in
                                                           ("siteName", "link", "avatar", "intro")}}
    assert [link["id"] for link in get(server, f"{RANDOM}?n=5&group=friends").json()["links"]] in ([12, 10], [10, 12])


def test_random_links_of_an_empty_table(pages, db):
    server, _ = pages
    empty_groups(db)
    assert get(server, f"{RANDOM}?n=5").json() == {"links": []}
    assert get(server, LINKS).json() == {"groups": []}


@pytest.mark.parametrize("fmt,body", [
    ("brindlet", {"siteName": "Brindlet's blog", "link": "https://brindlet.example/",
                  "avatar": "https://brindlet.example/me.png", "intro": "Notes & <code>"}),
    ("fcircle", ["Brindlet's blog", "https://brindlet.example/", "https://brindlet.example/me.png"]),
    ("theme", {"name": "Brindlet's blog", "link": "https://brindlet.example/",
               "avatar": "https://brindlet.example/me.png", "descr": "Notes & <code>"}),
])
def test_the_card_in_each_item_form(pages, fmt, body):
    server, _ = pages
    r = get(server, f"{CARD}?format={fmt}")
    assert r.status == 200 and r.json() == body
    assert b"<code>" not in r.body  # escaped: \u003ccode\u003e
    assert r.header("Cache-Control") == "public, max-age=120"
    assert r.header("ETag")


def test_a_card_key_left_out_is_absent(start_server, mariadb):
    server = start_server(settings_text(mariadb.settings()) + "[public]\ncard_url=https://x.example/\n")
    assert server.request("GET", CARD).body == b'{"link":"https://x.example/"}'
    assert server.request("GET", f"{CARD}?format=fcircle").body == b'["","https://x.example/",""]'


@pytest.mark.parametrize("path", [LINKS, WIDGET])
def test_caching_headers_304_and_head(pages, fixture_db, path):
    server, _ = pages
    r = get(server, path)
    etag = r.header("ETag")
    assert r.header("Cache-Control") == "public, max-age=120"
    assert r.header("Last-Modified") is None
    for if_none_match in (etag, f'"nope", {etag}', f"W/{etag}", "*"):
        again = get(server, path, {"If-None-Match": if_none_match})
        assert (again.status, again.body) == (304, b"")
        assert again.header("ETag") == etag and again.header("Cache-Control") == "public, max-age=120"
        assert again.header("Content-Type") is None
    for other in ('"nope"', "", etag.strip('"')):
        assert get(server, path, {"If-None-Match": other}).status == 200
    head = get(server, path, method="HEAD")
    assert (head.status, head.body) == (200, b"")
    for name in ("ETag", "Cache-Control", "Content-Type", "Access-Control-Allow-Origin"):
        assert head.header(name) == r.header(name)
    assert head.header("Content-Length") == str(len(r.body))
    assert get(server, path, {"If-None-Match": etag}, method="HEAD").status == 304


def test_the_widget_is_the_script_of_the_tree(pages):
    server, _ = pages
    r = get(server, WIDGET)
    assert (r.status, r.header("Content-Type")) == (200, "text/javascript; charset=utf-8")
    assert r.body == WIDGET_FILE.read_bytes()


def test_the_tag_changes_with_a_change_made_on_a_second_server(pages, mariadb, fixture_db):
    server, _ = pages
    other, _ = start_public(mariadb)
    try:
        etag = get(server, LINKS).header("ETag")
        assert other.post("/api/friendship/approval/", {"id": 14, "result": 2}, ADMIN).json() == OK
        changed = get(server, LINKS, {"If-None-Match": etag})
        assert changed.status == 200 and changed.header("ETag") != etag
        assert 14 in [link["id"] for g in changed.json()["groups"] for link in g["links"]]
    finally:
        other.stop()


def test_cross_origin_reading(pages, fixture_db):
    server, _ = pages
    blog = {"Origin": "https://blog.example"}
    for path in (LINKS, RANDOM, CARD, WIDGET):
        r = get(server, path, {"Origin": "https://anyone.example"})
        assert r.header("Access-Control-Allow-Origin") == "*" and r.header("Vary") is None
        # cors_origins leaves the public routes alone.
        assert get(server, path, blog).header("Access-Control-Allow-Origin") == "*"
        pre = server.request("OPTIONS", path, None, {**blog, "Access-Control-Request-Method": "GET"})
        assert (pre.status, pre.body) == (204, b"")
        assert pre.header("Access-Control-Allow-Origin") == "*"
        assert pre.header("Access-Control-Allow-Methods") == "GET, HEAD"
        assert pre.header("Access-Control-Allow-Credentials") is None
    # The application route keeps following cors_origins, and a page can read the guard's wait.
    r = server.post("/api/friendship/application/", {"siteName": "x"}, blog)
    assert r.header("Access-Control-Allow-Origin") == "https://blog.example"
    assert r.header("Access-Control-Expose-Headers") == "Retry-After"
    assert server.post("/api/friendship/list/", {}, blog).header("Access-Control-Expose-Headers") is None


@pytest.mark.parametrize("method,path,status", [
    ("GET", f"{LINKS}/", 301),
    ("POST", LINKS, 404),
    ("PUT", CARD, 404),
    ("POST", WIDGET, 404),
    ("DELETE", RANDOM, 404),
    ("GET", "/api/public/", 200),
    ("GET", "/api/public/other", 200),
])
def test_other_requests_are_answered_as_today(pages, method, path, status):
    server, _ = pages
    r = server.request(method, path, "{}" if method == "POST" else None)
    assert r.status == status
    if status == 200:
        assert r.body.startswith(b"           *   Welcome Brindlet   *\n")


def test_no_route_line_for_the_public_group(pages):
    server, _ = pages
    assert server.stdout().count("HandlerRoute") == 5


@pytest.mark.parametrize("method,path,status", [
    ("GET", LINKS, 200), ("GET", RANDOM, 200), ("GET", CARD, 200), ("GET", WIDGET, 200),
    ("HEAD", LINKS, 404), ("HEAD", WIDGET, 404), ("OPTIONS", LINKS, 404), ("GET", f"{LINKS}/", 200),
])
def test_without_public_there_is_no_route(server, method, path, status):
    r = server.request(method, path)
    assert r.status == status
    if status == 200:
        assert r.body.startswith(b"           *   Welcome Brindlet   *\n")
        assert r.header("Access-Control-Allow-Origin") is None
