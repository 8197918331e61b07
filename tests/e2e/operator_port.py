"""The operator's listener of a server under test."""

from prometheus_client.parser import text_string_to_metric_families

from harness import ADMIN, Server, settings_text
from support.ports import free_port


def operator_settings(mysql, port, admin_token=...):
    """The settings file of a server whose operator's listener is on `port`."""
    base = settings_text(mysql) if admin_token is ... else settings_text(mysql, admin_token)
    return base + f"[server]\nadmin_listen=127.0.0.1:{port}\n"


class Operator:
    """Requests to a server's operator's port."""

    def __init__(self, server, port):
        self.server = server
        self.port = port

    def request(self, method, path, body=None, headers=None):
        return self.server.request(method, path, body, headers, port=self.port)

    def get(self, path):
        return self.request("GET", path)

    def post(self, path, body=None, headers=None):
        return self.request("POST", path, body, headers)

    def admin(self, path, body=None):
        return self.post(path, body, ADMIN)


def start_with_operator(start, mysql, env=None, **kwargs):
    """A server started by `start` (a Server factory) with its operator's port."""
    port = free_port()
    server = start(operator_settings(mysql, port, **kwargs), env)
    return server, Operator(server, port)


def session_operator(mariadb):
    port = free_port()
    server = Server(operator_settings(mariadb.settings(), port))
    return server, Operator(server, port)


def metric_values(op, prefix):
    """The samples whose names begin with `prefix` (no `_created` ones), keyed by
    (name, sorted labels)."""
    found = {}
    for family in text_string_to_metric_families(op.get("/metrics").body.decode()):
        for s in family.samples:
            if s.name.startswith(prefix) and not s.name.endswith("_created"):
                found[(s.name, tuple(sorted(s.labels.items())))] = s.value
    return found
