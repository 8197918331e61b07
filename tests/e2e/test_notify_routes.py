"""The operator's view of the notifications: the list, "send again", and their metrics."""

import json
import secrets
from datetime import datetime, timedelta, timezone

import pytest

from harness import Server, query
from operator_port import Operator, metric_values, operator_settings
from support import clock
from support.answers import OK, PARAM_ERROR
from support.ports import free_port
from support.webhook_receiver import WebhookReceiver

ADDRESS = "reader+blog@example.net"
# Nothing listens on port 9: every try, the webhook's and the mail's, fails at once.
REFUSED = ("[notify]\nwebhook_url=http://127.0.0.1:9/\nsmtp_url=smtp://127.0.0.1:9\nmail_from=blog@example.org\n"
           "owner_mail=owner@example.org\nmail_applicants=1\nnotify_retry_seconds=3600\n")


def notifying(start_server, mariadb, notify):
    port = free_port()
    server = start_server(operator_settings(mariadb.settings(), port) + notify)
    return server, Operator(server, port)


def apply(server, link, **extra):
    body = {"siteName": "Cat site", "siteLink": link, "imgLink": "", "intro": "hi", **extra}
    assert server.post("/api/friendship/application/", body).json() == OK


def listing(op, body=None):
    return op.admin("/api/admin/notifications/", body or {}).json()


def utc(text):
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ")


def test_the_list_newest_first_paged_without_the_address(start_server, mariadb, outbox_db):
    server, op = notifying(start_server, mariadb, REFUSED)
    before = datetime.now(timezone.utc).replace(tzinfo=None, microsecond=0) - timedelta(seconds=1)
    for i in range(3):
        apply(server, f"https://cat{i}.example/", email=ADDRESS)
    # Each row fails its first try, then waits an hour.
    assert clock.wait_for(lambda: query(outbox_db, "SELECT COUNT(*) FROM notifications WHERE attempts = 1") == ((6,),),
                          20, interval=0.1)
    answer = listing(op)
    assert ADDRESS not in json.dumps(answer, ensure_ascii=False)
    assert answer["header"] == OK["header"] and answer["total"] == 6
    entries = answer["notifications"]
    assert [e["id"] for e in entries] == sorted((e["id"] for e in entries), reverse=True)
    links = {fid: link for fid, link in query(outbox_db, "SELECT id, siteLink FROM friendship")}
    for e in entries:
        assert e["event"] == "application.received" and e["state"] == "waiting"
        assert e["link"] == {"id": e["link"]["id"], "siteName": "Cat site", "link": links[e["link"]["id"]],
                             "status": 1}
        assert before <= utc(e["createdAt"]) <= utc(e["nextTryAt"]) and e["deliveredAt"] is None
    webhook = [e for e in entries if e["channel"] == "webhook"]
    mail = [e for e in entries if e["channel"] == "owner_mail"]
    assert len(webhook) == len(mail) == 3
    for e in webhook + mail:
        assert e["tries"] == 1 and e["lastError"].startswith("connect")
        assert utc(e["nextTryAt"]) >= utc(e["createdAt"]) + timedelta(minutes=59)
    assert {e["deliveryId"] for e in webhook} == {e["deliveryId"] for e in mail}

    second = listing(op, {"page": 2, "size": 4})
    assert second["total"] == 6 and second["notifications"] == entries[4:]
    assert listing(op, {"page": 3, "size": 4})["notifications"] == []


@pytest.mark.parametrize("path,body", [
    ("/api/admin/notifications/", {"size": 101}),
    ("/api/admin/notifications/", {"size": -1}),
    ("/api/admin/notifications/", {"page": -1}),
    ("/api/admin/notifications/resend/", {}),
    ("/api/admin/notifications/resend/", {"id": 0}),
    ("/api/admin/notifications/resend/", {"id": 999999999}),
], ids=["size-101", "size-negative", "page-negative", "resend-no-id", "resend-id-0", "resend-unknown-id"])
def test_bad_parameters(start_server, mariadb, outbox_db, path, body):
    _, op = notifying(start_server, mariadb, REFUSED)
    assert op.admin(path, body).json() == PARAM_ERROR


def test_the_routes_are_the_administrators(start_server, mariadb, outbox_db):
    _, op = notifying(start_server, mariadb, REFUSED)
    for path in ("/api/admin/notifications/", "/api/admin/notifications/resend/"):
        r = op.post(path, {"id": 1})
        assert (r.status, r.json()["code"]) == (403, 403)


def test_without_notify_there_are_no_routes_and_no_series(operator_server):
    _, op = operator_server
    for path in ("/api/admin/notifications/", "/api/admin/notifications/resend/"):
        assert op.admin(path, {"id": 1}).status == 404
    assert b"brindlet_notifications_" not in op.get("/metrics").body


def samples(op):
    return metric_values(op, "brindlet_notifications_")


def tries(op, outcome):
    return samples(op).get(("brindlet_notifications_deliveries_total",
                            (("channel", "webhook"), ("outcome", outcome))), 0)


def test_a_failed_row_is_sent_again_with_its_delivery_id(start_server, mariadb, outbox_db):
    receiver = WebhookReceiver([500, 500, 200])
    try:
        server, op = notifying(start_server, mariadb,
                               f"[notify]\nwebhook_url={receiver.url}\nnotify_retry_seconds=3600\n")
        apply(server, "https://cat.example/")
        assert clock.wait_for(lambda: query(outbox_db, "SELECT attempts FROM notifications") == ((1,),), 10,
                              interval=0.1)
        # The second try is the last of its window: the row fails.
        query(outbox_db, "UPDATE notifications SET window_start = UTC_TIMESTAMP() - INTERVAL 4 DAY, "
                         "next_try_at = UTC_TIMESTAMP()")
        assert clock.wait_for(lambda: listing(op)["notifications"][0]["state"] == "failed", 20, interval=0.1)
        [failed] = listing(op)["notifications"]
        assert (failed["tries"], failed["lastError"], failed["nextTryAt"]) == (2, "HTTP status 500", None)
        assert op.admin("/api/admin/notifications/resend/", {"id": failed["id"]}).json() == OK

        assert clock.wait_for(lambda: listing(op)["notifications"][0]["state"] == "delivered", 20, interval=0.1)
        [delivered] = listing(op)["notifications"]
        assert delivered["tries"] == 1 and delivered["deliveryId"] == failed["deliveryId"]
        assert delivered["deliveredAt"] is not None and delivered["nextTryAt"] is None
        requests = receiver.received()
        assert len(requests) == 3 and {h["x-brindlet-delivery"] for h, _ in requests} == {failed["deliveryId"]}
        # The new window began with the send again.
        [(window,)] = query(outbox_db, "SELECT window_start >= UTC_TIMESTAMP() - INTERVAL 1 MINUTE FROM notifications")
        assert window == 1
        # Only a failed row is sent again.
        assert op.admin("/api/admin/notifications/resend/", {"id": failed["id"]}).json() == PARAM_ERROR

        assert (tries(op, "retry"), tries(op, "failed"), tries(op, "delivered")) == (1, 1, 1)
        assert clock.wait_for(lambda: samples(op).get(("brindlet_notifications_waiting", ())) == 0, 10)
    finally:
        receiver.close()


def test_the_waiting_rows_and_the_oldest_age_are_measured(start_server, mariadb, outbox_db):
    server, op = notifying(start_server, mariadb, REFUSED)
    apply(server, "https://cat.example/")
    apply(server, "https://dog.example/")
    query(outbox_db, "UPDATE notifications SET window_start = UTC_TIMESTAMP() - INTERVAL 1 HOUR "
                     "WHERE link_id = (SELECT MIN(id) FROM friendship)")

    def measured():
        found = samples(op)
        oldest = found.get(("brindlet_notifications_oldest_waiting_seconds", ()), 0)
        return found.get(("brindlet_notifications_waiting", ())) == 4 and 3600 <= oldest < 3700 and found

    assert clock.wait_for(measured, 10, interval=0.1)


# Mail only (no webhook), to a port where nothing listens: no row in this test is delivered.
MAIL_ONLY = ("[notify]\nsmtp_url=smtp://127.0.0.1:9\nmail_from=blog@example.org\nowner_mail=owner@example.org\n"
             "mail_applicants=1\nnotify_retry_seconds=3600\n")

# (label, channel, event, state, whether the link still has its applicant's address, whether it can be sent again)
RESEND_CASES = [
    ("owner-mail-failed", "owner_mail", "application.received", "failed", False, True),
    ("applicant-mail-failed", "applicant_mail", "link.shown", "failed", True, True),
    ("applicant-mail-link-deleted", "applicant_mail", "link.hidden", "failed", False, False),
    ("webhook-now-off", "webhook", "application.received", "failed", False, False),
    ("owner-mail-of-an-event-not-mailed-to-the-owner", "owner_mail", "link.shown", "failed", False, False),
    ("delivered", "owner_mail", "application.received", "delivered", False, False),
    ("waiting", "owner_mail", "application.received", "waiting", False, False),
]


def stored_notification(db, channel, event, state, contact):
    """A row of the outbox as the sender leaves it, with a link of its own (deleted unless it keeps an address)."""
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                    "VALUES ('Cat site', 'https://cat.example/', '', 'hi', 2)")
        link = cur.lastrowid
        if contact:
            cur.execute("INSERT INTO applicant_contacts (link_id, email) VALUES (%s, %s)", (link, ADDRESS))
        else:
            cur.execute("DELETE FROM friendship WHERE id = %s", (link,))
        cur.execute("INSERT INTO notifications (delivery_id, event, channel, link_id, site_name, site_link, "
                    "link_status, created_at, state, attempts, window_start, next_try_at, last_error, delivered_at) "
                    "VALUES (%s, %s, %s, %s, 'Cat site', 'https://cat.example/', 2, UTC_TIMESTAMP(), %s, 3, "
                    "UTC_TIMESTAMP() - INTERVAL 4 DAY, UTC_TIMESTAMP() + INTERVAL 1 DAY, 'connect: refused', "
                    "IF(%s = 'delivered', UTC_TIMESTAMP(), NULL))",
                    (secrets.token_hex(16), event, channel, link, state, state))
        return cur.lastrowid


def test_only_a_row_that_can_succeed_is_offered_and_sent_again(start_server, mariadb, outbox_db):
    _, op = notifying(start_server, mariadb, MAIL_ONLY)
    ids = {case[0]: stored_notification(outbox_db, *case[1:5]) for case in RESEND_CASES}
    listed = {e["id"]: e for e in listing(op, {"size": 100})["notifications"]}
    assert {label: listed[ids[label]]["canSendAgain"] for label in ids} == \
        {label: expected for label, *_, expected in RESEND_CASES}
    for label, *_, expected in RESEND_CASES:
        answer = op.admin("/api/admin/notifications/resend/", {"id": ids[label]}).json()
        assert answer == (OK if expected else PARAM_ERROR), label
    states = dict(query(outbox_db, "SELECT id, state FROM notifications"))
    assert {label: states[ids[label]] for label in ids} == \
        {label: "waiting" if expected else state for label, _, _, state, _, expected in RESEND_CASES}
