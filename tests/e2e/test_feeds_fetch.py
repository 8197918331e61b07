"""The feeds of the shown links: found, fetched politely and read safely."""

import gzip
import signal
import time

import pytest

from feed_sites import (FEEDS, OK, QUIET, RSS_TYPE, add_link, ago, atom, feed_row, feeds_server, fetch_now, json_feed,
                        posts_of, rss, rss1, set_feed, sites, stored_posts, titles)  # noqa: F401
from support import procfs
from support.clock import wait_for

ONE = [("One", "https://friend.example/one", ago(hours=2)), ("Two", "https://friend.example/two", ago(hours=1))]


@pytest.mark.parametrize("content_type,body", [
    (RSS_TYPE, rss([(t, link, link, d) for t, link, d in ONE])),
    ("application/rdf+xml", rss1(ONE)),
    ("application/atom+xml", atom(ONE)),
    ("application/feed+json", json_feed(ONE)),
], ids=["rss2", "rss1", "atom", "jsonfeed"])
def test_each_format_is_read(start_server, mariadb, db, sites, content_type, body):
    site = sites()
    site.set("/feed", content_type=content_type, body=body)
    fid = add_link(db, site.url("/"))
    server, op = feeds_server(start_server, mariadb)
    assert set_feed(op, fid, site.url("/feed"))["feed"]["origin"] == "owner"
    feed = fetch_now(op, fid)
    assert (feed["outcome"], feed["httpStatus"], feed["failures"]) == ("ok", 200, 0)
    answer = posts_of(server)
    assert [(p["title"], p["url"]) for p in answer["posts"]] == [("Two", "https://friend.example/two"),
                                                                 ("One", "https://friend.example/one")]
    assert answer["total"] == 2 and answer["posts"][0]["link"]["id"] == fid


def test_discovery_by_the_pages_link_rel_then_by_a_usual_path(start_server, mariadb, db, sites):
    announcing, plain = sites(), sites()
    announcing.set("/", body=b'<html><head><link rel="alternate" type="application/atom+xml" href="/f/atom">'
                             b'</head><body>hi</body></html>')
    announcing.set("/f/atom", content_type="application/atom+xml", body=atom(ONE))
    plain.set("/", body=b"<html><body>no feed named</body></html>")
    plain.set("/feed.xml", content_type=RSS_TYPE, body=rss([("Path", "https://plain.example/p", None, None)]))
    first = add_link(db, announcing.url("/"))
    second = add_link(db, plain.url("/"))
    server, op = feeds_server(start_server, mariadb)

    assert (fetch_now(op, first)["origin"], fetch_now(op, first)["feedUrl"]) == ("page", announcing.url("/f/atom"))
    found = fetch_now(op, second)
    assert (found["origin"], found["feedUrl"], found["outcome"]) == ("path", plain.url("/feed.xml"), "ok")
    # The usual paths one at a time, stopping at the first that reads.
    assert [plain.hit_count(p) for p in ("/atom.xml", "/feed.xml", "/rss.xml")] == [1, 1, 0]
    assert titles(server, link=second) == ["Path"]


def test_no_feed_is_remembered_and_the_owners_address_wins(start_server, mariadb, db, sites):
    site = sites()
    site.set("/", body=b'<html><head><link rel="alternate" type="application/rss+xml" href="/announced"></head>'
                       b"</html>")
    site.set("/announced", content_type=RSS_TYPE, body=b"<html>not a feed</html>")
    site.set("/mine", content_type=RSS_TYPE, body=rss([("Mine", "https://friend.example/m", None, None)]))
    fid = add_link(db, site.url("/"))
    server, op = feeds_server(start_server, mariadb)
    none = fetch_now(op, fid)
    assert (none["outcome"], none["feedUrl"], none["origin"]) == ("no_feed", None, None)
    assert feed_row(db, fid)["delay"] == 24 * 3600 * 1000  # a day before the next try

    assert set_feed(op, fid, site.url("/mine"))["header"] == OK
    before = site.hit_count("/announced")
    feed = fetch_now(op, fid)
    assert (feed["outcome"], feed["origin"], feed["feedUrl"]) == ("ok", "owner", site.url("/mine"))
    assert site.hit_count("/announced") == before and site.hit_count("/mine") == 1
    assert titles(server) == ["Mine"]

    # Cleared: found again.
    cleared = set_feed(op, fid, "")["feed"]
    assert (cleared["feedUrl"], cleared["origin"]) == (None, None)
    for body in ({"id": fid, "feedUrl": "ftp://x/"}, {"id": fid, "feedUrl": "javascript:alert(1)"}, {"id": 0},
                 {"id": fid + 1000, "feedUrl": ""}):
        assert op.admin("/api/admin/feeds/address/", body).json() == {"code": 400, "msg": "参数错误"}, body


def test_a_second_fetch_sends_the_validators_back_and_304_changes_nothing_but_the_fetch_time(
        start_server, mariadb, db, sites):
    site = sites()
    etag, modified = 'W/"v1; x"', "Mon, 04 Jan 2027 05:00:00 GMT"
    body = rss([("Kept", "https://friend.example/k", "k", ago(hours=1))])
    site.set("/feed", content_type=RSS_TYPE, body=body, headers=[("ETag", etag), ("Last-Modified", modified)])
    fid = add_link(db, site.url("/"))
    server, op = feeds_server(start_server, mariadb)
    set_feed(op, fid, site.url("/feed"))
    fetch_now(op, fid)
    first = feed_row(db, fid)
    assert (first["etag"], first["last_modified"]) == (etag, modified)
    kept = stored_posts(db, fid)

    site.set("/feed", status=304, headers=[("ETag", etag)])
    time.sleep(1.1)  # the fetch time moves on in whole seconds
    feed = fetch_now(op, fid)
    sent = site.last_headers("/feed")
    assert (sent["if-none-match"], sent["if-modified-since"]) == (etag, modified)
    assert feed["outcome"] == "not_modified"
    second = feed_row(db, fid)
    assert second["fetched_at"] > first["fetched_at"]
    assert {k: v for k, v in second.items() if k not in ("fetched_at", "outcome", "http_status")} == \
        {k: v for k, v in first.items() if k not in ("fetched_at", "outcome", "http_status")}
    assert stored_posts(db, fid) == kept
    assert titles(server) == ["Kept"]


def test_gzip_is_asked_for_and_decoded_and_a_body_over_the_cap_stores_nothing(start_server, mariadb, db, sites):
    site = sites()
    small = rss([("Zipped", "https://friend.example/z", None, None)])
    site.set("/zipped", content_type=RSS_TYPE, body=gzip.compress(small), headers=[("Content-Encoding", "gzip")])
    # Small once compressed, over the cap once decoded.
    big = rss([(f"Post {i} " + "x" * 200, f"https://friend.example/{i}", None, None) for i in range(60)])
    site.set("/big", content_type=RSS_TYPE, body=gzip.compress(big), headers=[("Content-Encoding", "gzip")])
    zipped, large = add_link(db, site.url("/a")), add_link(db, site.url("/b"))
    server, op = feeds_server(start_server, mariadb, QUIET + "feed_max_bytes=8000\n",
                              public_keys="card_url=https://blog.example/\n")
    set_feed(op, zipped, site.url("/zipped"))
    set_feed(op, large, site.url("/big"))
    assert fetch_now(op, zipped)["outcome"] == "ok"
    sent = site.last_headers("/zipped")
    assert "gzip" in sent["accept-encoding"] and "cookie" not in sent
    assert sent["user-agent"] == "Brindlet-Feeds/1 (+https://blog.example/)"  # the blog named
    assert fetch_now(op, large)["outcome"] == "too_large"
    assert stored_posts(db, large) == ()
    assert titles(server) == ["Zipped"]


def test_301_moves_the_address_410_stops_and_setting_it_again_clears_gone(start_server, mariadb, db, sites):
    site = sites()
    site.set("/old", 301, headers=[("Location", site.url("/new"))])
    site.set("/new", content_type=RSS_TYPE, body=rss([("Moved", "https://friend.example/m", None, None)]))
    site.set("/temporary", 302, headers=[("Location", site.url("/new"))])
    moved, temporary = add_link(db, site.url("/x")), add_link(db, site.url("/y"))
    server, op = feeds_server(start_server, mariadb)
    set_feed(op, moved, site.url("/old"))
    set_feed(op, temporary, site.url("/temporary"))
    assert fetch_now(op, moved)["feedUrl"] == site.url("/new")
    assert fetch_now(op, temporary)["feedUrl"] == site.url("/temporary")

    site.set("/new", 410)
    gone = fetch_now(op, moved)
    assert (gone["outcome"], gone["gone"], gone["httpStatus"]) == ("gone", True, 410)
    # Due or not, a gone feed is fetched no more (the scheduler looks every second).
    hits = site.hit_count("/new")
    with db.cursor() as cur:
        cur.execute("UPDATE feeds SET due_at = 0 WHERE link_id = %s", (moved,))
    db.commit()
    time.sleep(2.5)
    assert site.hit_count("/new") == hits
    assert set_feed(op, moved, site.url("/new"))["feed"]["gone"] is False


@pytest.mark.parametrize("status,retry_after,delay", [
    (503, "120", 120000), (429, "7200", 7200000), (503, "999999", 86400000), (500, "120", 1440 * 60000),
], ids=["503", "429", "capped", "not-asked"])
def test_retry_after_is_waited_and_other_failures_back_off(start_server, mariadb, db, sites, status, retry_after,
                                                           delay):
    site = sites()
    site.set("/feed", status, headers=[("Retry-After", retry_after)])
    fid = add_link(db, site.url("/"))
    server, op = feeds_server(start_server, mariadb)
    set_feed(op, fid, site.url("/feed"))
    feed = fetch_now(op, fid)
    assert (feed["outcome"], feed["httpStatus"], feed["failures"]) == ("http_status", status, 1)
    assert feed_row(db, fid)["delay"] == delay


def test_back_off_doubles_from_the_interval_up_to_a_day(start_server, mariadb, db, sites):
    site = sites()
    site.set("/feed", content_type=RSS_TYPE, body=b"<rss><channel><item>broken</channel></rss>")
    fid = add_link(db, site.url("/"))
    server, op = feeds_server(start_server, mariadb, "fetch_minutes=60\n")
    set_feed(op, fid, site.url("/feed"))
    delays = []
    for _ in range(7):
        feed = fetch_now(op, fid)
        delays.append(feed_row(db, fid)["delay"] // 60000)
    assert feed["outcome"] == "not_feed" and feed["failures"] == 7
    assert delays == [60, 120, 240, 480, 960, 1440, 1440]
    assert stored_posts(db, fid) == ()


def test_entities_are_neither_fetched_nor_expanded(start_server, mariadb, db, sites):
    site, secret = sites(), sites()
    secret.set("/secret", content_type="text/plain", body=b"the secret")
    external = rss([("a &outside; b", "https://friend.example/e", None, None)],
                   f'<!DOCTYPE rss [<!ENTITY outside SYSTEM "{secret.url("/secret")}">]>')
    laughs = "".join(f'<!ENTITY l{i} "{f"&l{i - 1};" * 10}">' for i in range(1, 12))
    nested = rss([("&l11;", "https://friend.example/n", None, None)], f'<!DOCTYPE rss [<!ENTITY l0 "lol">{laughs}]>')
    site.set("/external", content_type=RSS_TYPE, body=external)
    site.set("/nested", content_type=RSS_TYPE, body=nested)
    first, second = add_link(db, site.url("/a")), add_link(db, site.url("/b"))
    server, op = feeds_server(start_server, mariadb)
    set_feed(op, first, site.url("/external"))
    set_feed(op, second, site.url("/nested"))
    before = procfs.rss_kib(server.process.pid)
    fetch_now(op, first)
    for _ in range(3):
        fetch_now(op, second)
    assert secret.hit_count("/secret") == 0
    assert titles(server, link=first) == ["a &outside; b"]
    # Refused as a document, or kept with its reference as written: never expanded.
    assert titles(server, link=second) in ([], ["&l11;"])
    assert procfs.rss_kib(server.process.pid) - before < 64 * 1024


def test_dates_duplicates_posts_per_link_and_keep_days(start_server, mariadb, db, sites):
    site = sites()
    items = [
        ("Ahead", "https://friend.example/ahead", "ahead", ago(days=-30)),  # far ahead: taken as first seen
        ("Newest", "https://friend.example/newest", "newest", ago(hours=1)),
        ("Same key", "https://friend.example/other", "newest", ago(hours=2)),
        ("Same link", "https://friend.example/newest", "third", ago(hours=3)),
        ("Older", "https://friend.example/older", "older", ago(days=2)),
        ("Oldest", "https://friend.example/oldest", "oldest", ago(days=3)),
        ("Expired", "https://friend.example/expired", "expired", ago(days=61)),
    ]
    site.set("/feed", content_type=RSS_TYPE, body=rss(items))
    fid = add_link(db, site.url("/"))
    server, op = feeds_server(start_server, mariadb, QUIET + "posts_per_link=3\n")
    set_feed(op, fid, site.url("/feed"))
    fetched_at = time.time() * 1000
    fetch_now(op, fid)
    stored = stored_posts(db, fid)
    assert [row[0] for row in stored] == ["ahead", "newest", "older"]
    ahead = stored[0]
    assert ahead[3] == ahead[4] and abs(ahead[3] - fetched_at) < 60000

    # Fetched again: nothing twice, the first seen time kept.
    fetch_now(op, fid)
    assert stored_posts(db, fid) == stored
    with db.cursor() as cur:  # a post past keep_days by its date goes at the next fetch
        cur.execute("UPDATE feed_posts SET published_at = published_at - 90 * 86400000 WHERE post_key = 'older'")
    db.commit()
    site.set("/feed", content_type=RSS_TYPE, body=rss(items[:2]))
    fetch_now(op, fid)
    assert [row[0] for row in stored_posts(db, fid)] == ["ahead", "newest"]


def test_two_servers_fetch_each_feed_once(start_server, mariadb, db, sites):
    hosts = [sites() for _ in range(6)]
    links = []
    for host in hosts:
        host.set("/", body=b"<html></html>")
        host.set("/feed", content_type=RSS_TYPE, body=rss([("Once", host.url("/once"), None, None)]))
        links.append(add_link(db, host.url("/")))
    with db.cursor() as cur:  # every feed known and due at once
        cur.executemany("INSERT INTO feeds (link_id, feed_url, origin, due_at) VALUES (%s, %s, 'owner', 0)",
                        [(fid, host.url("/feed")) for fid, host in zip(links, hosts)])
    db.commit()
    a, _ = feeds_server(start_server, mariadb, "fetch_minutes=60\nfeeds_concurrency=2\n")
    b, _ = feeds_server(start_server, mariadb, "fetch_minutes=60\nfeeds_concurrency=2\n")
    ok = wait_for(lambda: all(feed_row(db, fid)["outcome"] == "ok" for fid in links), 30)
    assert ok, ([feed_row(db, fid) for fid in links], [h.hit_count("/feed") for h in hosts], a.stderr(), b.stderr())
    time.sleep(2)
    assert [host.hit_count("/feed") for host in hosts] == [1] * 6


def test_a_stop_ends_a_fetch_in_flight_within_the_drain_recording_nothing(start_server, mariadb, db, sites):
    site = sites()
    site.set("/feed", content_type=RSS_TYPE, body=rss([("Late", "https://friend.example/l", None, None)]))
    site.hold("/feed")
    fid = add_link(db, site.url("/"))
    with db.cursor() as cur:
        cur.execute("INSERT INTO feeds (link_id, feed_url, origin, due_at) VALUES (%s, %s, 'owner', 0)",
                    (fid, site.url("/feed")))
    db.commit()
    server, _ = feeds_server(start_server, mariadb, "fetch_minutes=60\n")
    try:
        assert site.wait_held(1)
        started = time.monotonic()
        server.process.send_signal(signal.SIGTERM)
        assert server.wait_exit(15) == 0
        assert time.monotonic() - started < 10
    finally:
        site.release()
    row = feed_row(db, fid)
    assert (row["outcome"], row["claimed_by"]) == (None, None)
    assert stored_posts(db, fid) == ()


def test_the_operators_list_names_every_links_feed(start_server, mariadb, db, sites):
    site = sites()
    site.set("/feed", content_type=RSS_TYPE, body=rss([("Listed", "https://friend.example/l", None, ago(days=3))]))
    shown, waiting = add_link(db, site.url("/")), add_link(db, site.url("/w"), status=1)
    server, op = feeds_server(start_server, mariadb)
    set_feed(op, shown, site.url("/feed"))
    fetch_now(op, shown)
    answer = op.admin(FEEDS, {}).json()
    assert answer["header"] == OK
    listed = {feed["linkId"]: feed for feed in answer["feeds"]}
    assert (listed[shown]["outcome"], listed[shown]["quietDays"], listed[shown]["origin"]) == ("ok", 3, "owner")
    assert listed[shown]["lastPost"] == {"title": "Listed", "url": "https://friend.example/l"}
    assert (listed[waiting]["outcome"], listed[waiting]["feedUrl"], listed[waiting]["lastPost"]) == (None, None, None)
    # Only shown links are fetched.
    assert op.admin("/api/admin/feeds/fetch/", {"id": waiting}).json() == {"code": 400, "msg": "参数错误"}
    assert op.post(FEEDS, {}).status == 403


def test_metrics_count_fetches_by_outcome_posts_stored_and_feeds_failing(start_server, mariadb, db, sites):
    site = sites()
    site.set("/feed", content_type=RSS_TYPE, body=rss([("A", "https://friend.example/a", None, None),
                                                       ("B", "https://friend.example/b", None, None)]),
             headers=[("ETag", '"e"')])
    site.set("/broken", content_type=RSS_TYPE, body=b"<rss>")
    good, bad = add_link(db, site.url("/a")), add_link(db, site.url("/b"))
    server, op = feeds_server(start_server, mariadb)
    set_feed(op, good, site.url("/feed"))
    set_feed(op, bad, site.url("/broken"))
    fetch_now(op, good)
    site.set("/feed", 304)
    fetch_now(op, good)
    fetch_now(op, bad)
    metrics = op.get("/metrics").body.decode()
    for line in ('brindlet_feed_fetches_total{outcome="ok"} 1', 'brindlet_feed_fetches_total{outcome="not_modified"} 1',
                 'brindlet_feed_fetches_total{outcome="not_feed"} 1', "brindlet_feed_posts_stored_total 2",
                 "brindlet_feeds_failing 1"):
        assert line + "\n" in metrics, line
