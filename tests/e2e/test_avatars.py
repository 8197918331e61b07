"""The kept avatars: fetched from image servers of the test's own, accepted by
content, kept in every size as WebP, refreshed conditionally, and served with
HTTP caching or as a placeholder."""

import hashlib
import struct
from datetime import datetime, timezone
import time
import zlib
from pathlib import Path

import pytest

from harness import query, settings_text
from link_checks import add_link
from operator_port import Operator, metric_values
from public_pages import PUBLIC
from support.answers import PARAM_ERROR
from support.clock import wait_for
from support.http_peer import HttpPeer
from support.ports import free_port

FIXTURES = Path(__file__).parent / "fixtures" / "avatars"
SIZES = (32, 64)
MAX_BYTES = 8192
FETCH_NOW = "/api/admin/avatar/fetch/"
AVATARS = "/api/admin/avatars/"


def fixture(name):
    return (FIXTURES / name).read_bytes()


def png_header(width, height):
    """A PNG that is only a header declaring `width` × `height`, checksum and all."""
    ihdr = b"IHDR" + struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + ihdr + struct.pack(">I", zlib.crc32(ihdr))


@pytest.fixture
def image_peer():
    p = HttpPeer("127.0.0.7", fetcher_paths=True)
    yield p
    p.close()


@pytest.fixture
def avatars_db(db):
    with db.cursor() as cur:
        cur.execute("DELETE FROM avatar_fetches")
        cur.execute("DELETE FROM avatars")
    db.commit()
    return db


def avatars_settings(mariadb, port, extra=""):
    return (f"[server]\nadmin_listen=127.0.0.1:{port}\n" +
            "[avatars]\navatars_allow_private=1\navatar_sizes=64,32\n"
            f"avatar_max_bytes={MAX_BYTES}\n" + extra)


def start_avatars(start_server, mariadb, extra="", public=True):
    port = free_port()
    server = start_server(settings_text(mariadb.settings()) + avatars_settings(mariadb, port, extra) +
                          (PUBLIC if public else ""))
    return server, Operator(server, port)


def add_named(db, name, img_link, status=2):
    fid = add_link(db, f"https://{fid_host(name)}/", img_link, status)
    with db.cursor() as cur:
        cur.execute("UPDATE friendship SET siteName = %s WHERE id = %s", (name, fid))
    db.commit()
    return fid


def fid_host(name):
    return hashlib.sha1(name.encode()).hexdigest()[:8] + ".example"


def fetch_row(db, fid):
    db.commit()
    rows = query(db, "SELECT outcome, fetched_at, source_url FROM avatar_fetches WHERE link_id = %s", fid)
    return rows[0] if rows else None


def fetched(db, fid, after=None, timeout=20):
    row = wait_for(lambda: (r := fetch_row(db, fid)) and r[1] is not None and r[1] != after and r, timeout)
    assert row, f"the avatar of link {fid} was not fetched"
    return row


def kept(db, fid):
    db.commit()
    return {size: (sha, bytes(data), etag) for size, sha, data, etag in
            query(db, "SELECT size, sha256, bytes, etag FROM avatars WHERE link_id = %s ORDER BY size", fid)}


# (path, content type, body, outcome)
CASES = [
    ("/a.png", "image/png", fixture("picture.png"), "ok"),
    ("/a.jpg", "image/jpeg", fixture("photo.jpg"), "ok"),
    ("/a.webp", "image/webp", fixture("picture.webp"), "ok"),
    ("/a.gif", "image/gif", fixture("picture.gif"), "ok"),
    ("/png-as-jpeg", "image/jpeg", fixture("picture.png"), "ok"),
    ("/html-as-png", "image/png", b"<!doctype html><html><body>not an image</body></html>", "not_image"),
    ("/a.svg", "image/svg+xml", b'<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>', "not_image"),
    ("/huge.png", "image/png", png_header(100000, 100000), "too_large"),
    ("/cut.jpg", "image/jpeg", fixture("photo.jpg")[:300], "not_image"),
    ("/missing.png", "image/png", None, "http_status"),
]


def test_fetched_images_are_judged_by_content_and_kept_in_every_size(start_server, avatars_db, mariadb,
                                                                     image_peer):
    db = avatars_db
    for path, content_type, body, _ in CASES:
        if body is not None:
            image_peer.set(path, 200, content_type, body)
    links = {path: add_named(db, path, image_peer.url(path)) for path, *_ in CASES}
    # An endless body is cut at the cap.
    links["/big"] = add_named(db, "big", image_peer.url(f"/big/{MAX_BYTES * 64}?type=image/png"))
    start_avatars(start_server, mariadb)
    for path, _, _, outcome in CASES:
        assert fetched(db, links[path])[0] == outcome, path
        images = kept(db, links[path])
        if outcome != "ok":
            assert images == {}, path
            continue
        assert sorted(images) == list(SIZES), path
        for sha, data, _ in images.values():
            assert data[:4] == b"RIFF" and data[8:12] == b"WEBP", path
            assert hashlib.sha256(data).hexdigest() == sha
    assert fetched(db, links["/big"])[0] == "too_large"


def test_an_animation_gives_its_first_frame_and_memory_stays_flat_for_a_huge_header(start_server, avatars_db,
                                                                                   mariadb, image_peer):
    db = avatars_db
    image_peer.set("/animated.gif", 200, "image/gif", fixture("animated.gif"))
    image_peer.set("/red.gif", 200, "image/gif", fixture("red.gif"))
    image_peer.set("/huge.png", 200, "image/png", png_header(100000, 100000))
    animated = add_named(db, "animated", image_peer.url("/animated.gif"))
    red = add_named(db, "red", image_peer.url("/red.gif"))
    server, _ = start_avatars(start_server, mariadb)
    fetched(db, animated)
    fetched(db, red)
    assert kept(db, animated)[64][0] == kept(db, red)[64][0]
    before = rss_kib(server)
    huge = add_named(db, "huge", image_peer.url("/huge.png"))
    assert fetched(db, huge)[0] == "too_large"
    # 10^10 pixels decoded would be tens of GiB.
    assert rss_kib(server) - before < 50 * 1024


def rss_kib(server):
    status = Path(f"/proc/{server.process.pid}/status").read_text()
    return int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmRSS:")))


def test_a_refresh_is_conditional_and_a_failed_one_keeps_the_last_good_image(start_server, avatars_db, mariadb,
                                                                           image_peer):
    db = avatars_db
    validators = [("ETag", '"img-1"'), ("Last-Modified", "Mon, 04 Jan 2027 05:00:00 GMT")]
    image_peer.set("/me.png", 200, "image/png", fixture("picture.png"), validators)
    fid = add_named(db, "refreshed", image_peer.url("/me.png"))
    # A "day" of one second: a refresh every second.
    start_avatars(start_server, mariadb, "avatar_refresh_days=1\navatar_period=1\n")
    first = fetched(db, fid)
    assert first[0] == "ok"
    good = kept(db, fid)
    assert good[64][2] == '"img-1"'

    image_peer.set("/me.png", 304, "image/png", b"", validators)
    second = fetched(db, fid, after=first[1], timeout=30)
    assert second[0] == "not_modified"
    head = image_peer.last_headers("/me.png")
    assert head["if-none-match"] == '"img-1"'
    assert head["if-modified-since"] == "Mon, 04 Jan 2027 05:00:00 GMT"
    assert kept(db, fid) == good

    for status, content_type, body, outcome in [(500, "text/plain", b"down", "http_status"),
                                                (200, "text/html", b"<html>moved</html>", "not_image")]:
        image_peer.set("/me.png", status, content_type, body)
        row = wait_for(lambda: (r := fetch_row(db, fid)) and r[0] == outcome and r, 30)
        assert row, outcome
        assert kept(db, fid) == good


def test_a_changed_image_address_is_fetched_again_at_once(start_server, avatars_db, mariadb, image_peer):
    db = avatars_db
    image_peer.set("/old.png", 200, "image/png", fixture("picture.png"))
    image_peer.set("/new.gif", 200, "image/gif", fixture("red.gif"))
    fid = add_named(db, "moved", image_peer.url("/old.png"))
    start_avatars(start_server, mariadb)
    first = fetched(db, fid)
    old = kept(db, fid)
    with db.cursor() as cur:
        cur.execute("UPDATE friendship SET imgLink = %s WHERE id = %s", (image_peer.url("/new.gif"), fid))
    db.commit()
    second = fetched(db, fid, after=first[1], timeout=30)
    assert second[2] == image_peer.url("/new.gif")
    assert kept(db, fid)[64][0] != old[64][0]


def test_a_waiting_application_is_never_fetched_and_two_servers_fetch_once(start_server, avatars_db, mariadb,
                                                                        image_peer):
    db = avatars_db
    image_peer.set("/shown.png", 200, "image/png", fixture("picture.png"))
    image_peer.set("/waiting.png", 200, "image/png", fixture("picture.png"))
    shown = add_named(db, "shown", image_peer.url("/shown.png"))
    waiting = add_named(db, "waiting", image_peer.url("/waiting.png"), status=1)
    start_avatars(start_server, mariadb)
    start_avatars(start_server, mariadb)
    fetched(db, shown)
    time.sleep(3)  # both servers have scanned several times
    assert image_peer.hit_count("/shown.png") == 1
    assert image_peer.hit_count("/waiting.png") == 0
    assert fetch_row(db, waiting) is None


def test_the_route_serves_the_kept_image_with_caching_and_placeholders_otherwise(start_server, avatars_db,
                                                                                 mariadb, image_peer):
    db = avatars_db
    image_peer.set("/me.png", 200, "image/png", fixture("picture.png"))
    fid = add_named(db, "Kept", image_peer.url("/me.png"))
    plain = add_named(db, "<script>alert(1)</script> bob", "")
    waiting = add_named(db, "Secret Applicant", image_peer.url("/me.png"), status=1)
    server, op = start_avatars(start_server, mariadb)
    fetched(db, fid)
    images = kept(db, fid)

    for client in (server, op):
        for size in SIZES:
            sha, data, _ = images[size]
            got = client.request("GET", f"/api/public/avatar?id={fid}&size={size}")
            assert got.status == 200
            assert got.header("content-type") == "image/webp"
            assert got.body == data
            assert got.header("etag") == f'"{sha}"'
            assert got.header("cache-control") == "public, max-age=120"
            lasting = client.request("GET", f"/api/public/avatar?id={fid}&size={size}&v={sha}")
            assert lasting.header("cache-control") == "public, max-age=31536000, immutable"
            again = client.request("GET", f"/api/public/avatar?id={fid}&size={size}",
                                   headers={"If-None-Match": f'"{sha}"'})
            assert (again.status, again.body) == (304, b"")
        # The largest size when none is named.
        assert client.request("GET", f"/api/public/avatar?id={fid}").body == images[64][1]
        head = client.request("HEAD", f"/api/public/avatar?id={fid}&size=32")
        assert (head.status, head.body, head.header("etag")) == (200, b"", f'"{images[32][0]}"')

    for bad in ("size=48", "size=x", "", "id=0", "id=abc", f"id={fid}&size=-32"):
        path = "/api/public/avatar?" + (bad if bad.startswith("id=") or not bad else f"id={fid}&{bad}")
        got = server.request("GET", path)
        assert got.status == 400, path
        assert got.json() == PARAM_ERROR

    placeholder = server.request("GET", f"/api/public/avatar?id={plain}&size=32")
    assert placeholder.status == 200
    assert placeholder.header("content-type") == "image/svg+xml; charset=utf-8"
    assert placeholder.header("x-content-type-options") == "nosniff"
    assert placeholder.header("content-security-policy") == "default-src 'none'; style-src 'unsafe-inline'"
    assert placeholder.header("cache-control") == "public, max-age=120"
    text = placeholder.body.decode()
    assert "<script" not in text and ">&lt;B</text>" in text

    anonymous = server.request("GET", f"/api/public/avatar?id={waiting}&size=32")
    nobody = server.request("GET", "/api/public/avatar?id=999999999&size=32")
    assert anonymous.body == nobody.body
    assert b"<text" not in anonymous.body and b"Secret" not in anonymous.body
    assert server.request("GET", f"/api/public/avatar?id={waiting}&size=32",
                          headers={"If-None-Match": nobody.header("etag")}).status == 304


def test_without_public_the_public_port_has_no_avatar_route(start_server, avatars_db, mariadb):
    fid = add_named(avatars_db, "only operator", "")
    server, op = start_avatars(start_server, mariadb, public=False)
    assert op.get(f"/api/public/avatar?id={fid}").status == 200
    banner = server.request("GET", f"/api/public/avatar?id={fid}")
    assert banner.header("content-type") == "text/plain; charset=utf-8"


def test_fetch_now_answers_the_outcome_and_the_metrics_count_it(start_server, avatars_db, mariadb, image_peer):
    db = avatars_db
    image_peer.set("/now.png", 200, "image/png", fixture("picture.png"))
    fid = add_named(db, "now", image_peer.url("/now.png"))
    plain = add_named(db, "no image", "")
    waiting = add_named(db, "waiting", image_peer.url("/now.png"), status=1)
    _, op = start_avatars(start_server, mariadb, "avatar_refresh_days=1000\n")
    fetched(db, fid)
    image_peer.set("/now.png", 200, "text/html", b"<html></html>")
    answer = op.admin(FETCH_NOW, {"id": fid}).json()
    assert answer == {"header": {"code": 200, "msg": "ok"}, "avatar": {"outcome": "not_image"}}
    assert fetch_row(db, fid)[0] == "not_image"
    assert kept(db, fid) != {}
    for other in (plain, waiting, 999999999):
        assert op.admin(FETCH_NOW, {"id": other}).json() == PARAM_ERROR
    values = metric_values(op, "brindlet_avatar")
    assert values[("brindlet_avatar_fetches_total", (("outcome", "ok"),))] == 1
    assert values[("brindlet_avatar_fetches_total", (("outcome", "not_image"),))] == 1
    assert values[("brindlet_avatars_kept", ())] == 1
    assert image_peer.hit_count("/now.png") == 2


def utc_text(ms):
    return datetime.fromtimestamp(ms // 1000, timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def test_the_operators_list_tells_each_links_last_fetch_and_whether_an_image_is_kept(start_server, avatars_db,
                                                                                     mariadb, image_peer):
    db = avatars_db
    image_peer.set("/kept.png", 200, "image/png", fixture("picture.png"))
    image_peer.set("/later-refused.png", 200, "image/png", fixture("picture.png"))
    image_peer.set("/page.html", 200, "text/html", b"<html></html>")
    links = {"kept": add_named(db, "kept", image_peer.url("/kept.png")),
             "later refused": add_named(db, "later refused", image_peer.url("/later-refused.png")),
             "refused": add_named(db, "refused", image_peer.url("/page.html")),
             "no image": add_named(db, "no image", ""),
             "waiting": add_named(db, "waiting", image_peer.url("/kept.png"), status=1)}
    _, op = start_avatars(start_server, mariadb, "avatar_refresh_days=1000\n")
    for name in ("kept", "later refused", "refused"):
        fetched(db, links[name])
    image_peer.set("/later-refused.png", 200, "text/html", b"<html></html>")
    assert op.admin(FETCH_NOW, {"id": links["later refused"]}).json()["avatar"] == {"outcome": "not_image"}

    answer = op.admin(AVATARS, {}).json()
    assert answer["header"] == {"code": 200, "msg": "ok"}
    assert [a["id"] for a in answer["avatars"]] == sorted(links.values())
    listed = {a["id"]: a for a in answer["avatars"]}
    # (link, outcome, kept); a link never fetched has no address, time nor outcome.
    for name, outcome, is_kept in [("kept", "ok", True), ("later refused", "not_image", True),
                                   ("refused", "not_image", False), ("no image", None, False),
                                   ("waiting", None, False)]:
        record = listed[links[name]]
        assert (record["outcome"], record["kept"]) == (outcome, is_kept), name
        row = fetch_row(db, links[name])
        if outcome is None:
            assert (record["sourceUrl"], record["fetchedAt"]) == (None, None), name
            continue
        assert (record["sourceUrl"], record["fetchedAt"]) == (row[2], utc_text(row[1])), name
    assert op.post(AVATARS, {}).status == 403


@pytest.mark.parametrize("line", ["avatar_sizes=8", "avatar_sizes=16,32,64,128,256", "avatars_concurrency=0",
                                  "avatars_allow_private=2", "avatar_period=0", "avatars_private_exempt=1.2.3.4/40"])
def test_values_out_of_range_end_the_start(start_server, mariadb, line):
    s = start_server(settings_text(mariadb.settings()) + "[avatars]\n" + line + "\n", wait=False)
    assert s.wait_exit() == 2
    assert "[avatars]" in s.stderr()


def test_the_public_formats_point_at_the_kept_image(start_server, avatars_db, mariadb, image_peer):
    db = avatars_db
    image_peer.set("/me.png", 200, "image/png", fixture("picture.png"))
    fid = add_named(db, "Kept", image_peer.url("/me.png"))
    other = add_named(db, "Hotlinked", "https://elsewhere.example/a.png")  # no such host: nothing kept
    port = free_port()
    server = start_server(settings_text(mariadb.settings()) + avatars_settings(mariadb, port) + PUBLIC +
                          "public_url=https://blog.example/back/\n")
    fetched(db, fid)
    assert fetched(db, other)[0] != "ok"
    sha = kept(db, fid)[64][0]
    address = f"https://blog.example/back/api/public/avatar?id={fid}&size=64&v={sha}"
    links = server.request("GET", "/api/public/links").json()["groups"][0]["links"]
    assert {link["id"]: link["avatar"] for link in links} == {fid: address,
                                                             other: "https://elsewhere.example/a.png"}
    fcircle = server.request("GET", "/api/public/links?format=fcircle").json()["friends"]
    assert sorted(row[2] for row in fcircle) == sorted([address, "https://elsewhere.example/a.png"])
    random = server.request("GET", "/api/public/links/random?n=2").json()
    assert address in [link["avatar"] for link in random["links"]]
    # The design's list keeps the address as stored.
    listed = server.post("/api/friendship/list/", {}).json()
    assert image_peer.url("/me.png") in str(listed)
