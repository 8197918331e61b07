"""Cross-origin access to the API, off unless cors_origins names origins."""

import pytest

from harness import ADMIN, Server, settings_text

ALLOWED = "https://blog.example"
CORS = f"[server]\ncors_origins= {ALLOWED} ,https://other.example\n"


@pytest.fixture(scope="module")
def cors_server(mariadb):
    s = Server(settings_text(mariadb.settings()) + CORS)
    yield s
    s.stop()


# (method, path, origin, status, allow-origin header)
CASES = [
    ("OPTIONS", "/api/tag/list", ALLOWED, 204, ALLOWED),
    ("OPTIONS", "/api/friendship/application/", "https://other.example", 204, "https://other.example"),
    ("OPTIONS", "/api/tag/list", "https://evil.example", 404, None),
    ("OPTIONS", "/api/tag/list", None, 404, None),
    ("OPTIONS", "/", ALLOWED, 404, None),
    ("POST", "/api/tag/list", ALLOWED, 200, ALLOWED),
    ("POST", "/api/tag/list", "https://evil.example", 200, None),
    ("GET", "/", ALLOWED, 200, None),
]


@pytest.mark.parametrize("method,path,origin,status,allowed", CASES)
def test_cors_answers_only_the_listed_origins(cors_server, method, path, origin, status, allowed):
    headers = {"Origin": origin} if origin else {}
    r = cors_server.request(method, path, "{}" if method == "POST" else None, headers)
    assert r.status == status
    assert r.header("Access-Control-Allow-Origin") == allowed
    if method == "OPTIONS" and status == 204:
        assert r.header("Access-Control-Allow-Methods") == "POST"
        assert "Authorization" in r.header("Access-Control-Allow-Headers")
        assert r.header("Vary") == "Origin"


def test_a_refused_request_still_carries_the_header(cors_server):
    r = cors_server.post("/api/tag/add", {"name": "x"}, {"Origin": ALLOWED})
    assert r.status == 403
    assert r.header("Access-Control-Allow-Origin") == ALLOWED
    assert cors_server.post("/api/tag/add", {"name": ""}, {**ADMIN, "Origin": ALLOWED}).status == 200


def test_without_the_setting_answers_stay_as_they_are(server):
    r = server.request("OPTIONS", "/api/tag/list", None, {"Origin": ALLOWED})
    assert (r.status, r.body) == (404, b"404 page not found")
    assert r.header("Access-Control-Allow-Origin") is None
    r = server.post("/api/tag/list", "{}", {"Origin": ALLOWED})
    assert r.header("Access-Control-Allow-Origin") is None
