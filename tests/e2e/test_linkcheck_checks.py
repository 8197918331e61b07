"""The link checker at work: what it records, the address rule, the hiding
of failing links, several servers on one database."""

from harness import settings_text
from link_checks import (BACKLINK, CHECK_KEYS, NO_BACKLINK, RFC3339_UTC, add_link, check_row, checked,  # noqa: F401
                         links_settings, peer)
from operator_port import Operator
from support.answers import OK, PARAM_ERROR
from support.clock import wait_for
from support.ports import free_port


def serve_cases(peer):
    """(site path, image path, expected outcome, status, backlink, image) per case."""
    peer.set("/backlink", body=BACKLINK)
    peer.set("/no-backlink", content_type="application/xhtml+xml", body=NO_BACKLINK)
    peer.set("/missing", 404, "text/html", BACKLINK)
    peer.set("/broken", 500, "text/html", b"oops")
    peer.set("/text", content_type="text/plain", body=BACKLINK)
    peer.set("/big", body=BACKLINK + b" " * (1 << 20))
    peer.set("/logo.png", content_type="image/png", body=b"\x89PNG")
    for hop in range(6):
        peer.redirect(f"/hop{hop}", peer.url(f"/hop{hop + 1}" if hop < 5 else "/backlink"))
    return [
        ("/backlink", "", "ok", 200, 1, None),
        ("/no-backlink", "", "ok", 200, 0, None),
        ("/missing", "", "http_status", 404, None, None),
        ("/broken", "", "http_status", 500, None, None),
        ("/text", "", "ok", 200, None, None),
        ("/big", "", "ok", 200, None, None),
        ("/hop1", "", "ok", 200, 1, None),  # five redirects
        ("/hop0", "", "too_many_redirects", 302, None, None),  # six
        ("/backlink", "/logo.png", "ok", 200, 1, "ok"),
        ("/backlink", "/text", "ok", 200, 1, "not_image"),
        ("/backlink", "/missing", "ok", 200, 1, "http_status"),
    ]


def test_each_answer_is_recorded_with_its_outcome(start_server, db, mariadb, peer):
    cases = serve_cases(peer)
    ids = [add_link(db, peer.url(site), peer.url(img) if img else "") for site, img, *_ in cases]
    schemeless = add_link(db, f"{peer.host}:{peer.port}/backlink", status=1)  # a waiting application
    # Shown links fall due at random within the first interval: a short one.
    start_server(links_settings(mariadb, check_hours="1", check_period="3"))
    for fid, (site, img, outcome, status, backlink, image) in zip(ids, cases):
        row = checked(db, fid)
        assert (row["outcome"], row["http_status"], row["backlink"], row["image"]) == \
            (outcome, status, backlink, image), (site, img)
    assert checked(db, ids[6])["final_url"] == peer.url("/backlink")
    row = checked(db, schemeless)
    assert (row["outcome"], row["backlink"], row["final_url"]) == ("ok", 1, peer.url("/backlink"))
    assert row["status"] == 1  # an application is checked, never approved by it


def test_a_refused_address_is_recorded_without_a_connection(start_server, db, mariadb, peer):
    peer.set("/backlink", body=BACKLINK)
    fids = [add_link(db, peer.url("/backlink"), peer.url("/backlink"), status=1),
            add_link(db, f"{peer.host}:{peer.port}/backlink", status=1)]
    start_server(links_settings(mariadb, links_allow_private="0"))
    for fid in fids:
        row = checked(db, fid)
        assert (row["outcome"], row["http_status"], row["backlink"]) == ("refused_address", None, None)
    assert checked(db, fids[0])["image"] == "refused_address"
    assert peer.connection_count() == 0


def test_a_redirect_to_a_refused_host_is_refused(start_server, db, mariadb, peer):
    # The rule holds for everything but the peer's own address.
    peer.redirect("/away", "http://127.0.0.2:9/")
    fid = add_link(db, peer.url("/away"), status=1)
    start_server(links_settings(mariadb, links_allow_private="0", links_private_exempt=peer.host + "/32"))
    assert checked(db, fid)["outcome"] == "refused_address"
    assert peer.hit_count("/away") == 1


def test_failing_links_are_hidden_and_shown_again_but_an_owners_hide_stays(start_server, db, mariadb, peer):
    peer.set("/flaky", 500, "text/html", b"down")
    peer.set("/steady", body=BACKLINK)
    flaky = add_link(db, peer.url("/flaky"))
    steady = add_link(db, peer.url("/steady"))
    s = start_server(links_settings(mariadb, hide_after_failures="2", check_hours="1", check_period="1"))
    hidden = wait_for(lambda: (r := check_row(db, flaky)) and r["status"] == 3 and r, 30)
    assert hidden and hidden["mark"] == 1 and hidden["failures"] >= 2
    line = f"link {flaky} failed 2 checks in a row"
    assert line in s.wait_for("stderr", line) + s.wait_for("stdout", line)
    peer.set("/flaky", body=BACKLINK)
    shown = wait_for(lambda: (r := check_row(db, flaky)) and r["status"] == 2 and r, 30)
    assert shown and shown["mark"] == 0 and shown["failures"] == 0

    # Hidden by the checker, then by the owner: the owner's decision stays.
    peer.set("/flaky", 500, "text/html", b"down")
    assert wait_for(lambda: check_row(db, flaky)["status"] == 3, 30)
    assert s.admin("/api/friendship/approval/", {"id": flaky, "result": 3}).json() == OK
    assert check_row(db, flaky)["mark"] == 0
    peer.set("/flaky", body=BACKLINK)
    # Several rounds of the checker go by (the steady link's checks count them).
    rounds = peer.hit_count("/steady")
    assert wait_for(lambda: peer.hit_count("/steady") >= rounds + 3, 30)
    assert check_row(db, flaky)["status"] == 3


def test_two_servers_check_each_link_once_per_interval(start_server, db, mariadb, peer):
    paths = [f"/friend{i}" for i in range(8)]
    for path in paths:
        peer.set(path, body=BACKLINK)
    fids = [add_link(db, peer.url(path), status=1) for path in paths]
    settings = links_settings(mariadb, check_concurrency="2")
    start_server(settings)
    start_server(settings)
    for fid in fids:
        checked(db, fid)
    assert [peer.hit_count(path) for path in paths] == [1] * len(paths)


def test_the_links_of_a_killed_server_are_checked_by_another_once_its_claims_expire(start_server, db, mariadb,
                                                                                    peer):
    peer.set("/slow", body=BACKLINK)
    peer.hold("/slow")
    fid = add_link(db, peer.url("/slow"), status=1)  # due at once
    killed = start_server(links_settings(mariadb))
    assert peer.wait_held(1)
    db.commit()
    with db.cursor() as cur:
        cur.execute("SELECT claimed_until FROM link_checks WHERE link_id = %s", (fid,))
        [(claimed_until,)] = cur.fetchall()
    killed.end()  # SIGKILL: the claim stays until it expires
    start_server(links_settings(mariadb))
    row = checked(db, fid, timeout=90)
    assert row["outcome"] == "ok" and row["checked_at"] >= claimed_until
    assert peer.hit_count("/slow") == 2


def test_the_health_route_lists_links_with_their_last_check(start_server, db, mariadb, peer):
    peer.set("/backlink", body=BACKLINK)
    peer.set("/no-backlink", body=NO_BACKLINK)
    ok = add_link(db, peer.url("/backlink"), peer.url("/backlink"), status=1)
    lonely = add_link(db, peer.url("/no-backlink"), status=1)
    dead = add_link(db, peer.url("/gone"), status=1)
    hidden = add_link(db, peer.url("/backlink"), status=3)  # hidden by its owner: never checked
    port = free_port()
    s = start_server(links_settings(mariadb) + f"[server]\nadmin_listen=127.0.0.1:{port}\n")
    op = Operator(s, port)
    for fid in (ok, lonely, dead):
        checked(db, fid)

    answer = op.admin("/api/admin/friendship/health/", {}).json()
    assert answer["header"] == OK["header"] and answer["total"] == 4
    assert [link["id"] for link in answer["links"]] == [hidden, dead, lonely, ok]
    by_id = {link["id"]: link for link in answer["links"]}
    assert by_id[hidden]["check"] is None
    assert list(by_id[hidden]) == ["id", "siteName", "link", "imgLink", "intro", "status", "check"]
    good = by_id[ok]["check"]
    assert list(good) == CHECK_KEYS
    assert RFC3339_UTC.match(good["checkedAt"]) and good["lastOkAt"] == good["checkedAt"]
    assert (good["outcome"], good["httpStatus"], good["finalUrl"], good["failures"], good["backlink"],
            good["image"]) == ("ok", 200, peer.url("/backlink"), 0, True, "not_image")
    bad = by_id[dead]["check"]
    assert (bad["outcome"], bad["httpStatus"], bad["failures"], bad["lastOkAt"], bad["backlink"], bad["image"]) == \
        ("http_status", 404, 1, None, None, None)
    assert by_id[lonely]["check"]["backlink"] is False

    def ids(**body):
        found = op.admin("/api/admin/friendship/health/", body).json()
        assert found["total"] == len(found["links"]) or "size" in body
        return [link["id"] for link in found["links"]]

    assert ids(outcome="failing") == [dead]
    assert ids(outcome="ok") == [lonely, ok]
    assert ids(outcome="unchecked") == [hidden]
    assert ids(outcome="no_backlink") == [lonely]
    assert ids(outcome="ok", status=1) == [lonely, ok]
    assert ids(page=2, size=3) == [ok]
    paged = op.admin("/api/admin/friendship/health/", {"page": 2, "size": 3}).json()
    assert paged["total"] == 4
    metrics = wait_for(lambda: (m := op.get("/metrics").body.decode()) and "brindlet_links_failing 1" in m and m, 10)
    assert metrics, "no count of the failing links"
    assert 'brindlet_link_checks_total{outcome="http_status"} 1' in metrics
    assert 'brindlet_link_checks_total{outcome="ok"} 2' in metrics
    assert "brindlet_link_check_duration_seconds_count 3" in metrics
    assert op.admin("/api/admin/friendship/health/", {"outcome": "dead"}).json() == PARAM_ERROR
    assert op.post("/api/admin/friendship/health/", {}).status == 403  # the gate


def test_without_links_there_are_no_health_and_check_routes_nor_check_metrics(start_server, mariadb):
    port = free_port()
    s = start_server(settings_text(mariadb.settings()) + f"[server]\nadmin_listen=127.0.0.1:{port}\n")
    op = Operator(s, port)
    assert op.admin("/api/admin/friendship/health/", {}).status == 404
    assert op.admin("/api/admin/friendship/check/", {"id": 1}).status == 404
    assert "brindlet_link" not in op.get("/metrics").body.decode()
