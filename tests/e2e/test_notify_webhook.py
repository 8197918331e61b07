"""The webhook: what it receives, retries, time-outs, and one delivery across servers."""

import hashlib
import hmac
import json
import re

import pytest

from harness import settings_text
from support import clock
from support.answers import OK
from support.webhook_receiver import WebhookReceiver

SECRET = "9f8e7d6c5b4a39281716051423324150"


@pytest.fixture
def receiver_of():
    made = []

    def make(answers=(200,), body=b""):
        r = WebhookReceiver(answers, body)
        made.append(r)
        return r

    yield make
    for r in made:
        r.close()


def notifying(start_server, mariadb, receiver, secret=SECRET):
    text = (settings_text(mariadb.settings()) + f"[notify]\nwebhook_url={receiver.url}\n"
            f"notify_retry_seconds=1\n" + (f"webhook_secret={secret}\n" if secret else ""))
    return start_server(text)


def apply(server, name="Cat site", link="https://cat.example/"):
    body = {"siteName": name, "siteLink": link, "imgLink": "", "intro": "hi"}
    assert server.post("/api/friendship/application/", body).json() == OK


def states(db):
    with db.cursor() as cur:
        cur.execute("SELECT state, attempts, last_error FROM notifications ORDER BY id")
        return cur.fetchall()


def wait_state(db, state, timeout):
    return clock.wait_for(lambda: (rows := states(db)) and all(r[0] == state for r in rows) and rows, timeout,
                          interval=0.1)


def test_the_event_its_headers_and_signature(start_server, mariadb, outbox_db, receiver_of):
    receiver = receiver_of()
    server = notifying(start_server, mariadb, receiver)
    apply(server, name="猫 site \"quoted\"")
    [(headers, body)] = receiver.wait_requests(1, 10)
    event = json.loads(body)
    with outbox_db.cursor() as cur:
        cur.execute("SELECT id FROM friendship")
        [(fid,)] = cur.fetchall()
    assert set(event) == {"id", "event", "time", "link"}
    assert re.fullmatch(r"[0-9a-f]{32}", event["id"])
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", event["time"])
    assert event["event"] == "application.received"
    assert event["link"] == {"id": fid, "siteName": "猫 site \"quoted\"", "link": "https://cat.example/", "status": 1}
    assert headers["x-brindlet-event"] == "application.received"
    assert headers["x-brindlet-delivery"] == event["id"]
    expected = hmac.new(SECRET.encode(), body, hashlib.sha256).hexdigest()
    assert headers["x-brindlet-signature"] == "sha256=" + expected
    assert headers["content-type"] == "application/json"
    assert wait_state(outbox_db, "delivered", 10) == (("delivered", 1, None),)


def test_without_a_secret_nothing_is_signed(start_server, mariadb, outbox_db, receiver_of):
    receiver = receiver_of()
    server = notifying(start_server, mariadb, receiver, secret=None)
    apply(server)
    [(headers, _)] = receiver.wait_requests(1, 10)
    assert "x-brindlet-signature" not in headers


def test_a_long_answer_is_a_delivery_all_the_same(start_server, mariadb, outbox_db, receiver_of):
    receiver = receiver_of(body=b"x" * 100_000)  # far more than the sender reads of an answer
    server = notifying(start_server, mariadb, receiver)
    apply(server)
    assert wait_state(outbox_db, "delivered", 10) == (("delivered", 1, None),)


def test_three_failures_then_one_delivery_with_the_same_id(start_server, mariadb, outbox_db, receiver_of):
    receiver = receiver_of([500, 503, 404, 200])
    server = notifying(start_server, mariadb, receiver)
    apply(server)
    assert wait_state(outbox_db, "delivered", 30) == (("delivered", 4, "HTTP status 404"),)
    requests = receiver.received()
    assert len(requests) == 4
    assert len({h["x-brindlet-delivery"] for h, _ in requests}) == 1
    assert len({b for _, b in requests}) == 1


def test_a_receiver_that_never_answers_is_tried_again_after_the_time_out(start_server, mariadb, outbox_db,
                                                                        receiver_of):
    receiver = receiver_of([None, 200])
    server = notifying(start_server, mariadb, receiver)
    apply(server)
    requests = receiver.wait_requests(2, 30)
    assert len(requests) == 2
    assert requests[0][0]["x-brindlet-delivery"] == requests[1][0]["x-brindlet-delivery"]
    [(state, attempts, error)] = wait_state(outbox_db, "delivered", 10)
    assert attempts == 2 and error.startswith("timeout")


def test_two_servers_on_one_database_deliver_each_event_once(start_server, mariadb, outbox_db, receiver_of):
    receiver = receiver_of()
    servers = [notifying(start_server, mariadb, receiver) for _ in range(2)]
    for i in range(20):
        apply(servers[i % 2], link=f"https://site{i}.example/")
    assert wait_state(outbox_db, "delivered", 30)
    requests = receiver.received()
    ids = [h["x-brindlet-delivery"] for h, _ in requests]
    assert len(ids) == 20 and len(set(ids)) == 20


def test_a_server_killed_between_send_and_mark_sends_again_with_the_same_id(start_server, mariadb, outbox_db,
                                                                            receiver_of):
    receiver = receiver_of([None, 200])
    first = notifying(start_server, mariadb, receiver)
    apply(first)
    [(sent, _)] = receiver.wait_requests(1, 10)
    first.end()  # SIGKILL while the receiver holds the request: the row stays claimed
    assert [r[0] for r in states(outbox_db)] == ["waiting"]
    notifying(start_server, mariadb, receiver)
    # The claim lasts 60 s; then the other server takes the row.
    requests = receiver.wait_requests(2, 90)
    assert len(requests) == 2
    assert requests[1][0]["x-brindlet-delivery"] == sent["x-brindlet-delivery"]
    assert requests[1][1] == requests[0][1]
    assert wait_state(outbox_db, "delivered", 10)


def test_a_row_whose_three_days_have_passed_fails_with_its_last_error(start_server, mariadb, outbox_db, receiver_of):
    receiver = receiver_of([500])
    server = notifying(start_server, mariadb, receiver)
    apply(server)
    receiver.wait_requests(1, 10)
    with outbox_db.cursor() as cur:
        cur.execute("UPDATE notifications SET window_start = UTC_TIMESTAMP() - INTERVAL 4 DAY")
    [(state, attempts, error)] = wait_state(outbox_db, "failed", 20)
    assert attempts >= 2 and error == "HTTP status 500"
