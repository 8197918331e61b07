"""The operator's port: the console's files, health, readiness, metrics, start-up."""

import re
import secrets
import shutil
import socket
import tempfile
import time

import pytest
from prometheus_client.parser import text_string_to_metric_families

from operator_port import operator_settings, start_with_operator
from harness import ADMIN, settings_text
from support import clock
from support.mariadb import mariadb_sh
from support.ports import free_port


@pytest.mark.parametrize("path,content_type", [
    ("/", "text/html; charset=utf-8"),
    ("/console.js", "text/javascript; charset=utf-8"),
    ("/console.css", "text/css; charset=utf-8"),
    ("/icon.svg", "image/svg+xml"),
])
def test_console_files_are_served_with_a_strict_policy(operator_server, path, content_type):
    _, op = operator_server
    r = op.get(path)
    assert r.status == 200
    assert r.header("Content-Type") == content_type
    assert "default-src 'none'" in r.header("Content-Security-Policy")
    assert r.header("X-Content-Type-Options") == "nosniff"


def test_console_page_fetches_nothing_from_outside(operator_server):
    _, op = operator_server
    page = op.get("/").body.decode()
    assert 'src="/console.js"' in page and 'href="/console.css"' in page and 'href="/icon.svg"' in page
    assert "http://" not in page and "https://" not in page


@pytest.mark.parametrize("sections,features", [
    ("", ""),
    ("[links]\n", "link-checks"),
    ("[links]\nsite_url=http://blog.example\n[notify]\nwebhook_url=http://127.0.0.1:9/\n",
     "link-checks backlinks notifications"),
    ("[notify]\nwebhook_url=http://127.0.0.1:9/\n", "notifications"),
    ("[public]\n", "groups"),
    ("[public]\n[feeds]\n", "groups feeds"),
], ids=["none", "link-checks", "all", "notifications", "public", "feeds"])
def test_console_page_names_the_features_on(start_server, mariadb, db, sections, features):
    port = free_port()
    server = start_server(operator_settings(mariadb.settings(), port) + sections)
    page = server.request("GET", "/", port=port).body.decode()
    assert re.findall(r"<body[^>]*>", page) == [f'<body data-features="{features}">']


@pytest.mark.parametrize("method,path,status", [("GET", "/nothing", 404), ("GET", "/api/tag/list", 404),
                                                ("POST", "/", 404)])
def test_operator_port_has_no_banner(operator_server, method, path, status):
    _, op = operator_server
    assert op.request(method, path).status == status


@pytest.mark.parametrize("path", ["/", "/healthz", "/metrics", "/console.js"])
def test_public_port_still_answers_the_banner(operator_server, path):
    server, _ = operator_server
    banner = server.request("GET", "/api/tag/list")
    assert banner.status == 200 and b"Welcome Brindlet" in banner.body
    r = server.request("GET", path)
    assert (r.status, r.body) == (200, banner.body)


def test_readyz_answers_ready_once_serving(operator_server):
    _, op = operator_server
    r = op.get("/readyz")
    assert (r.status, r.json()) == (200, {"status": "ready"})


def test_health_follows_the_database_down_and_back(start_server):
    directory = tempfile.mkdtemp(prefix="brindlet-health-db.")
    port, password = free_port(), secrets.token_hex(16)
    mysql = {"dbname": "health", "user": "health", "password": password, "ip": "127.0.0.1", "port": str(port)}
    mariadb_sh("brindlet_mariadb_start", directory, str(port))
    try:
        mariadb_sh("brindlet_mariadb_provision", directory, "health", "health", password)
        _, op = start_with_operator(start_server, mysql)
        r = op.get("/healthz")
        assert (r.status, r.json()) == (200, {"status": "ok"})
        mariadb_sh("brindlet_mariadb_stop", directory)
        started = time.monotonic()
        r = op.get("/healthz")
        assert (r.status, r.json()) == (503, {"status": "database unreachable"})
        assert time.monotonic() - started < 5
        errors = metric_samples(op, "brindlet_database_errors_total")
        assert errors.get((("store", "PingDatabase"),), 0) >= 1
        mariadb_sh("brindlet_mariadb_start", directory, str(port))
        r = op.get("/healthz")
        assert (r.status, r.json()) == (200, {"status": "ok"})
    finally:
        mariadb_sh("brindlet_mariadb_stop", directory)
        shutil.rmtree(directory, ignore_errors=True)


def metric_samples(op, name):
    """The samples called `name`, keyed by their sorted labels."""
    r = op.get("/metrics")
    assert r.status == 200
    assert r.header("Content-Type").startswith("text/plain; version=0.0.4")
    samples = {}
    for family in text_string_to_metric_families(r.body.decode()):
        for sample in family.samples:
            if sample.name == name:
                samples[tuple(sorted(sample.labels.items()))] = sample.value
    return samples


def request_count(op, listener, route, code):
    key = (("code", str(code)), ("listener", listener), ("route", route))
    return metric_samples(op, "brindlet_requests_total").get(key, 0)


def test_metrics_count_requests_by_route_and_outcome(operator_server, db):
    server, op = operator_server
    moves = [
        (lambda: server.post("/api/tag/list", "{}"), "public", "/api/tag/list", 200),
        (lambda: server.post("/api/tag/add", {"name": ""}, ADMIN), "public", "/api/tag/add", 400),
        (lambda: server.post("/api/tag/add", {"name": "x"}), "public", "/api/tag/add", 403),
        (lambda: server.post("/no/such/" + secrets.token_hex(4)), "public", "unmatched", 404),
        (lambda: server.request("GET", "/any/" + secrets.token_hex(4)), "public", "unmatched", 200),
        (lambda: op.admin("/api/admin/friendship/list/", {"size": 101}), "operator", "/api/admin/friendship/list/", 400),
        (lambda: op.get("/readyz"), "operator", "/readyz", 200),
        (lambda: op.get("/nothing/" + secrets.token_hex(4)), "operator", "unmatched", 404),
    ]
    for make, listener, route, code in moves:
        before = request_count(op, listener, route, code)
        make()
        make()
        # A request is counted once its answer is out: the count may trail the answer a little.
        assert settles(lambda: request_count(op, listener, route, code), before + 2), (listener, route, code)


def test_metrics_cover_latency_connections_pool_and_uptime(operator_server):
    server, op = operator_server
    key = (("listener", "public"), ("route", "/api/tag/list"))
    server.post("/api/tag/list", "{}")
    assert settles(lambda: key in metric_samples(op, "brindlet_request_duration_seconds_count"), True)
    count_before = metric_samples(op, "brindlet_request_duration_seconds_count")[key]
    server.post("/api/tag/list", "{}")
    assert settles(lambda: metric_samples(op, "brindlet_request_duration_seconds_count")[key], count_before + 1)
    buckets = metric_samples(op, "brindlet_request_duration_seconds_bucket")
    assert buckets[tuple(sorted(key + (("le", "+Inf"),)))] == count_before + 1
    pool = metric_samples(op, "brindlet_pool_connections")
    assert set(pool) == {(("state", s),) for s in ["open", "idle", "waiting"]}
    assert pool[(("state", "open"),)] >= 1
    first = metric_samples(op, "brindlet_uptime_seconds")[()]
    time.sleep(0.05)
    assert metric_samples(op, "brindlet_uptime_seconds")[()] > first


def settles(read, wanted, timeout=10):
    """Whether `read()` reaches `wanted` within `timeout` seconds (a closed
    connection is counted off once the server has seen the close)."""
    return clock.wait_for(lambda: read() == wanted, timeout)


def test_connections_open_follow_the_connections_held(start_server, mariadb):
    # A server of its own: connections other tests left on the shared one
    # close at their own pace.
    server, op = start_with_operator(start_server, mariadb.settings())
    gauge = lambda: metric_samples(op, "brindlet_connections_open")[()]
    # The scrape's own connection is counted.
    base = 1
    assert settles(gauge, base)
    held = []
    for port in [server.port, server.port, server.port, op.port]:
        sock = socket.create_connection(("127.0.0.1", port), timeout=20)
        sock.sendall(b"GET /readyz HTTP/1.1\r\nHost: x\r\n\r\n")
        assert sock.recv(65536).startswith(b"HTTP/1.1 200 OK\r\n")
        held.append(sock)
    assert settles(gauge, base + 4)
    for sock in held[:2]:
        sock.close()
    assert settles(gauge, base + 2)
    for sock in held[2:]:
        sock.close()
    assert settles(gauge, base)


def test_unmatched_paths_add_no_series(operator_server):
    server, op = operator_server
    before = len(metric_samples(op, "brindlet_requests_total"))
    for _ in range(5):
        server.post("/random/" + secrets.token_hex(8))
    routes = {dict(k)["route"] for k in metric_samples(op, "brindlet_requests_total")}
    assert not any(route.startswith("/random/") for route in routes)
    assert len(metric_samples(op, "brindlet_requests_total")) <= before + 1


def test_operator_prints_one_line_naming_its_address(start_server, mariadb):
    debug = {"BRINDLET_MODE": "debug"}
    port = free_port()
    plain = start_server(settings_text(mariadb.settings()), debug)
    with_operator = start_server(operator_settings(mariadb.settings(), port), debug)
    # The public port differs between the two: each written as PORT.
    plain_lines = plain.wait_for("stdout", "Listening and serving").replace(str(plain.port), "PORT").splitlines()
    lines = with_operator.wait_for("stdout", "Listening and serving").replace(
        str(with_operator.port), "PORT").splitlines()
    extra = [line for line in lines if line not in plain_lines]
    assert extra == [f"Operator console listening and serving HTTP on 127.0.0.1:{port}"]
    assert [line for line in lines if line in plain_lines] == plain_lines


def test_operator_listen_failure_ends_the_process_with_1(start_server, mariadb):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        s = start_server(operator_settings(mariadb.settings(), port), wait=False)
        assert s.wait_exit() == 1
        assert f"127.0.0.1:{port}" in s.stderr()


# (text before the settings, [server] section): a stray line before the
# sections was never read, and stays unread without a [server] header.
@pytest.mark.parametrize("before,section", [("", "[server]\nadmin_listen=\n"), ("", ""), ("stray line\n", "")])
def test_no_operator_listener_without_the_setting(start_server, mariadb, before, section):
    s = start_server(before + settings_text(mariadb.settings()) + section)
    assert s.post("/api/tag/list", "{}").status == 200
    assert "Operator console" not in s.stdout()


@pytest.mark.parametrize("path", ["/api/admin/friendship/list/", "/api/admin/friendship/update/",
                                  "/api/admin/tag/delete/", "/api/admin/tag/rename/", "/api/admin/export/"])
def test_the_operators_own_routes_are_served_on_its_port_alone(operator_server, path):
    server, op = operator_server
    assert server.post(path, "{}").status == 404
    assert op.admin(path, {}).status == 200
