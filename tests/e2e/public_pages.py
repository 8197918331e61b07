"""A server with [public] and its operator's port, and a fixture of groups and
links for the public routes' tests."""

from harness import Server, query
from operator_port import Operator, operator_settings
from support.ports import free_port

CARD = ("card_name=Brindlet's blog\ncard_url=https://brindlet.example/\n"
        "card_avatar=https://brindlet.example/me.png\ncard_intro=Notes & <code>\n")
PUBLIC = "[public]\npublic_max_age=120\n" + CARD

# (id, name, description, position, shown)
GROUPS = [
    (1, "friends", "People I read", 1, 1),
    (2, "tools", 'Handy <tools> & "things"', 0, 1),
    (3, "inactive", "", 2, 0),
]
# (id, siteName, siteLink, imgLink, intro, status)
LINKS = [
    (10, "Alice", "https://alice.example/", "https://alice.example/a.png", "Writes about C++", 2),
    (11, "Bob <script>alert(1)</script>", "https://bob.example/?a=1&b=2", "", 'Tabs\tand "quotes"', 2),
    (12, "猫の日記", "https://cat.example/", "", "日本語", 2),
    (13, "Dormant", "https://dormant.example/", "", "", 2),
    (14, "Applicant", "https://applicant.example/", "", "", 1),
    (15, "Loose", "https://loose.example/", "", "", 2),
    (16, "Free", "https://free.example/", "", "", 2),
]
# (link_id, group_id, position)
PLACES = [(10, 1, 1), (12, 1, 0), (14, 1, 2), (11, 2, 0), (13, 3, 0)]
# The ids the public routes show, in their order.
SHOWN = [11, 12, 10, 15, 16]


def start_public(mariadb, extra=""):
    """A server with [public] (and `extra` settings): (server, operator)."""
    port = free_port()
    server = Server(operator_settings(mariadb.settings(), port) + extra + PUBLIC)
    return server, Operator(server, port)


def empty_groups(db):
    """No group, no place and no link in the database."""
    for table in ("link_places", "link_groups", "friendship"):
        query(db, f"DELETE FROM `{table}`")
    db.commit()


def store_fixture(db):
    """The fixture's groups, links and places, in place of anything stored."""
    empty_groups(db)
    with db.cursor() as cur:
        cur.executemany("INSERT INTO link_groups (id, name, description, position, shown) VALUES (%s,%s,%s,%s,%s)",
                        GROUPS)
        cur.executemany("INSERT INTO friendship (id, siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s,%s,%s,%s,%s,%s)", LINKS)
        cur.executemany("INSERT INTO link_places (link_id, group_id, position) VALUES (%s,%s,%s)", PLACES)
    db.commit()
