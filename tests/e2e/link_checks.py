"""What the link checker's end-to-end tests share: a local peer site, the
settings of a server with the checker on, links and their check rows."""

import re

import pytest

from harness import settings_text
from support.http_peer import HttpPeer
from support.clock import wait_for


@pytest.fixture
def peer():
    p = HttpPeer()
    yield p
    p.close()


SITE = "http://blog.example"
BACKLINK = b'<html><body><a href="https://www.blog.example/">a friend</a></body></html>'
NO_BACKLINK = b'<html><body><a href="/blog.example/">elsewhere</a></body></html>'


def links_settings(mariadb, **links):
    values = {"site_url": SITE, "links_allow_private": "1"}
    values.update(links)
    return settings_text(mariadb.settings()) + "[links]\n" + "".join(f"{k}={v}\n" for k, v in values.items())


def add_link(db, site_link, img_link="", status=2):
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) VALUES (%s, %s, %s, %s, %s)",
                    ("friend", site_link, img_link, "hello", status))
        db.commit()
        return cur.lastrowid


def check_row(db, fid):
    db.commit()  # a fresh snapshot
    with db.cursor() as cur:
        cur.execute("SELECT c.checked_at, c.outcome, c.http_status, c.final_url, c.backlink, c.image, c.failures, "
                    "c.hidden_by_checker, f.status FROM link_checks c JOIN friendship f ON f.id = c.link_id "
                    "WHERE c.link_id = %s", (fid,))
        row = cur.fetchone()
    names = ("checked_at", "outcome", "http_status", "final_url", "backlink", "image", "failures", "mark", "status")
    return dict(zip(names, row)) if row else None


def checked(db, fid, timeout=30):
    row = wait_for(lambda: (r := check_row(db, fid)) and r["checked_at"] is not None and r, timeout)
    assert row, f"link {fid} was not checked"
    return row


CHECK_KEYS = ["checkedAt", "outcome", "httpStatus", "finalUrl", "elapsedMs", "failures", "lastOkAt", "backlink",
              "image"]
RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
