"""The posts on the blog's pages: their layouts, the cap, paging, caching and
what they never show."""

import json
import urllib.parse
from datetime import datetime, timezone

import pytest

from feed_sites import feeds_server
from harness import query
from support.answers import PARAM_ERROR

# (id, siteName, siteLink, imgLink, status)
LINKS = [(101, "Alice", "https://alice.example/", "https://alice.example/a.png", 2),
         (102, 'Bob <b>"B"</b>', "https://bob.example/", "", 2),
         (103, "Hidden", "https://hidden.example/", "", 3),
         (104, "Quiet", "https://quiet.example/", "", 2)]


def ms(text):
    return int(datetime.fromisoformat(text).replace(tzinfo=timezone.utc).timestamp() * 1000)


# (link, key, url, title, summary, published, updated)
POSTS = [(101, "a2", "https://alice.example/2", "Alice's newest", "New & <fresh>", "2027-01-03T20:00:00", None),
         (101, "a1", "https://alice.example/1", "Alice's older", "", "2027-01-01T00:00:00", "2027-01-02T12:00:00"),
         (102, "b1", "https://bob.example/p", 'Bob "quoted" & <tag>', "猫", "2027-01-02T10:00:00", None),
         (103, "h1", "https://hidden.example/h", "Hidden post", "", "2027-01-04T00:00:00", None)]
# (link, outcome, fetched_at)
FEEDS = [(101, "ok", "2027-01-04T01:02:03"), (102, "timeout", "2027-01-03T00:00:00"), (103, "ok", "2027-01-04T02:00:00")]


def store(db, links=LINKS, posts=POSTS, feeds=FEEDS):
    with db.cursor() as cur:
        cur.executemany("INSERT INTO friendship (id, siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, %s, '', %s)", links)
        # Not due while the tests run.
        cur.executemany("INSERT INTO feeds (link_id, outcome, fetched_at, due_at) VALUES (%s, %s, %s, %s)",
                        [(link, outcome, ms(at), ms("2100-01-01T00:00:00")) for link, outcome, at in feeds])
        cur.executemany("INSERT INTO feed_posts (link_id, post_key, key_hash, url, url_hash, title, summary, "
                        "published_at, updated_at, first_seen_at) VALUES (%s, %s, SHA2(%s, 256), %s, SHA2(%s, 256), "
                        "%s, %s, %s, %s, %s)",
                        [(link, key, key, url, url, title, summary, ms(published), ms(updated) if updated else None,
                          ms(published)) for link, key, url, title, summary, published, updated in posts])
    db.commit()


@pytest.fixture
def shanghai(start_server, mariadb, db):
    """A server in Asia/Shanghai (UTC+8) over the fixture: (server, operator)."""
    query(db, "DELETE FROM link_groups")
    store(db)
    return feeds_server(start_server, mariadb, env={"TZ": "Asia/Shanghai"})


def get(server, path, headers=None):
    return server.request("GET", path, headers=headers)


FCIRCLE = (
    '{"statistical_data":{"friends_num":3,"active_num":2,"error_num":1,"article_num":3,'
    '"last_updated_time":"2027-01-04 09:02:03"},"article_data":['
    '{"floor":1,"title":"Alice\'s newest","created":"2027-01-04","updated":"2027-01-04",'
    '"link":"https://alice.example/2","author":"Alice","avatar":"https://alice.example/a.png"},'
    '{"floor":2,"title":"Bob \\"quoted\\" \\u0026 \\u003ctag\\u003e","created":"2027-01-02","updated":"2027-01-02",'
    '"link":"https://bob.example/p","author":"Bob \\u003cb\\u003e\\"B\\"\\u003c/b\\u003e","avatar":""},'
    '{"floor":3,"title":"Alice\'s older","created":"2027-01-01","updated":"2027-01-02",'
    '"link":"https://alice.example/1","author":"Alice","avatar":"https://alice.example/a.png"}]}')


def test_the_fcircle_layouts_exact_bytes(shanghai):
    server, _ = shanghai
    answer = get(server, "/api/public/posts?format=fcircle")
    assert answer.status == 200
    assert answer.header("Content-Type") == "application/json; charset=utf-8"
    assert answer.body.decode() == FCIRCLE


def test_the_brindlet_layout_names_only_shown_links_newest_first(shanghai):
    server, _ = shanghai
    answer = get(server, "/api/public/posts").json()
    assert answer["total"] == 3 and answer["updatedAt"] == "2027-01-04T01:02:03Z"  # of shown links only
    assert answer["posts"][0] == {"title": "Alice's newest", "url": "https://alice.example/2",
                                  "summary": "New & <fresh>", "publishedAt": "2027-01-03T20:00:00Z",
                                  "updatedAt": None, "link": {"id": 101, "siteName": "Alice",
                                                              "link": "https://alice.example/",
                                                              "avatar": "https://alice.example/a.png"}}
    assert [(p["link"]["id"], p["updatedAt"]) for p in answer["posts"]] == [
        (101, None), (102, None), (101, "2027-01-02T12:00:00Z")]
    assert [p["url"] for p in get(server, "/api/public/posts?link=101").json()["posts"]] == [
        "https://alice.example/2", "https://alice.example/1"]
    assert get(server, "/api/public/posts?link=104").json()["posts"] == []


@pytest.mark.parametrize("params,urls", [
    ({"size": 2}, ["https://alice.example/2", "https://bob.example/p"]),
    ({"size": 2, "page": 2}, ["https://alice.example/1"]),
    ({"size": 2, "page": 3}, []),
    ({"_": "12345"}, ["https://alice.example/2", "https://bob.example/p", "https://alice.example/1"]),
], ids=["first", "second", "past", "cache-buster"])
def test_paging(shanghai, params, urls):
    server, _ = shanghai
    answer = get(server, "/api/public/posts?" + urllib.parse.urlencode(params)).json()
    assert [p["url"] for p in answer["posts"]] == urls and answer["total"] == 3


@pytest.mark.parametrize("query_text", [
    "format=opml", "format=", "size=0", "size=101", "page=0", "page=x", "link=103", "link=999", "link=0", "link=a",
    "size=%zz",
])
def test_a_bad_value_of_a_known_parameter_is_400_and_never_cached(shanghai, query_text):
    server, _ = shanghai
    answer = get(server, "/api/public/posts?" + query_text)
    assert (answer.status, answer.json(), answer.header("Cache-Control")) == (400, PARAM_ERROR, "no-store")


def test_caching_head_cors_and_the_random_post(shanghai, db):
    server, _ = shanghai
    first = get(server, "/api/public/posts")
    tag = first.header("ETag")
    assert first.header("Cache-Control") == "public, max-age=30"
    assert first.header("Access-Control-Allow-Origin") == "*"
    assert get(server, "/api/public/posts", {"If-None-Match": tag}).status == 304
    head = server.request("HEAD", "/api/public/posts")
    assert (head.status, head.body, head.header("ETag")) == (200, b"", tag)
    preflight = server.request("OPTIONS", "/api/public/posts", headers={"Origin": "https://blog.example"})
    assert (preflight.status, preflight.header("Access-Control-Allow-Methods")) == (204, "GET, HEAD")

    # A link hidden drops out at once; its posts stay stored.
    query(db, "UPDATE friendship SET status = 3 WHERE id = 102")
    db.commit()
    changed = get(server, "/api/public/posts")
    assert changed.header("ETag") != tag and changed.json()["total"] == 2
    assert query(db, "SELECT COUNT(*) FROM feed_posts WHERE link_id = 102") == ((1,),)

    seen = set()
    for _ in range(30):
        random = get(server, "/api/public/posts/random")
        assert random.header("Cache-Control") == "no-store" and random.header("ETag") is None
        [post] = random.json()["posts"]
        seen.add(post["url"])
    assert seen == {"https://alice.example/2", "https://alice.example/1"}


def test_the_cap_keeps_each_links_newest_post_first(start_server, mariadb, db):
    links = [(200 + i, f"Site {i}", f"https://s{i}.example/", "", 2) for i in range(4)]
    posts = []
    # Site 0 posts often and recently; each other site has one older post.
    for n in range(5):
        posts.append((200, f"k{n}", f"https://s0.example/{n}", f"S0 {n}", "", f"2027-01-03T0{n}:00:00", None))
    for i in range(1, 4):
        posts.append((200 + i, "k", f"https://s{i}.example/p", f"S{i}", "", f"2026-12-2{i}T00:00:00", None))
    store(db, links, posts, [])
    server, _ = feeds_server(start_server, mariadb, "fetch_minutes=1440\nmax_posts=5\n")
    answer = get(server, "/api/public/posts").json()
    assert answer["total"] == 5 and answer["updatedAt"] is None
    assert [p["title"] for p in answer["posts"]] == ["S0 4", "S0 3", "S3", "S2", "S1"]
    # More links than the cap: the links whose newest post is newest.
    server2, _ = feeds_server(start_server, mariadb, "fetch_minutes=1440\nmax_posts=2\n")
    assert [p["title"] for p in get(server2, "/api/public/posts").json()["posts"]] == ["S0 4", "S3"]


def test_without_public_the_posts_are_the_banner_and_the_operators_routes_stay(start_server, mariadb, db):
    server, op = feeds_server(start_server, mariadb, public=False)
    banner = get(server, "/").body
    assert get(server, "/api/public/posts").body == banner
    assert get(server, "/api/public/posts/random").body == banner
    assert op.admin("/api/admin/feeds/", {}).json()["header"] == {"code": 200, "msg": "ok"}


def test_the_opml_format_carries_each_known_feed(start_server, mariadb, db):
    query(db, "DELETE FROM link_groups")
    store(db)
    query(db, "UPDATE feeds SET feed_url = 'https://alice.example/atom.xml?a=1&b=2' WHERE link_id = 101")
    query(db, "UPDATE feeds SET feed_url = 'https://hidden.example/feed' WHERE link_id = 103")
    db.commit()
    server, _ = feeds_server(start_server, mariadb)
    opml = get(server, "/api/public/links?format=opml").body.decode()
    assert ('<outline type="rss" text="Alice" htmlUrl="https://alice.example/" '
            'xmlUrl="https://alice.example/atom.xml?a=1&amp;b=2"/>') in opml
    assert '<outline type="link" text="Quiet" htmlUrl="https://quiet.example/"/>' in opml
    assert "hidden.example" not in opml
    # The JSON formats are as without [feeds].
    assert "feed" not in json.dumps(get(server, "/api/public/links").json())
