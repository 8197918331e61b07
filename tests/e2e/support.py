"""Starting the real server and a private MariaDB for the end-to-end tests."""

import hashlib
import http.client
import json
import os
import secrets
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import api_schema

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("BRINDLET_BINARY", ROOT / "build" / "brindlet"))
MARIADB_SH = ROOT / "scripts" / "lib" / "mariadb.sh"


def _ephemeral_low():
    try:
        return int(Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _bindable(port):
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
            s.bind(("::", port))
        return True
    except OSError:
        pass
    try:
        with socket.socket() as s:
            s.bind(("0.0.0.0", port))
        return True
    except OSError:
        return False


def free_port():
    """A port free on every interface now, below the kernel's ephemeral range: a port the
    kernel handed out for bind(0) may be taken by the server's own outgoing connection (to
    the database) before the server listens on it."""
    rng = secrets.SystemRandom()
    low = _ephemeral_low()
    for _ in range(1000):
        port = rng.randrange(10000, low)
        if _bindable(port):
            return port
    raise RuntimeError("no free port below the ephemeral range")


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
            shutil.rmtree(self.dir, ignore_errors=True)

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


def temp_entries():
    """The names in the temporary directory (TMPDIR: scripts/test gives each run its own)."""
    return sorted(os.listdir(tempfile.gettempdir()))


class Server:
    """build/brindlet on a free loopback port, its output kept in files that stop() removes."""

    def __init__(self, settings=None, env=None, wait=True, mode=0o600, prefix=()):
        self.dir = Path(tempfile.mkdtemp(prefix="brindlet-e2e."))
        self.port = free_port()
        self.config = self.dir / "secret.ini"
        self.config.write_text(settings if settings is not None else "")
        self.config.chmod(mode)
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")}
        full_env.update({"BRINDLET_CONFIG": str(self.config), "PORT": str(self.port),
                         "BRINDLET_MODE": "release", "TERM": "dumb"})
        full_env.update(env or {})
        full_env = {k: v for k, v in full_env.items() if v is not None}
        self.out_path, self.err_path = self.dir / "stdout", self.dir / "stderr"
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            # `prefix` runs the server under a command that execs it (prlimit).
            self.process = subprocess.Popen([*prefix, str(BINARY)], env=full_env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL)
        if wait:
            try:
                self.wait_listening()
            except BaseException:
                self.stop()
                raise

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

    def end(self):
        """Ends the process; its output stays readable."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)

    def stop(self):
        """Ends the process and removes its folder, the output with it."""
        self.end()
        shutil.rmtree(self.dir, ignore_errors=True)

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

    def request(self, method, path, body=None, headers=None, port=None):
        conn = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=20)
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body, ensure_ascii=False)
            if isinstance(body, str):
                body = body.encode()
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            response = Response(r.status, {k.lower(): v for k, v in r.getheaders()}, r.read())
            api_schema.check(method, path, "public" if port in (None, self.port) else "operator", response)
            return response
        finally:
            conn.close()

    def post(self, path, body=None, headers=None):
        return self.request("POST", path, body, headers)

    def admin(self, path, body=None):
        return self.post(path, body, ADMIN)
