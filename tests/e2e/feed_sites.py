"""What the feeds' end-to-end tests share: sites of their own on 127.0.0.x,
feed documents, a server with [feeds] (and [public]) and its operator's routes."""

import email.utils
import json
import urllib.parse
from datetime import datetime, timedelta, timezone

import pytest

from link_checks import add_link  # noqa: F401
from operator_port import Operator, operator_settings
from support.http_peer import HttpPeer
from support.ports import free_port

ADDRESS = "/api/admin/feeds/address/"
FETCH = "/api/admin/feeds/fetch/"
FEEDS = "/api/admin/feeds/"
OK = {"code": 200, "msg": "ok"}
# Fetched only when asked: the first fetches of the scheduler fall within a day.
QUIET = "fetch_minutes=1440\n"


@pytest.fixture
def sites():
    """Makes sites, each on a loopback address of its own (one fetch at a time per host)."""
    made = []

    def make():
        peer = HttpPeer(host=f"127.0.0.{len(made) + 2}")
        made.append(peer)
        return peer

    yield make
    for peer in made:
        peer.close()


def feeds_server(start_server, mariadb, feeds=QUIET, public=True, env=None, public_keys=""):
    """A server with [feeds] (its keys `feeds`), [public] (with `public_keys`) when `public`: (server, operator)."""
    port = free_port()
    settings = operator_settings(mariadb.settings(), port)
    if public:
        settings += "[public]\npublic_max_age=30\n" + public_keys
    settings += "[feeds]\nfeeds_allow_private=1\n" + feeds
    server = start_server(settings, env=env)
    return server, Operator(server, port)


def ago(**delta):
    return datetime.now(timezone.utc) - timedelta(**delta)


def rfc822(moment):
    return email.utils.format_datetime(moment, usegmt=True)


def rfc3339(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def rss(items, doctype=""):
    """RSS 2.0 of (title, link, guid, date) items; None leaves an element out."""
    body = ""
    for title, link, guid, date in items:
        body += "<item>"
        body += f"<title>{title}</title>" if title is not None else ""
        body += f"<link>{link}</link>" if link is not None else ""
        body += f"<guid>{guid}</guid>" if guid is not None else ""
        body += f"<pubDate>{rfc822(date)}</pubDate>" if date is not None else ""
        body += "</item>"
    return (f'<?xml version="1.0"?>{doctype}<rss version="2.0"><channel><title>Friend</title>{body}'
            '</channel></rss>').encode()


def rss1(items):
    body = "".join(f'<item rdf:about="{link}"><title>{title}</title><link>{link}</link>'
                   f"<dc:date>{rfc3339(date)}</dc:date></item>" for title, link, date in items)
    return ('<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/"><channel rdf:about="x"><title>Friend</title></channel>'
            f"{body}</rdf:RDF>").encode()


def atom(items):
    body = "".join(f'<entry><title>{title}</title><id>{link}</id><link href="{link}"/>'
                   f"<updated>{rfc3339(date)}</updated></entry>" for title, link, date in items)
    return f'<feed xmlns="http://www.w3.org/2005/Atom"><title>Friend</title>{body}</feed>'.encode()


def json_feed(items):
    return json.dumps({"version": "https://jsonfeed.org/version/1.1", "title": "Friend",
                       "items": [{"id": link, "url": link, "title": title, "date_published": rfc3339(date)}
                                 for title, link, date in items]}).encode()


RSS_TYPE = "application/rss+xml"


def set_feed(op, fid, url):
    return op.admin(ADDRESS, {"id": fid, "feedUrl": url}).json()


def fetch_now(op, fid):
    answer = op.admin(FETCH, {"id": fid}).json()
    assert answer["header"] == OK, answer
    return answer["feed"]


def posts_of(server, **params):
    answer = server.request("GET", "/api/public/posts?" + urllib.parse.urlencode(params))
    assert answer.status == 200, answer.body
    return answer.json()


def titles(server, **params):
    return [post["title"] for post in posts_of(server, **params)["posts"]]


def feed_row(db, fid):
    db.commit()
    with db.cursor() as cur:
        cur.execute("SELECT feed_url, origin, etag, last_modified, outcome, http_status, failures, gone, "
                    "due_at - fetched_at, fetched_at, claimed_by FROM feeds WHERE link_id = %s", (fid,))
        row = cur.fetchone()
    names = ("feed_url", "origin", "etag", "last_modified", "outcome", "http_status", "failures", "gone", "delay",
             "fetched_at", "claimed_by")
    return dict(zip(names, row)) if row else None


def stored_posts(db, fid):
    db.commit()
    with db.cursor() as cur:
        cur.execute("SELECT post_key, url, title, published_at, first_seen_at FROM feed_posts WHERE link_id = %s "
                    "ORDER BY published_at DESC, id DESC", (fid,))
        return cur.fetchall()
