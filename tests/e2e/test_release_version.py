"""The package's version is the VERSION file's: scripts/package refuses a
debian/changelog whose top entry names another."""

import subprocess

import pytest

from support import ROOT

VERSION_SH = ROOT / "scripts" / "lib" / "version.sh"
ENTRY = """brindlet ({version}) unstable; urgency=medium

  * A release.

 -- The Brindlet developers <brindlet@example.org>  Mon, 21 Dec 2026 00:00:00 +0000
"""


def check_changelog(root):
    return subprocess.run(["bash", "-c", 'source "$1" && brindlet_check_changelog "$2"', "version.sh",
                           str(VERSION_SH), str(root)], capture_output=True, text=True, timeout=30)


def test_the_trees_changelog_names_its_version():
    done = check_changelog(ROOT)
    assert done.returncode == 0, done.stderr


@pytest.mark.parametrize("version_file,changelog,agree", [
    ("0.2.0\n", "0.2.0", True),
    ("0.2.0\n", "0.1.0", False),
    ("0.2.0\n", "0.2.0-1", False),
    ("0.2\n", "0.2.0", False),
], ids=["same", "older-entry", "debian-revision", "shorter-version"])
def test_a_changelog_that_names_another_version_is_refused(scratch, version_file, changelog, agree):
    (scratch / "VERSION").write_text(version_file)
    (scratch / "debian").mkdir()
    (scratch / "debian" / "changelog").write_text(ENTRY.format(version=changelog))
    done = check_changelog(scratch)
    assert (done.returncode == 0) == agree
    if not agree:
        assert f"debian/changelog names version {changelog}, VERSION {version_file.strip()}" in done.stderr
