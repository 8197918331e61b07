"""A kept-alive HTTP connection to the server for load drivers: JSON bodies
out, (status, body) back, and a broken connection opened again on the next
request instead of raising."""

import http.client
import json


class KeptConnection:
    def __init__(self, port, timeout):
        self.port = port
        self.timeout = timeout
        self.conn = None

    def send(self, method, path, body=None, headers=None):
        """(status, body bytes), or (None, the error's text) when the request failed."""
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout)
        data = None if body is None else json.dumps(body, ensure_ascii=False).encode()
        try:
            self.conn.request(method, path, body=data, headers=headers or {})
            r = self.conn.getresponse()
            return r.status, r.read()
        except (OSError, http.client.HTTPException) as e:
            self.close()
            return None, repr(e).encode()

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None
