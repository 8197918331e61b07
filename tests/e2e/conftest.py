import shutil
import signal
import tempfile
from pathlib import Path

import pytest

from harness import MariaDB, Server, settings_text
from operator_port import session_operator
from public_pages import start_public

# The servers and scripts under test start with SIGINT at its default action,
# as from a terminal, even when this run was started as a background job of
# a shell (which ignores SIGINT, and the ignoring is inherited): the tests of
# the stop send them SIGINT. A handled signal is reset to the default in a
# child, an ignored one is not.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


@pytest.fixture(scope="session")
def mariadb():
    db = MariaDB()
    yield db
    db.close()


@pytest.fixture(scope="session")
def server(mariadb):
    """One server on the shared database for the whole session."""
    s = Server(settings_text(mariadb.settings()))
    yield s
    s.stop()


@pytest.fixture
def db(mariadb):
    """A connection to the server's database, with both tables emptied first."""
    conn = mariadb.connect()
    with conn.cursor() as cur:
        cur.execute("DELETE FROM friendship")
        cur.execute("DELETE FROM tags")
    yield conn
    conn.close()


@pytest.fixture
def outbox_db(db):
    """The database connection with the notifications' outbox emptied too."""
    with db.cursor() as cur:
        cur.execute("DELETE FROM notifications")
    return db


@pytest.fixture
def many_large_links(db):
    """About 18 MB of shown links, removed afterwards."""
    with db.cursor() as cur:
        for _ in range(6):
            cur.executemany("INSERT INTO friendship (siteName, siteLink, intro, status) VALUES ('n', 'l', %s, 2)",
                            [("i" * 60000,)] * 50)
    yield
    with db.cursor() as cur:
        cur.execute("DELETE FROM friendship")


@pytest.fixture
def start_server(request):
    """Starts servers with their own settings and environment; stops them afterwards."""
    started = []

    def start(settings="", env=None, wait=True, mode=0o600, prefix=(), group=None):
        s = Server(settings, env, wait, mode, prefix, group)
        started.append(s)
        return s

    yield start
    for s in started:
        s.stop()


@pytest.fixture(scope="session")
def operator_server(mariadb):
    """One server with its operator's port on the shared database: (server, operator)."""
    s, op = session_operator(mariadb)
    yield s, op
    s.stop()


@pytest.fixture(scope="module")
def pages(mariadb):
    """A server with [public] and its operator's port, for one module: (server, operator)."""
    server, op = start_public(mariadb)
    yield server, op
    server.stop()


@pytest.fixture
def scratch():
    """A folder of its own for one test, removed afterwards."""
    path = Path(tempfile.mkdtemp(prefix="brindlet-scratch."))
    yield path
    shutil.rmtree(path, ignore_errors=True)
