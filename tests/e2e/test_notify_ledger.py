"""The ledger of a load run: applications at a steady rate while the webhook
receiver goes up and down, the server is killed once and started again, and
some applications are refused or rolled back. Afterwards every stored
application has had its event delivered at least once, and no event tells of
an application that was not stored."""

import json
import threading
import time

from harness import query, settings_text
from support import clock
from support.answers import OK, PARAM_ERROR, SYSTEM_ERROR
from support.webhook_receiver import WebhookReceiver

RATE = 10  # applications a second
COUNT = 200
KILL_AFTER = 30  # the server is killed once, after this many applications
ROLLBACK = range(120, 125)  # applications sent while their transaction cannot commit
FLAP_SECONDS = 1.5  # the receiver is up, then down (503), for this long in turn
# Rows that failed a few times wait up to 16 s; the row claimed by the killed
# server waits for its claim to expire (60 s).
DRAIN_SECONDS = 150


def site_link(i):
    return f"https://ledger{i}.example/"


def application(i):
    # Every tenth application is refused by the check (no site name).
    name = "" if i % 10 == 9 else f"Ledger {i}"
    return {"siteName": name, "siteLink": site_link(i), "imgLink": "", "intro": "load"}


def send(server, i):
    """The answer's body, or None when no answer came (the server was killed)."""
    try:
        return server.post("/api/friendship/application/", application(i)).json()
    except (OSError, ValueError):
        return None


def test_every_stored_application_is_delivered_and_nothing_else(start_server, mariadb, db):
    query(db, "DELETE FROM notifications")
    receiver = WebhookReceiver()
    try:
        settings = (settings_text(mariadb.settings()) +
                    f"[notify]\nwebhook_url={receiver.url}\nnotify_retry_seconds=1\n")
        current = [start_server(settings)]
        answers = {}
        holding = threading.Event()  # the receiver holds what it gets unanswered
        started = time.monotonic()

        def load():
            for i in range(COUNT):
                # A steady rate: each application at its own slot.
                delay = started + i / RATE - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                down = int((time.monotonic() - started) / FLAP_SECONDS) % 2 == 1
                receiver.answer_from_now(None if holding.is_set() else 503 if down else 200)
                if i == ROLLBACK.start:
                    query(db, "RENAME TABLE notifications TO notifications_aside")
                try:
                    answers[i] = send(current[0], i)
                finally:
                    if i == ROLLBACK.stop - 1:
                        query(db, "RENAME TABLE notifications_aside TO notifications")

        loader = threading.Thread(target=load)
        loader.start()
        try:
            clock.wait_for(lambda: len(answers) >= KILL_AFTER, 30)
            # The kill lands while the server waits for the receiver: its
            # claimed row has been sent and is not marked.
            holding.set()
            receiver.answer_from_now(None)
            assert clock.wait_for(lambda: any(s is None for _, _, s in receiver.answered()), 30)
            current[0].end()  # SIGKILL
            holding.clear()
            receiver.answer_from_now(200)
            current[0] = start_server(settings)
        finally:
            loader.join()
        receiver.answer_from_now(200)

        assert all(answers[i] == SYSTEM_ERROR for i in ROLLBACK)
        # A request that met the kill or the restart has no answer.
        assert all(answers[i] in (PARAM_ERROR, None) for i in answers if i % 10 == 9)
        stored = {link: fid for fid, link in query(db, "SELECT id, siteLink FROM friendship")}
        answered_ok = {site_link(i) for i, a in answers.items() if a == OK}
        not_stored = {site_link(i) for i, a in answers.items() if a in (PARAM_ERROR, SYSTEM_ERROR)}
        assert answered_ok <= set(stored) and not not_stored & set(stored)
        assert len(answered_ok) >= COUNT * 0.8

        # One event per stored application, and none for any other.
        events = query(db, "SELECT link_id, delivery_id FROM notifications WHERE event = 'application.received'")
        assert sorted(fid for fid, _ in events) == sorted(stored.values())
        assert query(db, "SELECT COUNT(*) FROM notifications") == ((len(stored),),)
        delivery_of = {fid: delivery for fid, delivery in events}
        assert clock.wait_for(lambda: query(db, "SELECT COUNT(*) FROM notifications WHERE state <> 'delivered'")
                              == ((0,),), DRAIN_SECONDS, interval=0.5)

        answered = receiver.answered()
        delivered = {h["x-brindlet-delivery"] for h, _, status in answered if status == 200}
        assert all(delivery_of[fid] in delivered for fid in stored.values())
        # What the killed server had sent and not marked was sent again, by the next one.
        held = {h["x-brindlet-delivery"] for h, _, status in answered if status is None}
        assert held and held <= delivered
        for headers, body, _ in answered:
            event = json.loads(body)
            assert event["id"] == headers["x-brindlet-delivery"]
            assert event["event"] == "application.received"
            assert stored.get(event["link"]["link"]) == event["link"]["id"]
            assert delivery_of[event["link"]["id"]] == event["id"]
        # The run did flap: some tries failed and were made again.
        assert any(status == 503 for _, _, status in answered)
    finally:
        receiver.close()
