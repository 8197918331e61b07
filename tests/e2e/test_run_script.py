"""scripts/run: it serves, passes signals on, ends with the server's status,
and stops the private MariaDB it started, and only that one."""

import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

from harness import BINARY, settings_text
from support import ROOT, clock
from support.mariadb import mariadb_sh
from support.ports import accepts, free_port

RUN = ROOT / "scripts" / "run"


class Private:
    """A private MariaDB laid out as scripts/run leaves it, in a folder of its own."""

    def __init__(self, local_dir):
        self.local_dir = local_dir
        self.instance = local_dir / "mariadb"
        self.port = free_port()
        self.password = "private-password"
        mariadb_sh("brindlet_mariadb_start", self.instance, self.port)
        (self.instance / "port").write_text(f"{self.port}\n")
        mariadb_sh("brindlet_mariadb_provision", self.instance, "brindlet", "brindlet", self.password)

    def settings(self):
        return {"dbname": "brindlet", "user": "brindlet", "password": self.password, "ip": "127.0.0.1",
                "port": str(self.port)}

    def running(self):
        return mariadb_sh("brindlet_mariadb_running", self.instance, check=False)

    def start(self):
        mariadb_sh("brindlet_mariadb_start", self.instance, self.port)

    def stop(self):
        mariadb_sh("brindlet_mariadb_stop", self.instance, check=False)


@pytest.fixture(scope="module")
def private():
    local_dir = Path(tempfile.mkdtemp(prefix="brindlet-local."))
    p = Private(local_dir)
    p.stop()
    yield p
    p.stop()
    shutil.rmtree(local_dir, ignore_errors=True)


def build_type(build_dir):
    cache = (build_dir / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.M).group(1)


class Run:
    """scripts/run in a session of its own, its output kept in files."""

    def __init__(self, settings, local_dir):
        self.dir = Path(tempfile.mkdtemp(prefix="brindlet-run."))
        self.port = free_port()
        config = self.dir / "secret.ini"
        config.write_text(settings)
        config.chmod(0o600)
        build_dir = BINARY.parent
        env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")}
        # The same build folder and type as the binary under test: nothing is configured again.
        env.update({"BRINDLET_CONFIG": str(config), "BRINDLET_LOCAL_DIR": str(local_dir),
                    "BRINDLET_BUILD_DIR": str(build_dir),
                    "BRINDLET_BUILD_TYPE": build_type(build_dir), "PORT": str(self.port),
                    "BRINDLET_MODE": "release", "TERM": "dumb"})
        self.err_path = self.dir / "stderr"
        with open(self.dir / "stdout", "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([str(RUN)], env=env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL, start_new_session=True)

    def wait_listening(self, timeout=120):
        def serving():
            assert self.process.poll() is None, self.err_path.read_text(errors="replace")
            return accepts(self.port)

        if not clock.wait_for(serving, timeout, interval=0.1):
            pytest.fail("scripts/run did not start serving")

    def post_tag_list(self):
        """The answer's code for a tag list: 200 when the server reached its database."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        try:
            conn.request("POST", "/api/tag/list", body=b"{}")
            return json.loads(conn.getresponse().read())["header"]["code"]
        finally:
            conn.close()

    def group_members(self):
        """The processes still in the script's session (the script, the server)."""
        out = subprocess.run(["ps", "-o", "pid=", "-s", str(self.process.pid)], capture_output=True, text=True)
        return [int(p) for p in out.stdout.split()]

    def close(self):
        for pid in self.group_members():
            os.kill(pid, signal.SIGKILL)
        self.process.wait(timeout=10)
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture
def run_script(private):
    runs = []

    def start(settings):
        r = Run(settings, private.local_dir)
        runs.append(r)
        return r

    yield start
    for r in runs:
        r.close()


def says_private(r, private, what):
    """Whether the script's standard error has its one line on the private MariaDB."""
    line = f"private MariaDB {what} on 127.0.0.1:{private.port}, data in {private.instance}/data\n"
    return r.err_path.read_text().count("private MariaDB ") == 1 and line in r.err_path.read_text()


def stop_with(r, sig, whole_group):
    if whole_group:
        os.killpg(r.process.pid, sig)
    else:
        r.process.send_signal(sig)
    # The server finishes its requests and ends with 0; the script passes that on.
    assert r.process.wait(timeout=60) == 0
    assert "Shutting down: 0 requests finished" in r.err_path.read_text()
    assert r.group_members() == []
    assert not accepts(r.port)


# The terminal's Ctrl-C goes to the whole foreground group; a supervisor's
# SIGTERM to the script alone.
SIGNALS = [(signal.SIGINT, True), (signal.SIGTERM, False)]


@pytest.mark.parametrize("sig, whole_group", SIGNALS)
def test_the_private_database_started_for_the_server_stops_with_it(run_script, private, sig, whole_group):
    r = run_script(settings_text(private.settings()))
    r.wait_listening()
    assert private.running()
    assert r.post_tag_list() == 200
    assert says_private(r, private, "started")
    stop_with(r, sig, whole_group)
    assert not private.running()
    assert f"stopping the private MariaDB ({private.instance})" in r.err_path.read_text()


@pytest.mark.parametrize("sig, whole_group", SIGNALS)
def test_a_private_database_already_running_is_left_running(run_script, private, sig, whole_group):
    private.start()
    try:
        r = run_script(settings_text(private.settings()))
        r.wait_listening()
        assert says_private(r, private, "already running")
        stop_with(r, sig, whole_group)
        assert private.running()
    finally:
        private.stop()


@pytest.mark.parametrize("sig, whole_group", SIGNALS)
def test_settings_naming_another_server_leave_the_private_one_alone(run_script, private, mariadb, sig,
                                                                   whole_group):
    r = run_script(settings_text(mariadb.settings()))
    r.wait_listening()
    assert not private.running()
    assert r.post_tag_list() == 200
    stop_with(r, sig, whole_group)
    assert not private.running()
    assert "private MariaDB" not in r.err_path.read_text()


def test_the_script_ends_with_the_servers_status(run_script):
    r = run_script("[mysql]\nport=not-a-number\n")
    assert r.process.wait(timeout=120) == 2
    assert "settings file" in r.err_path.read_text()
