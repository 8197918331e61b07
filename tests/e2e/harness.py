"""Starting the real server and a private MariaDB for the end-to-end tests."""

import hashlib
import http.client
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path

import api_schema
from support import ROOT, clock
from support.mariadb import connect, mariadb_sh
from support.ports import free_port

BINARY = Path(os.environ.get("BRINDLET_BINARY", ROOT / "build" / "brindlet"))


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
            mariadb_sh("brindlet_mariadb_start", self.dir, self.port)
            mariadb_sh("brindlet_mariadb_provision", self.dir, self.database, self.user, self.password)
        else:
            self.dir = env["BRINDLET_TEST_MYSQL_DIR"]
            self.port = int(env["BRINDLET_TEST_MYSQL_PORT"])
            self.user = env["BRINDLET_TEST_MYSQL_USER"]
            self.password = env["BRINDLET_TEST_MYSQL_PASSWORD"]
            self.database = env["BRINDLET_TEST_MYSQL_DATABASE"]

    def start(self):
        mariadb_sh("brindlet_mariadb_start", self.dir, self.port)

    def stop(self):
        mariadb_sh("brindlet_mariadb_stop", self.dir)

    def close(self):
        if self.owned:
            self.stop()
            shutil.rmtree(self.dir, ignore_errors=True)

    def connect(self, **kwargs):
        return connect(self.port, self.user, self.password, self.database, **kwargs)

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


ADMIN_TOKEN = secrets.token_hex(32)
ADMIN = {"Authorization": f"Bearer {ADMIN_TOKEN}"}


def query(db, statement, *args):
    """All rows of one statement on a test's own connection."""
    with db.cursor() as cur:
        cur.execute(statement, args)
        return cur.fetchall()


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

    def __init__(self, settings=None, env=None, wait=True, mode=0o600, prefix=(), group=None):
        self.dir = Path(tempfile.mkdtemp(prefix="brindlet-e2e."))
        self.port = free_port()
        self.config = self.dir / "secret.ini"
        self.config.write_text(settings if settings is not None else "")
        self.config.chmod(mode)
        if group is not None:
            os.chown(self.config, -1, group)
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
        def listening():
            if self.process.poll() is not None:
                raise RuntimeError(f"server exited with {self.process.returncode}: {self.stderr()}")
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return True
            except OSError:
                return False

        if not clock.wait_for(listening, timeout, interval=0.05):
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
        clock.wait_for(lambda: text in read(), timeout)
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


@contextmanager
def frozen(mariadb):
    """The private MariaDB stopped (SIGSTOP) for the block, resumed whatever happens in it."""
    pid = int(Path(mariadb.dir, "mysqld.pid").read_text())
    os.kill(pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(pid, signal.SIGCONT)
