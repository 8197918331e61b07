"""compose.yaml as docker-compose reads it, beside the container settings it
documents (packaging/container.ini) and the image (Containerfile): the
database's settings are the server's, the server waits for the tables, and
nothing but the public port is published, on loopback."""

import configparser
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest
import yaml

from support import ROOT

VERSION = (ROOT / "VERSION").read_text().strip()
SETTINGS = "/etc/brindlet/brindlet.ini"


@pytest.fixture(scope="module")
def compose():
    """The file's services as `docker-compose config` prints them, with the files it names beside it."""
    folder = Path(tempfile.mkdtemp(prefix="brindlet-compose."))
    try:
        shutil.copy(ROOT / "compose.yaml", folder)
        (folder / "brindlet.ini").write_text("")
        (folder / "db_password.txt").write_text("")
        done = subprocess.run(["docker-compose", "config"], cwd=folder, capture_output=True, text=True, timeout=60)
    finally:
        shutil.rmtree(folder)
    assert done.returncode == 0, done.stderr
    return yaml.safe_load(done.stdout)["services"]


@pytest.fixture(scope="module")
def settings():
    parser = configparser.ConfigParser()
    parser.read_string((ROOT / "packaging" / "container.ini").read_text())
    return parser


def test_the_database_is_the_one_the_settings_name(compose, settings):
    db = compose["mariadb"]
    assert re.fullmatch(r"docker\.io/library/mariadb:\d+", db["image"]), "pinned to a major version"
    env = db["environment"]
    assert env["MARIADB_DATABASE"] == settings["mysql"]["dbname"]
    assert env["MARIADB_USER"] == settings["mysql"]["user"]
    assert settings["mysql"]["ip"] == "mariadb" and settings["mysql"]["port"] == "3306"
    assert "MARIADB_PASSWORD" not in env, "a password in the environment shows in container inspection"
    assert env["MARIADB_PASSWORD_FILE"] == "/run/secrets/db_password"
    assert any(v.endswith(":/var/lib/mysql:rw") and not v.startswith("/") for v in db["volumes"]), \
        "the data in a named volume"
    assert db["healthcheck"]["test"][0] == "CMD"


def test_the_shipped_settings_hold_no_secret_and_turn_the_operator_port_on(settings):
    assert settings["mysql"]["password"] == "" and settings["admin"]["token_sha256"] == ""
    assert settings["server"]["admin_listen"] == "127.0.0.1:8081"


@pytest.mark.parametrize("service", ["migrate", "brindlet"])
def test_the_image_is_this_version_with_the_settings_mounted_read_only(compose, service):
    s = compose[service]
    assert s["image"] == f"localhost/brindlet:{VERSION}"
    assert f"{SETTINGS}:ro" in [v.split(":", 1)[1] for v in s["volumes"]]
    assert "environment" not in s, "no settings from environment variables"
    assert s["read_only"] is True and s["cap_drop"] == ["ALL"]


def test_migrate_runs_once_the_database_is_healthy_and_the_server_after_it(compose):
    assert compose["migrate"]["entrypoint"] == ["brindletctl", "migrate"]
    assert compose["migrate"]["restart"] == "no"
    assert compose["migrate"]["depends_on"] == {"mariadb": {"condition": "service_healthy"}}
    assert compose["brindlet"]["depends_on"] == {"mariadb": {"condition": "service_healthy"},
                                                "migrate": {"condition": "service_completed_successfully"}}


def test_only_the_public_port_is_published_and_on_loopback(compose, settings):
    exposed = re.findall(r"^EXPOSE (\d+)$", (ROOT / "Containerfile").read_text(), re.M)
    operator_port = settings["server"]["admin_listen"].rsplit(":", 1)[1]
    assert compose["brindlet"]["ports"] == [f"127.0.0.1:{exposed[0]}:{exposed[0]}/tcp"]
    assert exposed != [operator_port]
    assert all("ports" not in compose[s] for s in ("mariadb", "migrate"))


def test_the_stop_waits_longer_than_the_servers_drain(compose):
    drain_seconds = 10
    assert int(compose["brindlet"]["stop_grace_period"].removesuffix("s")) > drain_seconds
