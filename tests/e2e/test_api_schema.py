"""The check of answers against docs/openapi.yaml refuses what the description does not say."""

import pytest
import yaml

import api_schema
from harness import Response
from support import ROOT

JSON = {"content-type": "application/json; charset=utf-8"}
TEXT = {"content-type": "text/plain; charset=utf-8"}
NOT_FOUND = (404, {"content-type": "text/plain"}, b"404 page not found")

ACCEPTED = {
    "tag list": ("POST", "/api/tag/list", "public",
                 (200, JSON, '{"header":{"code":200,"msg":"ok"},"total":1,"tags":[{"id":1,"name":"go",'
                             '"create_time":"2020-07-03T21:03:07.25+08:00","article_total":10}]}'.encode())),
    "param error": ("POST", "/api/friendship/delete/", "operator", (200, JSON, '{"code":400,"msg":"参数错误"}'.encode())),
    "gate": ("POST", "/api/tag/add", "public", (403, JSON, '{"code":403,"msg":"拒绝服务"}'.encode())),
    "banner on any path": ("GET", "/healthz?x=1", "public", (200, TEXT, b"Welcome")),
    "operator route": ("GET", "/healthz", "operator", (503, JSON, b'{"status":"database unreachable"}')),
    "redirect": ("POST", "/api/tag/list/", "public", (307, {"location": "/api/tag/list"}, b"")),
    "lower-case method": ("get", "/", "public", NOT_FOUND),
    "refused head": ("POST", "/api/tag/list", "public", (431, TEXT, b"431 Request Header Fields Too Large")),
}

REFUSED = {
    "operator route on the public port": ("POST", "/api/admin/tag/delete/", "public",
                                          (200, JSON, b'{"header":{"code":200,"msg":"ok"}}'), "lists no answer 200"),
    "console on the public port": ("GET", "/", "public", (200, {"content-type": "text/html; charset=utf-8"}, b""),
                                   "not 'text/html"),
    "unknown member": ("POST", "/api/admin/", "public", (200, JSON, b'{"msg":"admin","x":1}'), "'x' was unexpected"),
    "id as text": ("POST", "/api/tag/list", "public",
                   (200, JSON, b'{"header":{"code":200,"msg":"ok"},"total":1,"tags":[{"id":"1","name":"go",'
                               b'"create_time":"2020-07-03T21:03:07Z","article_total":10}]}'), "at tags/0/id"),
    "time with trailing zero": ("POST", "/api/tag/list", "public",
                                (200, JSON, b'{"header":{"code":200,"msg":"ok"},"total":1,"tags":[{"id":1,"name":"go",'
                                            b'"create_time":"2020-07-03T21:03:07.50Z","article_total":10}]}'),
                                "create_time"),
    "code the route never answers": ("POST", "/api/tag/list", "public", (200, JSON, b'{"code":409,"msg":"x"}'),
                                     "is not valid"),
    "body where none is described": ("POST", "/api/tag/delete", "public", (200, JSON, b"{}"), "has no body"),
    "redirect without a location": ("POST", "/api/tag/list/", "public", (307, {}, b""), "the header Location"),
    "other not-found text": ("PUT", "/x", "operator", (404, {"content-type": "text/plain"}, b"Not Found"),
                             "404 page not found"),
}


@pytest.mark.parametrize("method,path,listener,answer", ACCEPTED.values(), ids=ACCEPTED.keys())
def test_described_answers_pass(method, path, listener, answer):
    api_schema.check(method, path, listener, Response(*answer))


@pytest.mark.parametrize("method,path,listener,answer,why", REFUSED.values(), ids=REFUSED.keys())
def test_answers_the_description_does_not_hold_fail_saying_why(method, path, listener, answer, why):
    with pytest.raises(AssertionError, match=why.replace("(", r"\(")) as failure:
        api_schema.check(method, path, listener, Response(*answer))
    assert f"{method} {path} on the {listener} port" in str(failure.value)


def test_the_description_has_the_version_of_the_server():
    document = yaml.safe_load(api_schema.DESCRIPTION.read_text(encoding="utf-8"))
    assert document["info"]["version"] == (ROOT / "VERSION").read_text().strip()
