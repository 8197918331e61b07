"""The operator's "check now" of one link, and the checker over HTTPS and on a stop."""

import signal
import threading

import pytest

from link_checks import BACKLINK, CHECK_KEYS, RFC3339_UTC, add_link, check_row, links_settings, peer  # noqa: F401
from support.http_peer import HttpPeer
from operator_port import Operator
from support.answers import PARAM_ERROR, SYSTEM_ERROR
from support.clock import Clock, wait_for
from support.ports import free_port

CHECK = "/api/admin/friendship/check/"
BUSY = {"code": 409, "msg": "正在检查"}


def with_operator(start_server, settings):
    port = free_port()
    server = start_server(settings + f"[server]\nadmin_listen=127.0.0.1:{port}\n")
    return server, Operator(server, port)


def claim_of(db, fid):
    db.commit()
    with db.cursor() as cur:
        cur.execute("SELECT claimed_by, claimed_until FROM link_checks WHERE link_id = %s", (fid,))
        return cur.fetchone()


def test_check_now_answers_with_the_check_it_recorded(start_server, db, mariadb, peer):
    peer.set("/backlink", body=BACKLINK)
    peer.set("/logo.png", content_type="image/png", body=b"\x89PNG")
    # Shown links fall due within a day: none is checked but on demand.
    fine = add_link(db, peer.url("/backlink"), peer.url("/logo.png"))
    dead = add_link(db, peer.url("/gone"), status=3)  # hidden by its owner: checked when asked
    _, op = with_operator(start_server, links_settings(mariadb))

    answer = op.admin(CHECK, {"id": fine}).json()
    assert answer["header"] == {"code": 200, "msg": "ok"} and list(answer) == ["header", "check"]
    check = answer["check"]
    assert list(check) == CHECK_KEYS and RFC3339_UTC.match(check["checkedAt"])
    assert (check["outcome"], check["httpStatus"], check["finalUrl"], check["failures"], check["lastOkAt"],
            check["backlink"], check["image"]) == ("ok", 200, peer.url("/backlink"), 0, check["checkedAt"], True, "ok")
    listed = op.admin("/api/admin/friendship/health/", {"outcome": "ok"}).json()["links"]
    assert [(link["id"], link["check"]) for link in listed] == [(fine, check)]

    assert [op.admin(CHECK, {"id": dead}).json()["check"]["failures"] for _ in range(2)] == [1, 2]
    assert check_row(db, dead)["status"] == 3
    assert peer.hit_count("/gone") == 2

    for body in ({"id": dead + fine + 1}, {"id": 0}, {"id": "1"}, {}, "not json"):
        assert op.admin(CHECK, body).json() == PARAM_ERROR, body
    assert op.post(CHECK, {"id": fine}).status == 403  # the gate


def test_a_link_under_a_check_is_busy_and_the_answer_waits_for_the_check(start_server, db, mariadb, peer):
    peer.set("/slow", body=BACKLINK)
    peer.hold("/slow")
    fid = add_link(db, peer.url("/slow"))
    _, op = with_operator(start_server, links_settings(mariadb))
    answers = []
    first = threading.Thread(target=lambda: answers.append(op.admin(CHECK, {"id": fid}).json()))
    first.start()
    try:
        assert peer.wait_held(1)
        # The loops stay free while the check waits on the peer.
        assert op.admin(CHECK, {"id": fid}).json() == BUSY
        assert op.admin("/api/admin/friendship/health/", {}).json()["links"][0]["check"] is None
    finally:
        peer.release()
        first.join(30)
    assert answers[0]["check"]["outcome"] == "ok"


def test_a_slow_site_is_a_timeout_within_the_total_time(start_server, db, mariadb, peer):
    peer.hold("/slow")
    fid = add_link(db, peer.url("/slow"))
    _, op = with_operator(start_server, links_settings(mariadb))
    clock = Clock()
    check = op.admin(CHECK, {"id": fid}).json()["check"]
    assert (check["outcome"], check["httpStatus"], check["failures"]) == ("timeout", None, 1)
    assert 14 <= clock.now() < 19 and 14000 <= check["elapsedMs"] < 16000


@pytest.fixture
def tls_peer(scratch):
    p = HttpPeer("127.0.0.3", tls_folder=scratch)
    p.set("/backlink", body=BACKLINK)
    yield p
    p.close()


def test_https_is_verified_against_the_given_authority(start_server, db, mariadb, tls_peer):
    fid = add_link(db, tls_peer.url("/backlink"))
    schemeless = add_link(db, tls_peer.url("/backlink").removeprefix("https://"))
    _, trusting = with_operator(start_server, links_settings(mariadb, links_ca_file=tls_peer.ca_file))
    for link in (fid, schemeless):
        check = trusting.admin(CHECK, {"id": link}).json()["check"]
        assert (check["outcome"], check["finalUrl"], check["backlink"]) == ("ok", tls_peer.url("/backlink"), True)
    _, doubting = with_operator(start_server, links_settings(mariadb))
    check = doubting.admin(CHECK, {"id": fid}).json()["check"]
    assert (check["outcome"], check["httpStatus"]) == ("tls", None)
    assert tls_peer.hit_count("/backlink") == 2  # the refused handshake asked for nothing


def test_a_stop_ends_the_checks_in_flight_and_releases_their_claims(start_server, db, mariadb, peer):
    peer.hold("/slow")
    peer.hold("/slow?asked")
    waiting = add_link(db, peer.url("/slow"), status=1)  # due at once
    asked = add_link(db, peer.url("/slow?asked"), status=3)
    s, op = with_operator(start_server, links_settings(mariadb))
    answers = []
    asking = threading.Thread(target=lambda: answers.append(op.admin(CHECK, {"id": asked}).json()))
    asking.start()
    assert peer.wait_held(2)
    assert claim_of(db, waiting)[0] is not None and claim_of(db, asked)[0] is not None
    clock = Clock()
    s.process.send_signal(signal.SIGTERM)
    assert s.wait_exit(20) == 0
    asking.join(10)
    assert clock.now() < 5
    assert answers == [SYSTEM_ERROR]  # nothing was checked
    assert claim_of(db, waiting) == (None, 0) and claim_of(db, asked) == (None, 0)
    assert check_row(db, waiting)["checked_at"] is None and check_row(db, asked)["checked_at"] is None
