"""brindletctl: version, the settings file it finds, and check's findings."""

import os
import subprocess

import pytest

from harness import BINARY, settings_text
from support import ROOT
from support.ports import free_port

CTL = BINARY.parent / "brindletctl"


def run_ctl(*args, config=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")}
    if config is not None:
        env["BRINDLET_CONFIG"] = str(config)
    return subprocess.run([str(CTL), *args], env=env, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL)


def write_settings(folder, text, mode=0o600):
    path = folder / "brindlet.ini"
    path.write_text(text)
    path.chmod(mode)
    return path


def test_version_is_the_version_file():
    done = run_ctl("version")
    assert done.returncode == 0
    assert done.stdout == "brindletctl " + (ROOT / "VERSION").read_text().strip() + "\n"


@pytest.mark.parametrize("args", [(), ("frobnicate",), ("version", "extra"), ("check", "--now")],
                         ids=["no-command", "unknown-command", "version-with-argument", "check-with-argument"])
def test_usage_errors_exit_2(args):
    done = run_ctl(*args)
    assert done.returncode == 2
    assert "usage: brindletctl" in done.stderr
    assert done.stdout == ""


def test_check_clean_settings_and_database(mariadb, scratch):
    config = write_settings(scratch, settings_text(mariadb.settings()))
    done = run_ctl("check", config=config)
    assert done.returncode == 0, done.stdout + done.stderr
    assert f"settings file: {config}\n" in done.stderr
    assert done.stdout.startswith("ok:")


def test_check_missing_file_is_a_finding(scratch):
    done = run_ctl("check", config=scratch / "absent.ini")
    assert done.returncode == 1
    assert "absent.ini" in done.stderr and "no such file" in done.stderr


def _finding_cases(mariadb):
    good = mariadb.settings()
    wrong_password = dict(good, password="not-" + good["password"])
    closed_port = dict(good, port=str(free_port()))
    return {
        "mode-others-may-read": (settings_text(good), 0o644, ["others may read the password"]),
        "unknown-key": (settings_text(good) + "Max-Body=5\n", 0o600, ["line 9: [admin] has no such key"]),
        "unknown-key-named": (settings_text(good) + "colour=1\n", 0o600, ["[admin] has no key colour"]),
        "not-a-pair": (settings_text(good) + "just words\n", 0o600, ["not one key=value pair"]),
        "unknown-section": (settings_text(good) + "[gaurd]\n", 0o600, ["unknown section header"]),
        "no-admin-token": (settings_text(good, admin_token=None), 0o600, ["no [admin] section"]),
        "integer-not-a-number": (settings_text(dict(good, max_open="many")), 0o600, ["[mysql]: a value"]),
        "guard-out-of-range": (settings_text(good) + "[guard]\napply_burst=0\n", 0o600,
                               ["[guard] apply_burst must be at least 1"]),
        "wrong-password": (settings_text(wrong_password), 0o600, ["does not answer the login"]),
        "closed-port": (settings_text(closed_port), 0o600, [f":{closed_port['port']} does not answer"]),
    }


CASES = ["mode-others-may-read", "unknown-key", "unknown-key-named", "not-a-pair", "unknown-section",
         "no-admin-token", "integer-not-a-number", "guard-out-of-range", "wrong-password", "closed-port"]


@pytest.mark.parametrize("case", CASES)
def test_check_findings_exit_1(mariadb, scratch, case):
    text, mode, expected = _finding_cases(mariadb)[case]
    done = run_ctl("check", config=write_settings(scratch, text, mode))
    assert done.returncode == 1, done.stdout + done.stderr
    for part in expected:
        assert part in done.stdout, done.stdout
    # No value of the file is ever repeated in a finding.
    assert mariadb.password not in done.stdout + done.stderr
