"""The checker's decisions as notifications: a hide and a show again, each with its events."""

import json

from link_checks import BACKLINK, add_link, check_row, links_settings, peer  # noqa: F401
from support.clock import wait_for
from support.webhook_receiver import WebhookReceiver


def test_the_checkers_hide_and_show_send_their_events(start_server, db, mariadb, peer):
    with db.cursor() as cur:
        cur.execute("DELETE FROM notifications")
    db.commit()
    receiver = WebhookReceiver()
    try:
        peer.set("/flaky", 500, "text/html", b"down")
        fid = add_link(db, peer.url("/flaky"))
        start_server(links_settings(mariadb, hide_after_failures="1", check_hours="1", check_period="1") +
                     f"[notify]\nwebhook_url={receiver.url}\n")
        hidden = receiver.wait_requests(2, 30)
        assert wait_for(lambda: check_row(db, fid)["status"] == 3, 10)
        peer.set("/flaky", body=BACKLINK)
        everything = receiver.wait_requests(4, 30)
        assert wait_for(lambda: check_row(db, fid)["status"] == 2, 10)
    finally:
        receiver.close()
    events = [(headers["x-brindlet-event"], json.loads(body)) for headers, body in everything]
    assert sorted(kind for kind, _ in events[:2]) == ["link.failing", "link.hidden"] and hidden == everything[:2]
    assert sorted(kind for kind, _ in events[2:]) == ["link.restored", "link.shown"]
    for kind, event in events:
        status = 3 if kind in ("link.failing", "link.hidden") else 2
        assert event["event"] == kind
        assert event["link"] == {"id": fid, "siteName": "friend", "link": peer.url("/flaky"), "status": status}
    with db.cursor() as cur:
        cur.execute("SELECT event FROM notifications ORDER BY id")
        assert sorted(kind for (kind,) in cur.fetchall()) == sorted(kind for kind, _ in events)
