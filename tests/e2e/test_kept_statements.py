"""Statements kept prepared on the server's connections: each write's INSERT is
prepared once per connection and executed once a request, with the answers and
the stored rows as before; with statement_cache=0 every request prepares it again."""

import pytest

from harness import settings_text
from support.answers import OK

ADDS = 10


def server_counter(db, name):
    with db.cursor() as cur:
        cur.execute("SHOW GLOBAL STATUS LIKE %s", (name,))
        return int(cur.fetchone()[1])


@pytest.mark.parametrize("cache, prepares", [("32", 1), ("0", ADDS)], ids=["kept", "off"])
def test_tag_adds_prepare_their_insert_once_per_connection(start_server, mariadb, db, cache, prepares):
    s = start_server(settings_text(mariadb.settings(max_open="1", statement_cache=cache)))
    before = server_counter(db, "Com_stmt_prepare"), server_counter(db, "Com_stmt_execute")
    for i in range(ADDS):
        assert s.admin("/api/tag/add", {"name": f"kept {i}"}).json() == OK
    after = server_counter(db, "Com_stmt_prepare"), server_counter(db, "Com_stmt_execute")
    assert (after[0] - before[0], after[1] - before[1]) == (prepares, ADDS)
    with db.cursor() as cur:
        cur.execute("SELECT name FROM tags ORDER BY id")
        assert [r[0] for r in cur.fetchall()] == [f"kept {i}" for i in range(ADDS)]
