"""Starting the real server and a private MariaDB for the end-to-end tests."""

import hashlib
import http.client
import json
import os
import random
import secrets
import socket
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("BRINDLET_BINARY", ROOT / "build" / "brindlet"))
MARIADB_SH = ROOT / "scripts" / "lib" / "mariadb.sh"


def free_port():
    """A port free now, below the kernel's ephemeral range: a port from that
    range can become the source port of any outgoing connection on the
    machine before the server binds it."""
    low = int(Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    for _ in range(200):
        port = random.randrange(10000, low) if low > 11000 else 0
        with socket.socket() as s:
            try:
                s.bind(("0.0.0.0", port))
            except OSError:
                continue
            return s.getsockname()[1]
    raise RuntimeError("no free port")


def _mariadb(function, *args):
    quoted = " ".join(f"'{a}'" for a in args)
    subprocess.run(["bash", "-c", f"source '{MARIADB_SH}' && {function} {quoted}"],
                   check=True, stdin=subprocess.DEVNULL)


class MariaDB:
    """A private MariaDB instance: the one scripts/test started, or our own."""

    def __init__(self):
        env = os.environ
        self.owned = "BRINDLET_TEST_MYSQL_PORT" not in env
        if self.owned:
            self.dir = tempfile.mkdtemp(prefix="brindlet-e2e-db.")
            self.port = free_port()
            self.user = self.database = "brindlet_e2e"
            self.password = secrets.token_hex(16)
            _mariadb("brindlet_mariadb_start", self.dir, self.port)
            _mariadb("brindlet_mariadb_provision", self.dir, self.database, self.user, self.password)
        else:
            self.dir = env["BRINDLET_TEST_MYSQL_DIR"]
            self.port = int(env["BRINDLET_TEST_MYSQL_PORT"])
            self.user = env["BRINDLET_TEST_MYSQL_USER"]
            self.password = env["BRINDLET_TEST_MYSQL_PASSWORD"]
            self.database = env["BRINDLET_TEST_MYSQL_DATABASE"]

    def start(self):
        _mariadb("brindlet_mariadb_start", self.dir, self.port)

    def stop(self):
        _mariadb("brindlet_mariadb_stop", self.dir)

    def close(self):
        if self.owned:
            self.stop()

    def connect(self, **kwargs):
        import pymysql
        return pymysql.connect(host="127.0.0.1", port=self.port, user=self.user, password=self.password,
                               database=self.database, charset="utf8mb4", autocommit=True, **kwargs)

    def settings(self, **overrides):
        values = {"dbname": self.database, "user": self.user, "password": self.password,
                  "ip": "127.0.0.1", "port": str(self.port)}
        values.update(overrides)
        return values


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def header(self, name):
        return self.headers.get(name.lower())

    def json(self):
        return json.loads(self.body)


OK = {"header": {"code": 200, "msg": "ok"}}
PARAM_ERROR = {"code": 400, "msg": "参数错误"}
SYSTEM_ERROR = {"code": 500, "msg": "系统异常"}

ADMIN_TOKEN = secrets.token_hex(32)
ADMIN = {"Authorization": f"Bearer {ADMIN_TOKEN}"}


def settings_text(mysql, admin_token=ADMIN_TOKEN):
    lines = ["[mysql]"] + [f"{k}={v}" for k, v in mysql.items()]
    if admin_token is not None:
        lines += ["[admin]", "token_sha256=" + hashlib.sha256(admin_token.encode()).hexdigest()]
    return "\n".join(lines) + "\n"


class Server:
    """build/brindlet on a free loopback port, its output kept in files."""

    def __init__(self, settings=None, env=None, wait=True):
        self.dir = Path(tempfile.mkdtemp(prefix="brindlet-e2e."))
        self.port = free_port()
        config = self.dir / "secret.ini"
        config.write_text(settings if settings is not None else "")
        config.chmod(0o600)
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")}
        full_env.update({"BRINDLET_CONFIG": str(config), "PORT": str(self.port),
                         "BRINDLET_MODE": "release", "TERM": "dumb"})
        full_env.update(env or {})
        full_env = {k: v for k, v in full_env.items() if v is not None}
        self.out_path, self.err_path = self.dir / "stdout", self.dir / "stderr"
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([str(BINARY)], env=full_env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL)
        if wait:
            self.wait_listening()

    def wait_listening(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"server exited with {self.process.returncode}: {self.stderr()}")
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("server did not start listening")

    def wait_exit(self, timeout=20):
        return self.process.wait(timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)

    def stdout(self):
        return self.out_path.read_text(errors="replace")

    def stderr(self):
        return self.err_path.read_text(errors="replace")

    def wait_for(self, what, text, timeout=5):
        """Waits until `text` appears in stdout or stderr; returns that output."""
        read = self.stdout if what == "stdout" else self.stderr
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            output = read()
            if text in output:
                return output
            time.sleep(0.02)
        return read()

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body, ensure_ascii=False)
            if isinstance(body, str):
                body = body.encode()
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            return Response(r.status, {k.lower(): v for k, v in r.getheaders()}, r.read())
        finally:
            conn.close()

    def post(self, path, body=None, headers=None):
        return self.request("POST", path, body, headers)

    def admin(self, path, body=None):
        return self.post(path, body, ADMIN)
