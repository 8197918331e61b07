"""Every answer the tests receive, checked against docs/openapi.yaml, so that the
description cannot drift from the server: the operation found by method, path and
listener (the public port or the operator's), the status among its answers, the
content type among that answer's, and a JSON body valid under its schema (a text
body under its schema too, where one says more than "a string"), and the headers
it requires."""

import json
import re
import threading
from pathlib import Path
from urllib.parse import unquote

import jsonschema
import yaml

DESCRIPTION = Path(__file__).resolve().parents[2] / "docs" / "openapi.yaml"
METHODS = ("GET", "PUT", "POST", "DELETE", "OPTIONS", "HEAD", "PATCH", "TRACE")

_lock = threading.Lock()
_loaded = {}


def _document():
    with _lock:
        if "document" not in _loaded:
            document = yaml.safe_load(DESCRIPTION.read_text(encoding="utf-8"))
            _loaded["document"] = document
            _loaded["paths"] = _path_patterns(document)
            _loaded["validators"] = {}
        return _loaded["document"]


def _path_patterns(document):
    """(path key, regex) for each path, the catch-all ones (`x-any-path`) last."""
    plain, catch_all = [], []
    for key, item in document["paths"].items():
        if item.get("x-any-path"):
            catch_all.append((key, re.compile(".*", re.S)))
        else:
            pattern = "".join("[^/]+" if part.startswith("{") else re.escape(part)
                              for part in re.split(r"(\{[^}]+\})", key))
            plain.append((key, re.compile(pattern)))
    return plain + catch_all


def _resolve(node, document):
    """`node` with every local $ref replaced by what it points to (the description has no cycles)."""
    if isinstance(node, list):
        return [_resolve(value, document) for value in node]
    if not isinstance(node, dict):
        return node
    if "$ref" in node:
        target = document
        for part in node["$ref"].removeprefix("#/").split("/"):
            target = target[part.replace("~1", "/").replace("~0", "~")]
        siblings = {k: v for k, v in node.items() if k != "$ref"}
        return _resolve({**target, **siblings}, document) if siblings else _resolve(target, document)
    return {key: _resolve(value, document) for key, value in node.items()}


def _listeners(servers):
    return {server.get("x-listener") for server in servers}


def operation(method, path, listener):
    """(path key, operation) that describes `method path` on `listener`, or None."""
    document = _document()
    decoded = unquote(path.split("?", 1)[0])
    for key, pattern in _loaded["paths"]:
        if not pattern.fullmatch(decoded):
            continue
        item = document["paths"][key]
        found = item.get(method.lower()) if method in METHODS else item.get("x-other-methods")
        if found is None:
            continue
        servers = found.get("servers") or item.get("servers") or document["servers"]
        if listener in _listeners(servers):
            return key, found
    return None


def _validator(key, schema):
    """The validator of `schema` (already resolved), made once per `key`."""
    validators = _loaded["validators"]
    if key not in validators:
        validators[key] = jsonschema.Draft202012Validator(schema)
    return validators[key]


def _answer(responses, status):
    for key in (str(status), f"{status // 100}XX", "default"):
        if key in responses:
            return key, _resolve(responses[key], _document())
    return None, None


def _excerpt(body, limit=300):
    text = body[:limit].decode("utf-8", errors="replace")
    return repr(text + ("…" if len(body) > limit else ""))


def _elsewhere(method, path, listener):
    """A hint when the route is described, but on the other listener only."""
    other = "operator" if listener == "public" else "public"
    found = operation(method, path, other)
    if found and not _document()["paths"][found[0]].get("x-any-path"):
        return f"; {method} {found[0]} is described on the {other} port only"
    return ""


def check(method, path, listener, response):
    """Raises AssertionError, saying what differs, unless docs/openapi.yaml describes `response`
    (a support.Response) as an answer of `method path` on `listener` ("public" or "operator")."""
    where = f"{method} {path} on the {listener} port answered {response.status}"
    found = operation(method, path, listener)
    if found is None:
        raise AssertionError(f"{where}: no operation of {DESCRIPTION.name} describes {method} {path} there")
    key, described = found
    label = f"{where}: {DESCRIPTION.name} {method.lower()} {key}"
    answer_key, answer = _answer(described["responses"], response.status)
    if answer is None:
        raise AssertionError(f"{label} lists no answer {response.status} "
                             f"(it lists {', '.join(described['responses'])}){_elsewhere(method, path, listener)}")
    _check_headers(f"{label} {answer_key}", answer, response)
    content = answer.get("content") or {}
    content_type = response.header("content-type")
    if not content:
        if response.body:
            raise AssertionError(f"{label} {answer_key} has no body, the server sent {_excerpt(response.body)}")
        return
    media = next((m for m in content if content_type and m.lower() == content_type.lower()), None)
    if media is None:
        raise AssertionError(f"{label} {answer_key} is {' or '.join(content)}, not {content_type!r}")
    schema = content[media].get("schema")
    if schema is not None and method != "HEAD":
        _check_body(f"{label} {answer_key} ({media})", (key, method, answer_key, media), media, schema, response.body)


def _check_headers(label, answer, response):
    missing = [name for name, header in (answer.get("headers") or {}).items()
               if header.get("required") and response.header(name) is None]
    if missing:
        raise AssertionError(f"{label} has the header {', '.join(missing)}, the server sent none")


def _check_body(label, cache_key, media, schema, body):
    if media.startswith("application/json"):
        try:
            value = json.loads(body)
        except ValueError as e:
            raise AssertionError(f"{label}: the body is not JSON ({e}): {_excerpt(body)}")
    else:
        value = body.decode("utf-8", errors="replace")
    error = jsonschema.exceptions.best_match(_validator(cache_key, schema).iter_errors(value))
    if error is not None:
        at = "/".join(str(p) for p in error.absolute_path) or "the body"
        raise AssertionError(f"{label}: at {at}: {error.message}; body {_excerpt(body)}")
