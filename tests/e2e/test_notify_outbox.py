"""Notifications' outbox: rows written with the change they report, and only then."""

import re
from datetime import datetime, timedelta, timezone

import pytest

from harness import Server, query, settings_text
from support.answers import OK, PARAM_ERROR, SYSTEM_ERROR

# No sender reads these addresses in this module: nothing listens on port 9.
MAIL = ("[notify]\nwebhook_url=http://127.0.0.1:9/\nsmtp_url=smtp://127.0.0.1:9\n"
        "mail_from=blog@example.org\nowner_mail=owner@example.org\nmail_applicants=1\n")
WEBHOOK_ONLY = "[notify]\nwebhook_url=http://127.0.0.1:9/\n"
ADDRESS = "reader+blog@example.net"


@pytest.fixture(scope="module")
def mailing(mariadb):
    s = Server(settings_text(mariadb.settings()) + MAIL)
    yield s
    s.stop()


@pytest.fixture(scope="module")
def webhook_only(mariadb):
    s = Server(settings_text(mariadb.settings()) + WEBHOOK_ONLY)
    yield s
    s.stop()


def outbox(db):
    return query(db, "SELECT delivery_id, event, channel, link_id, site_name, site_link, link_status, state, "
                     "created_at FROM notifications ORDER BY id")


def events(db):
    return [(event, channel) for _, event, channel, *_ in outbox(db)]


def contacts(db):
    return query(db, "SELECT link_id, email FROM applicant_contacts ORDER BY link_id")


def links(db):
    return [fid for (fid,) in query(db, "SELECT id FROM friendship ORDER BY id")]


def apply(server, **extra):
    body = {"siteName": "Cat site", "siteLink": "https://cat.example/", "imgLink": "", "intro": "hi", **extra}
    return server.post("/api/friendship/application/", body).json()


def test_an_application_writes_its_contact_and_one_event_per_channel(mailing, outbox_db):
    before = datetime.now(timezone.utc).replace(tzinfo=None, microsecond=0)
    assert apply(mailing, email=ADDRESS) == OK
    [fid] = links(outbox_db)
    assert contacts(outbox_db) == ((fid, ADDRESS),)
    rows = outbox(outbox_db)
    assert [(r[1], r[2]) for r in rows] == [("application.received", "webhook"),
                                            ("application.received", "owner_mail")]
    ids = {r[0] for r in rows}
    assert len(ids) == 1 and re.fullmatch(r"[0-9a-f]{32}", ids.pop())
    for _, _, _, link_id, name, link, status, state, created in rows:
        assert (link_id, name, link, status, state) == (fid, "Cat site", "https://cat.example/", 1, "waiting")
        assert before - timedelta(seconds=1) <= created <= datetime.now(timezone.utc).replace(tzinfo=None)
    answers = mailing.post("/api/friendship/list/", "{}").body.decode()
    assert ADDRESS not in answers
    assert ADDRESS not in mailing.stdout() + mailing.stderr()


@pytest.mark.parametrize("email", [None, ""], ids=["null", "empty"])
def test_no_address_is_none(mailing, outbox_db, email):
    assert apply(mailing, email=email) == OK
    assert len(links(outbox_db)) == 1
    assert contacts(outbox_db) == ()
    assert events(outbox_db) == [("application.received", "webhook"), ("application.received", "owner_mail")]


@pytest.mark.parametrize("email", [
    "no-at.example", "two@@example.org", "a@b@c", "@example.org", "reader@", "read er@example.org",
    "reader@example.org\r\nBcc: x@example.org", "reader\t@example.org", "lé@example.org",
    "r" * 243 + "@example.org", 5, ["a@b"],
], ids=["no-at", "two-ats-together", "two-ats", "no-local-part", "no-domain", "blank", "header-break", "tab",
        "not-ascii", "255-bytes", "number", "array"])
def test_a_bad_address_refuses_the_application_and_stores_nothing(mailing, outbox_db, email):
    assert apply(mailing, email=email) == PARAM_ERROR
    assert links(outbox_db) == []
    assert outbox(outbox_db) == ()


def test_an_address_of_254_bytes_is_kept(mailing, outbox_db):
    address = "r" * 242 + "@example.org"
    assert len(address) == 254
    assert apply(mailing, email=address) == OK
    assert [email for _, email in contacts(outbox_db)] == [address]


@pytest.mark.parametrize("email", ["not an address", 5, ADDRESS], ids=["bad", "number", "good"])
def test_without_mail_to_applicants_the_address_is_ignored(webhook_only, outbox_db, email):
    assert apply(webhook_only, email=email) == OK
    assert len(links(outbox_db)) == 1
    assert contacts(outbox_db) == ()
    assert events(outbox_db) == [("application.received", "webhook")]


def approve(server, fid, result):
    assert server.admin("/api/friendship/approval/", {"id": fid, "result": result}).json() == OK


def test_a_decision_is_an_event_only_when_it_changes_the_status(mailing, outbox_db):
    assert apply(mailing, email=ADDRESS) == OK
    [fid] = links(outbox_db)
    query(outbox_db, "DELETE FROM notifications")
    approve(mailing, fid, 2)
    approve(mailing, fid, 2)  # changes nothing: no event
    approve(mailing, fid, 3)
    approve(mailing, fid, 1)  # back to waiting: no event of its own
    assert events(outbox_db) == [("link.shown", "webhook"), ("link.shown", "applicant_mail"),
                                 ("link.hidden", "webhook"), ("link.hidden", "applicant_mail")]
    statuses = [r[6] for r in outbox(outbox_db)]
    assert statuses == [2, 2, 3, 3]
    # The rows keep what they report when the link is gone.
    assert mailing.admin("/api/friendship/delete/", {"id": fid}).json() == OK
    assert contacts(outbox_db) == ()
    assert len(outbox(outbox_db)) == 4


def test_a_decision_about_a_link_without_an_address_goes_to_the_webhook_only(mailing, outbox_db):
    assert apply(mailing) == OK
    [fid] = links(outbox_db)
    approve(mailing, fid, 2)
    assert events(outbox_db)[-1:] == [("link.shown", "webhook")]
    assert len(outbox(outbox_db)) == 3


def test_without_notify_no_row_is_written(server, outbox_db):
    assert apply(server, email=ADDRESS) == OK
    [fid] = links(outbox_db)
    approve(server, fid, 2)
    assert outbox(outbox_db) == ()
    assert contacts(outbox_db) == ()


# A transaction that fails at its last statement leaves nothing behind: not
# the link, not its contact, not its event.
@pytest.mark.parametrize("table", ["notifications", "applicant_contacts"])
def test_a_failed_application_writes_nothing(mailing, outbox_db, table):
    query(outbox_db, f"RENAME TABLE `{table}` TO `{table}_aside`")
    try:
        assert apply(mailing, email=ADDRESS) == SYSTEM_ERROR
    finally:
        query(outbox_db, f"RENAME TABLE `{table}_aside` TO `{table}`")
    assert links(outbox_db) == []
    assert contacts(outbox_db) == ()
    assert outbox(outbox_db) == ()


def test_a_failed_decision_writes_nothing(mailing, outbox_db):
    assert apply(mailing, email=ADDRESS) == OK
    [fid] = links(outbox_db)
    query(outbox_db, "DELETE FROM notifications")
    query(outbox_db, "RENAME TABLE `notifications` TO `notifications_aside`")
    try:
        assert mailing.admin("/api/friendship/approval/", {"id": fid, "result": 2}).json() == SYSTEM_ERROR
    finally:
        query(outbox_db, "RENAME TABLE `notifications_aside` TO `notifications`")
    assert query(outbox_db, "SELECT status FROM friendship") == ((1,),)
    assert outbox(outbox_db) == ()
