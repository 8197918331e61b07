"""Deliveries side by side, one of a link at a time, and a receiver that
never answers: paused, its rows waiting as they were, the gauges true
meanwhile, and everything delivered once it answers again."""

import json
import secrets
import time

from harness import query
from operator_port import metric_values, start_with_operator
from support import clock
from support.webhook_receiver import WebhookReceiver

def write_rows(db, links, per_link=1, first_link=1):
    """Due webhook rows, `per_link` for each of `links` links, the links taking
    turns; their ids in order."""
    rows = []
    for i in range(links * per_link):
        link = first_link + i % links
        rows.append((secrets.token_hex(16), link, f"Site {link}", f"https://site{link}.example/"))
    with db.cursor() as cur:
        cur.executemany(
            "INSERT INTO notifications (delivery_id, event, channel, link_id, site_name, site_link, link_status, "
            "created_at, window_start, next_try_at) VALUES (%s, 'application.received', 'webhook', %s, %s, %s, 1, "
            "UTC_TIMESTAMP(), UTC_TIMESTAMP(), UTC_TIMESTAMP())", rows)
    return [did for did, *_ in rows]


def notifying(start_server, mariadb, receiver, extra=""):
    notify = f"[notify]\nwebhook_url={receiver.url}\n{extra}"
    server, op = start_with_operator(lambda text, env: start_server(text + notify, env), mariadb.settings())
    return server, op


def all_delivered(db):
    return query(db, "SELECT COUNT(*) FROM notifications WHERE state <> 'delivered'") == ((0,),)


def most_at_once(spans):
    return max(sum(1 for _, begun, ended in spans if begun <= t < ended) for _, t, _ in spans)


def test_at_most_the_concurrency_at_once_and_a_links_rows_one_after_another(start_server, mariadb, outbox_db):
    receiver = WebhookReceiver(delay=0.2)
    try:
        order = write_rows(outbox_db, links=8, per_link=3)
        notifying(start_server, mariadb, receiver, "notify_concurrency=3\n")
        assert clock.wait_for(lambda: all_delivered(outbox_db), 30, interval=0.1)
        spans = [(json.loads(body), begun, ended) for body, begun, ended in receiver.spans]
        assert len(spans) == len(order)
        assert most_at_once(spans) == 3
        for link in range(1, 9):
            of_link = sorted((s for s in spans if s[0]["link"]["id"] == link), key=lambda s: s[1])
            assert most_at_once(of_link) == 1
            # Sent in the order they were written.
            ids = [event["id"] for event, _, _ in of_link]
            assert ids == [did for did in order if did in ids]
    finally:
        receiver.close()


def tried_rows(db):
    [(count,)] = query(db, "SELECT COUNT(*) FROM notifications WHERE attempts > 0")
    return count


def gauges(op):
    found = metric_values(op, "brindlet_notifications_")
    return (found.get(("brindlet_notifications_waiting", ())),
            found.get(("brindlet_notifications_oldest_waiting_seconds", ())))


def gauges_match(op, db):
    """The gauges once they show the table's truth (2 s at most), else None."""

    def match():
        waiting, oldest = gauges(op)
        [(count, age)] = query(db, "SELECT COUNT(*), TIMESTAMPDIFF(SECOND, MIN(window_start), UTC_TIMESTAMP()) "
                                   "FROM notifications WHERE state = 'waiting'")
        return waiting == count and abs(oldest - (age or 0)) <= 1 and (waiting, oldest)

    return clock.wait_for(match, 2, interval=0.1) or None


def test_a_receiver_that_never_answers_pauses_and_its_rows_wait_as_they_were(start_server, mariadb, outbox_db):
    receiver = WebhookReceiver([None])  # holds every request unanswered
    try:
        write_rows(outbox_db, links=400)
        _, op = notifying(start_server, mariadb, receiver, "notify_retry_seconds=6\n")
        # Four requests held; the gauges follow the table meanwhile, rows written then included.
        assert len(receiver.wait_requests(4, 10)) == 4
        assert gauges_match(op, outbox_db)
        write_rows(outbox_db, links=100, first_link=1001)
        assert gauges_match(op, outbox_db)[0] == 500
        # While four are held nothing else changes.
        written = dict(query(outbox_db, "SELECT delivery_id, next_try_at FROM notifications"))
        # Their time-outs (10 s) pause the receiver: nothing more is sent for a while.
        assert clock.wait_for(lambda: tried_rows(outbox_db) >= 3, 15, interval=0.1)
        time.sleep(0.5)  # a row claimed as the first time-outs came in reaches the receiver
        tried = len(receiver.received())
        time.sleep(2.5)
        # A few more were sent as the first time-outs came in, not one for each row.
        assert len(receiver.received()) == tried <= 8
        assert gauges_match(op, outbox_db)[0] == 500
        sent = {h["x-brindlet-delivery"] for h, _ in receiver.received()}
        untried = [row for row in query(outbox_db, "SELECT delivery_id, attempts, next_try_at, claim_token "
                                                   "FROM notifications") if row[0] not in sent]
        assert len(untried) == 500 - tried
        for did, attempts, next_try, claim in untried:
            assert (attempts, claim) == (0, None)
            assert next_try == written[did]
        # Back: every row is delivered, the ones tried before included.
        receiver.answer_from_now(200)
        assert clock.wait_for(lambda: all_delivered(outbox_db), 60, interval=0.2)
        assert gauges_match(op, outbox_db) == (0, 0)
    finally:
        receiver.close()
