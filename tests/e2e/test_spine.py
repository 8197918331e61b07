"""The HTTP service as a client sees it: banner, not-found, redirects, probe, gate, start-up."""

import re
import socket
import time

import pytest

from harness import ADMIN, settings_text
from log_wait import wait_for_more

BANNER_FIRST = b"           *   Welcome Brindlet   *\n\n"


@pytest.mark.parametrize("path", ["/", "/api/tag/list", "/api/friendship/list/", "/no/such/group", "/x?y=1"])
def test_every_get_gets_the_banner(server, path):
    r = server.request("GET", path, body="ignored body")
    assert r.status == 200
    assert r.header("content-type") == "text/plain; charset=utf-8"
    assert r.body.startswith(BANNER_FIRST)
    assert r.body.count(b"\n") == 2 + 5  # first line, empty line, six art lines without a final feed
    assert not r.body.endswith(b"\n")


@pytest.mark.parametrize("method,path", [("HEAD", "/"), ("PUT", "/api/tag/list"), ("DELETE", "/api/tag/list"),
                                         ("OPTIONS", "/"), ("get", "/"), ("POST", "/"),
                                         ("POST", "/api/article/x"), ("POST", "/api/talking/")])
def test_unmatched_requests_are_not_found(server, method, path):
    r = server.request(method, path)
    assert r.status == 404
    if method != "HEAD":
        assert r.header("content-type") == "text/plain"
        assert r.body == b"404 page not found"


def test_admin_probe(server):
    for body in (None, "{}", "not json"):
        r = server.post("/api/admin/", body)
        assert (r.status, r.body) == (200, b'{"msg":"admin"}')
        assert r.header("content-type") == "application/json; charset=utf-8"


@pytest.mark.parametrize("path,location", [
    ("/api/admin", "/api/admin/"),
    ("/api/friendship/list", "/api/friendship/list/"),
    ("/api/tag/list/", "/api/tag/list"),
    ("/api/tag/list/?q=1&r=2", "/api/tag/list?q=1&r=2"),
    ("/api/admin//", "/api/admin/"),
    ("/api/admin//?q=1&r=2", "/api/admin/?q=1&r=2"),
    ("/api/friendship/list//", "/api/friendship/list/"),
    ("/api/friendship/list//?a", "/api/friendship/list/?a"),
])
def test_trailing_slash_redirect(server, path, location):
    r = server.post(path, "{}")
    assert r.status == 307
    assert r.header("location") == location
    assert r.body == b""
    assert r.header("content-type") is None


@pytest.mark.parametrize("prefix,location", [
    ("/blog", "/blog/api/admin/?x=1"),
    ("//d//e//", "/d/e/api/admin/?x=1"),
    ("blog", "blog/api/admin/?x=1"),  # no leading "/": joined as it is
    ("/a:b", "/a:b/api/admin/?x=1"),
    # Anything that could lead a browser to another host or scheme is ignored.
    ("\\\\evil.example", "/api/admin/?x=1"),
    ("/\\evil.example", "/api/admin/?x=1"),
    ("/blog\\", "/api/admin/?x=1"),
    ("/p\tq", "/api/admin/?x=1"),
    ("javascript:alert(1)", "/api/admin/?x=1"),
    ("http://evil.example", "/api/admin/?x=1"),
    ("evil.example:443", "/api/admin/?x=1"),
])
def test_redirect_under_a_forwarded_prefix(server, prefix, location):
    r = server.post("/api/admin?x=1", "{}", {"X-Forwarded-Prefix": prefix})
    assert (r.status, r.header("location")) == (307, location)


def test_redirect_writes_no_access_log_line(server):
    marker = f"redirect-marker-{time.monotonic_ns()}"
    server.post(f"/api/admin?{marker}")
    server.post(f"/api/admin/?{marker}")  # logged, and written after the redirect would have been
    out = server.wait_for("stdout", f"/api/admin/?{marker}")
    assert f'"/api/admin/?{marker}"' in out
    assert f'"/api/admin?{marker}"' not in out


def test_access_log_line(server):
    server.request("GET", "/api/tag/list?x=1", headers={"X-Forwarded-For": " 10.1.2.3 , 10.0.0.1"})
    out = server.wait_for("stdout", '"/api/tag/list?x=1"')
    line = [l for l in out.splitlines() if '"/api/tag/list?x=1"' in l][-1]
    assert re.fullmatch(r"\[\S+\] \d{4}/\d\d/\d\d - \d\d:\d\d:\d\d \| 200 \| {0,12}\S+ \|        10\.1\.2\.3 "
                        r'\| GET {6}"/api/tag/list\?x=1"', line[line.index("["):]), line


def test_access_log_cuts_path_and_query_at_2048_bytes_each(server):
    marker = f"cut-{time.monotonic_ns()}-"
    path = "/" + marker + "p" * (6000 - len(marker))
    server.post(path + "?" + "q" * 3000)
    out = server.wait_for("stdout", marker)
    [line] = [l for l in out.splitlines() if marker in l]
    assert line.endswith('"' + path[:2048] + "…(+3953 bytes)?" + "q" * 2048 + '…(+952 bytes)"')


@pytest.mark.parametrize("path", ["/api/friendship/unshow/", "/api/tag/delete"])
def test_gate_only_routes_answer_empty_for_the_administrator(server, path):
    r = server.post(path, "anything", ADMIN)
    assert (r.status, r.body) == (200, b"")
    assert r.header("content-type") is None


@pytest.mark.parametrize("path", ["/api/friendship/unshow/", "/api/tag/delete", "/api/tag/add",
                                  "/api/friendship/delete/", "/api/friendship/approval/"])
@pytest.mark.parametrize("auth", [None, "Bearer wrong", "Basic " + "x" * 20, "Bearer "])
def test_gate_refuses_everybody_else(server, path, auth):
    headers = {"Authorization": auth} if auth else {}
    before = server.stderr().count("Abort")
    r = server.post(path, '{"name":"x","id":1,"result":2}', headers)
    assert r.status == 403
    assert r.body == '{"code":403,"msg":"拒绝服务"}'.encode()
    assert r.header("content-type") == "application/json; charset=utf-8"
    err = wait_for_more(server, "Abort", before)
    assert err.count("Abort") > before
    assert re.search(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Abort$", err, re.M)


def test_keep_alive_serves_several_requests_on_one_connection(server):
    with socket.create_connection(("127.0.0.1", server.port)) as s:
        request = b"POST /api/admin/ HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"
        s.sendall(request * 3)  # pipelined
        data = b""
        while data.count(b'{"msg":"admin"}') < 3:
            chunk = s.recv(65536)
            assert chunk
            data += chunk
    assert data.count(b"HTTP/1.1 200 OK") == 3


def test_expect_100_continue(server):
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n")
        assert s.recv(4096).startswith(b"HTTP/1.1 100 Continue")
        s.sendall(b"{}")
        assert b'{"msg":"admin"}' in s.recv(4096)


def test_oversized_head_is_refused_with_431(server):
    with socket.create_connection(("127.0.0.1", server.port), timeout=20) as s:
        s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1024 * 1024 + 8192) + b"\r\n\r\n")
        assert s.recv(4096).startswith(b"HTTP/1.1 431")
    assert server.request("GET", "/").status == 200


def test_release_mode_prints_only_the_group_lines(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings()), env={"BRINDLET_MODE": "release"})
    out = s.stdout()
    assert out.count("HandlerRoute\n") == 5
    assert "-->" not in out and "WARNING" not in out.upper()


def test_debug_mode_prints_route_lines_in_group_order(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings()), env={"BRINDLET_MODE": None})
    out = s.wait_for("stdout", "Listening and serving HTTP on")
    assert out.count("HandlerRoute\n") == 5
    routes = re.findall(r"(POST  ) (\S+) +--> .* \((\d+) handlers\)", out)
    assert [(p, int(n)) for _, p, n in routes] == [
        ("/api/tag/list", 4), ("/api/tag/add", 5), ("/api/tag/delete", 4), ("/api/admin/", 4),
        ("/api/friendship/list/", 4), ("/api/friendship/unshow/", 4), ("/api/friendship/application/", 4),
        ("/api/friendship/delete/", 5), ("/api/friendship/approval/", 5)]
    assert re.search("^\\S+ " + re.escape(f"{'POST':<6} {'/api/admin/':<25} --> "), out, re.M)
    assert f'Environment variable PORT="{s.port}"' in out
    assert f"Listening and serving HTTP on :{s.port}" in out
    # each group's route lines follow its own HandlerRoute line
    blocks = out.split("HandlerRoute\n")[1:]
    assert [b.count("-->") for b in blocks] == [0, 3, 0, 1, 5]


def test_port_defaults_to_8080(start_server, mariadb):
    with socket.socket() as probe:
        try:
            probe.bind(("0.0.0.0", 8080))
        except OSError:
            pytest.skip("port 8080 is in use on this machine")
    s = start_server(settings_text(mariadb.settings()), env={"BRINDLET_MODE": "debug", "PORT": ""}, wait=False)
    s.port = 8080
    s.wait_listening()
    assert "Environment variable PORT is undefined. Using port :8080 by default" in s.stdout()
    assert s.request("GET", "/").status == 200


def test_unknown_mode_stops_the_process(start_server):
    s = start_server("", env={"BRINDLET_MODE": "production"}, wait=False)
    assert s.wait_exit() == 2
    assert "production" in s.stderr()
    assert "HandlerRoute" not in s.stdout()


@pytest.mark.parametrize("mode", ["debug", "release", "test"])
@pytest.mark.parametrize("port,failure", [
    ("taken", "listen tcp :{port}: Address already in use"),
    ("abc", "listen tcp: address :abc: invalid port"),
])
def test_listen_failure_is_an_error_line_and_exit_1(start_server, mariadb, mode, port, failure):
    with socket.socket() as taken:
        taken.bind(("0.0.0.0", 0))
        taken.listen()
        if port == "taken":
            port = str(taken.getsockname()[1])
        s = start_server(settings_text(mariadb.settings()), env={"BRINDLET_MODE": mode, "PORT": port}, wait=False)
        assert s.wait_exit() == 1
    errors = [line for line in s.stderr().splitlines() if "[ERROR]" in line]
    assert len(errors) == 1, s.stderr()
    assert errors[0].endswith("[ERROR] " + failure.format(port=port)), errors[0]
