"""A server with the usual settings (no [links], no [notify], no [public], no [feeds]) sends none of
those features' statements and opens no outbound connection, across every
route of both ports and its start."""

import re
import secrets
import threading

import pytest
import yaml

import api_schema
from harness import ADMIN, settings_text
from operator_port import Operator
from support import procfs
from support.answers import OK
from support.mariadb import root_query
from support.ports import free_port

USER = "brindlet_off"
FEATURE_TABLES = re.compile(
    r"link_checks|notifications|applicant_contacts|link_groups|link_places|feeds|feed_posts|avatars|avatar_fetches", re.I)


@pytest.fixture
def general_log(mariadb):
    """A login of its own whose statements the general log keeps; yields its
    password and a reader of its logged statements (command, text)."""
    password = secrets.token_hex(16)
    for host in ("127.0.0.1", "localhost"):
        root_query(mariadb.dir, f"CREATE USER IF NOT EXISTS '{USER}'@'{host}' IDENTIFIED BY '{password}'; "
                                f"GRANT ALL PRIVILEGES ON `{mariadb.database}`.* TO '{USER}'@'{host}'")
    [[output]] = root_query(mariadb.dir, "SELECT @@GLOBAL.log_output")
    [[enabled]] = root_query(mariadb.dir, "SELECT @@GLOBAL.general_log")
    root_query(mariadb.dir, "SET GLOBAL general_log = 0; TRUNCATE mysql.general_log; "
                            "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1")

    def statements():
        rows = root_query(mariadb.dir, "SELECT command_type, argument FROM mysql.general_log "
                                       f"WHERE user_host LIKE '{USER}[%'")
        return [tuple(row) for row in rows]

    try:
        yield password, statements
    finally:
        root_query(mariadb.dir, f"SET GLOBAL general_log = {enabled}; SET GLOBAL log_output = '{output}'; "
                                "TRUNCATE mysql.general_log; "
                                f"DROP USER IF EXISTS '{USER}'@'127.0.0.1', '{USER}'@'localhost'")


class SocketWatch:
    """Samples the sockets a process holds, on a thread, until stopped: every
    (local port, remote port) of its TCP sockets, and whether it held a UDP
    one (a name looked up)."""

    def __init__(self, pid):
        self.pid = pid
        self.seen = set()
        self.udp = False
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def sample(self):
        held = procfs.socket_inodes(self.pid)
        self.seen |= {(local, remote) for local, remote, inode in procfs.tcp_sockets() if inode in held}
        self.udp |= bool(held & procfs.udp_inodes())

    def run(self):
        while not self.stopping.wait(0.005):
            self.sample()

    def stop(self):
        self.stopping.set()
        self.thread.join()
        self.sample()
        return self.seen, self.udp


def drive_every_route(server, op, db):
    """Each route of both ports once, with a body that does its work; the
    (method, path, listener) of each."""
    driven = []

    def public(path, body, headers=None):
        driven.append(("post", path, "public"))
        return server.post(path, body, headers).json()

    def operator(path, body=None, method="POST"):
        driven.append((method.lower(), path, "operator"))
        return op.request(method, path, body, ADMIN if method == "POST" else None)

    assert public("/api/tag/add", {"name": "off-one"}, ADMIN) == OK
    assert public("/api/tag/list", {})["header"] == OK["header"]
    with db.cursor() as cur:
        cur.execute("SELECT id FROM tags")
        [(tag,)] = cur.fetchall()
    link = {"siteName": "Off site", "siteLink": "https://off.example/", "imgLink": "", "intro": "hi",
            "email": "reader@example.net"}
    assert public("/api/friendship/application/", link) == OK
    with db.cursor() as cur:
        cur.execute("SELECT id FROM friendship")
        [(fid,)] = cur.fetchall()
    assert public("/api/friendship/approval/", {"id": fid, "result": 2}, ADMIN) == OK
    assert public("/api/friendship/list/", {})["header"] == OK["header"]
    for path in ("/api/friendship/unshow/", "/api/tag/delete"):  # no effect, an empty answer
        driven.append(("post", path, "public"))
        assert server.post(path, {"id": fid}, ADMIN).status == 200
    assert public("/api/admin/", {}, ADMIN) == {"msg": "admin"}
    assert operator("/api/admin/friendship/list/", {}).json()["total"] == 1
    assert operator("/api/admin/friendship/update/", {**link, "id": fid, "intro": "edited"}).json() == OK
    assert operator("/api/admin/export/", {}).status == 200
    assert operator("/api/admin/tag/rename/", {"id": tag, "name": "off-renamed"}).json() == OK
    assert operator("/api/admin/tag/delete/", {"id": tag}).json() == OK
    # The features' own routes do not exist.
    for path in ("/api/admin/friendship/health/", "/api/admin/friendship/check/", "/api/admin/notifications/",
                 "/api/admin/notifications/resend/", "/api/admin/groups/", "/api/admin/groups/save/",
                 "/api/admin/groups/delete/", "/api/admin/groups/order/", "/api/admin/groups/place/",
                 "/api/admin/groups/links/order/", "/api/admin/feeds/", "/api/admin/feeds/address/",
                 "/api/admin/feeds/fetch/", "/api/admin/avatar/fetch/",
                 "/api/admin/avatars/"):
        assert operator(path, {"id": 1}).status == 404
    assert public("/api/friendship/delete/", {"id": fid}, ADMIN) == OK
    for path in ("/", "/console.js", "/console.css", "/icon.svg", "/healthz", "/readyz", "/metrics", "/openapi.yaml"):
        assert operator(path, method="GET").status == 200
    assert server.request("GET", "/").status == 200  # the banner, on any path
    for path in ("/api/public/links", "/api/public/links/random", "/api/public/card", "/api/public/posts",
                 "/api/public/posts/random",
                 "/api/public/widget.js", "/api/public/avatar"):  # without [public] too
        driven.append(("get", path, "public"))
        assert server.request("GET", path).body == server.request("GET", "/").body
    return driven


def described_routes():
    """(method, path, listener) of one port of every operation of the
    description but the catch-all: the public port where both serve it."""
    document = yaml.safe_load(api_schema.DESCRIPTION.read_text(encoding="utf-8"))
    routes = set()
    for path, item in document["paths"].items():
        if item.get("x-any-path"):
            continue
        listeners = {server["x-listener"] for server in item.get("servers") or document["servers"]}
        listener = "public" if "public" in listeners else "operator"
        routes |= {(method, path, listener) for method in ("get", "post") if method in item}
    return routes


def test_no_feature_statement_and_no_outbound_connection(start_server, mariadb, db, general_log):
    password, statements = general_log
    port = free_port()
    mysql = mariadb.settings(user=USER, password=password)
    server = start_server(settings_text(mysql) + f"[server]\nadmin_listen=127.0.0.1:{port}\n", wait=False)
    watch = SocketWatch(server.process.pid)  # from the start on
    try:
        server.wait_listening()
        driven = drive_every_route(server, Operator(server, port), db)
    finally:
        seen, udp = watch.stop()

    # Every described route, each on a port that serves it.
    assert described_routes() <= set(driven)

    logged = statements()
    assert any("friendship" in text for _, text in logged), "the general log kept none of the server's statements"
    assert [(command, text) for command, text in logged if FEATURE_TABLES.search(text)] == []

    # Every socket is a listener, a client of one, or a connection to the database.
    mine = {server.port, port}
    outbound = {(local, remote) for local, remote in seen if local not in mine and remote != mariadb.port}
    assert outbound == set() and not udp
