"""brindletctl: version, the settings file it finds, check's findings, and the export."""

import json
import os
import re
import subprocess
from datetime import datetime, timedelta, timezone

import pytest

from harness import BINARY, settings_text
from support import ROOT
from support.ports import free_port

CTL = BINARY.parent / "brindletctl"


def run_ctl(*args, config=None, env=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")} | (env or {})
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


def test_check_knows_the_feature_sections(mariadb, scratch):
    text = settings_text(mariadb.settings()) + "[links]\ncheck_hours=24\n[notify]\nwebhook_url=http://127.0.0.1:9/\n"
    done = run_ctl("check", config=write_settings(scratch, text))
    assert done.returncode == 0, done.stdout + done.stderr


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
        "links-out-of-range": (settings_text(good) + "[links]\ncheck_hours=0\n", 0o600,
                               ["[links] check_hours must be at least 1"]),
        "notify-without-channel": (settings_text(good) + "[notify]\nowner_mail=o@blog.example\n", 0o600,
                                   ["[notify] names no channel"]),
        "wrong-password": (settings_text(wrong_password), 0o600, ["does not answer the login"]),
        "closed-port": (settings_text(closed_port), 0o600, [f":{closed_port['port']} does not answer"]),
    }


CASES = ["mode-others-may-read", "unknown-key", "unknown-key-named", "not-a-pair", "unknown-section",
         "no-admin-token", "integer-not-a-number", "guard-out-of-range", "links-out-of-range",
         "notify-without-channel", "wrong-password", "closed-port"]


@pytest.mark.parametrize("case", CASES)
def test_check_findings_exit_1(mariadb, scratch, case):
    text, mode, expected = _finding_cases(mariadb)[case]
    done = run_ctl("check", config=write_settings(scratch, text, mode))
    assert done.returncode == 1, done.stdout + done.stderr
    for part in expected:
        assert part in done.stdout, done.stdout
    # No value of the file is ever repeated in a finding.
    assert mariadb.password not in done.stdout + done.stderr


# Stored in the local zone that the tool is given: Shanghai, 8 hours east.
TAGS = [("news", "2020-07-03 21:03:07.250000"), ("Art", "2021-01-01 08:00:00"), ("art", "2019-05-05 05:05:05")]
LINKS = [("Beta", "https://b.example/", "https://b.example/a.png", "second <b>", 2),
         ("Alpha", "https://a.example/", "", "", 1),
         ("Gamma", "https://c.example/", "https://c.example/g.png", "多字节 ✓", 3)]


def test_export_is_the_exact_document(mariadb, db, scratch):
    with db.cursor() as cur:
        cur.executemany("INSERT INTO tags (name, create_time) VALUES (%s, %s)", TAGS)
        cur.executemany("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, %s, %s)", LINKS)
    db.commit()
    config = write_settings(scratch, settings_text(mariadb.settings()))
    before = datetime.now(timezone.utc).replace(microsecond=0)
    done = run_ctl("export", config=config, env={"TZ": "Asia/Shanghai"})
    assert done.returncode == 0, done.stderr
    assert done.stdout.count("\n") == 1 and done.stdout.endswith("\n")
    document = json.loads(done.stdout)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", document["exportedAt"])
    exported_at = datetime.fromisoformat(document["exportedAt"].replace("Z", "+00:00"))
    assert before <= exported_at <= datetime.now(timezone.utc) + timedelta(seconds=1)
    assert list(document) == ["format", "exportedAt", "tags", "links"]
    assert document["format"] == 1
    assert document["tags"] == [{"name": "Art", "create_time": "2021-01-01T00:00:00Z"},
                                {"name": "art", "create_time": "2019-05-04T21:05:05Z"},
                                {"name": "news", "create_time": "2020-07-03T13:03:07.25Z"}]
    assert document["links"] == [
        {"siteName": "Alpha", "siteLink": "https://a.example/", "imgLink": "", "intro": "", "status": 1},
        {"siteName": "Beta", "siteLink": "https://b.example/", "imgLink": "https://b.example/a.png",
         "intro": "second <b>", "status": 2},
        {"siteName": "Gamma", "siteLink": "https://c.example/", "imgLink": "https://c.example/g.png",
         "intro": "多字节 ✓", "status": 3}]


def test_export_failure_leaves_standard_output_empty(mariadb, scratch):
    settings = mariadb.settings()
    config = write_settings(scratch, settings_text(dict(settings, password="not-" + settings["password"])))
    done = run_ctl("export", config=config)
    assert done.returncode == 1
    assert done.stdout == ""
    assert "does not answer" in done.stderr


def _rows(db):
    with db.cursor() as cur:
        cur.execute("SELECT name, create_time FROM tags ORDER BY id")
        tags = cur.fetchall()
        cur.execute("SELECT siteName, siteLink, imgLink, intro, status FROM friendship ORDER BY id")
        return tags, cur.fetchall()


def _export(config):
    done = run_ctl("export", config=config, env={"TZ": "Asia/Shanghai"})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def _import(config, *args):
    return run_ctl("import", *args, config=config, env={"TZ": "Asia/Shanghai"})


def test_import_round_trip_is_idempotent(mariadb, db, scratch):
    with db.cursor() as cur:
        cur.executemany("INSERT INTO tags (name, create_time) VALUES (%s, %s)", TAGS)
        cur.executemany("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, %s, %s)", LINKS)
    db.commit()
    config = write_settings(scratch, settings_text(mariadb.settings()))
    exported = _export(config)
    document = scratch / "export.json"
    document.write_text(json.dumps(exported))
    with db.cursor() as cur:
        cur.execute("DELETE FROM tags")
        cur.execute("DELETE FROM friendship")
    db.commit()

    dry = _import(config, "--dry-run", str(document))
    assert dry.returncode == 0, dry.stderr
    assert dry.stdout.count("would add tag ") == 3 and dry.stdout.count("would add link ") == 3
    assert _rows(db) == ((), ()), "a dry run writes nothing"

    first = _import(config, str(document))
    assert first.returncode == 0, first.stderr
    again = _export(config)
    assert {k: v for k, v in again.items() if k != "exportedAt"} == \
        {k: v for k, v in exported.items() if k != "exportedAt"}

    second = _import(config, str(document))
    assert second.returncode == 0, second.stderr
    assert second.stdout == "0 changes, 6 entries unchanged\n"
    assert len(_rows(db)[0]) == 3 and len(_rows(db)[1]) == 3


def test_import_matches_links_by_normalised_site_link_and_tags_by_name(mariadb, db, scratch):
    with db.cursor() as cur:
        cur.execute("INSERT INTO tags (name, create_time) VALUES ('news', '2020-01-01 00:00:00')")
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                    "VALUES ('Old', 'HTTPS://A.Example:443', '', '', 1)")
    db.commit()
    config = write_settings(scratch, settings_text(mariadb.settings()))
    document = scratch / "in.json"
    document.write_text(json.dumps({
        "format": 1, "exportedAt": "2020-01-01T00:00:00Z",
        "tags": [{"name": "news", "create_time": "2020-07-03T13:03:07Z"}],
        "links": [{"siteName": "New", "siteLink": "https://a.example/", "imgLink": "", "intro": "hi",
                   "status": 2}]}))
    done = _import(config, str(document))
    assert done.returncode == 0, done.stderr
    assert "set tag news's create_time to 2020-07-03T13:03:07Z" in done.stdout
    assert "update link https://a.example/: siteName, siteLink, intro, status" in done.stdout
    tags, links = _rows(db)
    assert [t[0] for t in tags] == ["news"] and str(tags[0][1]) == "2020-07-03 21:03:07"
    assert links == (("New", "https://a.example/", "", "hi", 2),)


REFUSED = {
    "empty-tag-name": ({"tags": [{"name": "", "create_time": "2020-07-03T13:03:07Z"}]}, "tags[1]: name"),
    "bad-time": ({"tags": [{"name": "x", "create_time": "yesterday"}]}, "tags[1]: create_time"),
    "unsafe-link": ({"links": [{"siteName": "x", "siteLink": "javascript:alert(1)", "status": 2}]},
                    "links[0]: refused as an application would be (unsafe link)"),
    "no-site-name": ({"links": [{"siteName": "", "siteLink": "https://x.example/", "status": 2}]},
                     "links[0]: refused"),
    "bad-status": ({"links": [{"siteName": "x", "siteLink": "https://x.example/", "status": 7}]},
                   "links[0]: status"),
    "long-name": ({"tags": [{"name": "n" * 256, "create_time": "2020-07-03T13:03:07Z"}]}, "tags[1]: name"),
    "wrong-format": ({"format": 2}, "format is not 1"),
}


@pytest.mark.parametrize("case", sorted(REFUSED))
def test_import_refusal_writes_nothing(mariadb, db, scratch, case):
    extra, expected = REFUSED[case]
    body = {"format": 1, "exportedAt": "2020-01-01T00:00:00Z",
            "tags": [{"name": "fine", "create_time": "2020-07-03T13:03:07Z"}], "links": []}
    for key, value in extra.items():
        body[key] = value if key == "format" else body[key] + value
    document = scratch / "in.json"
    document.write_text(json.dumps(body))
    done = _import(write_settings(scratch, settings_text(mariadb.settings())), str(document))
    assert done.returncode == 1
    assert "refused: " + expected in done.stdout, done.stdout
    assert "nothing written" in done.stderr
    assert _rows(db) == ((), ())


def test_import_of_no_json_is_refused(mariadb, db, scratch):
    document = scratch / "in.json"
    document.write_text("[1, 2")
    done = _import(write_settings(scratch, settings_text(mariadb.settings())), str(document))
    assert done.returncode == 1 and "refused: the file is no JSON export document" in done.stdout


@pytest.mark.parametrize("args", [("import",), ("import", "--force", "x.json"), ("import", "a.json", "b.json")],
                         ids=["no-file", "unknown-option", "two-files"])
def test_import_usage_errors_exit_2(args):
    done = run_ctl(*args)
    assert done.returncode == 2 and "usage: brindletctl" in done.stderr


FIXTURES = ROOT / "tests" / "e2e" / "fixtures"


def test_import_from_link_yml_adds_shown_links_once(mariadb, db, scratch):
    config = write_settings(scratch, settings_text(mariadb.settings()))
    first = _import(config, "--from-link-yml", str(FIXTURES / "link.yml"))
    assert first.returncode == 0, first.stdout + first.stderr
    assert first.stdout.endswith("3 changes, 0 entries unchanged\n")
    assert _rows(db) == ((), (("Alpha", "https://a.example/", "https://a.example/avatar.png", "The first one", 2),
                              ("Beta: the second", "https://b.example/blog", "", "Folded text on two lines", 2),
                              ("工具", "https://c.example/", "https://c.example/a.png", "多字节", 2)))
    again = _import(config, "--from-link-yml", str(FIXTURES / "link.yml"))
    assert again.stdout == "0 changes, 3 entries unchanged\n"


LINK_YML_REFUSED = {
    "not-a-list": ("class_name: x\n", "the file is not a YAML list of link groups"),
    "no-yaml": ("- [unclosed\n", "the file is no YAML (line "),
    "entry-not-a-map": ("- class_name: x\n  link_list:\n    - just text\n", "group 1 entry 1: not a mapping"),
    "nested-value": ("- link_list:\n    - name: [a, b]\n      link: https://x.example/\n",
                     "group 1 entry 1: name is not a text"),
    "unsafe-link": ("- link_list:\n    - name: ok\n      link: https://x.example/\n"
                    "    - name: bad\n      link: javascript:alert(1)\n", "links[1]: refused"),
}


@pytest.mark.parametrize("case", sorted(LINK_YML_REFUSED))
def test_import_from_link_yml_refusal_writes_nothing(mariadb, db, scratch, case):
    text, expected = LINK_YML_REFUSED[case]
    source = scratch / "link.yml"
    source.write_text(text)
    done = _import(write_settings(scratch, settings_text(mariadb.settings())), "--from-link-yml", str(source))
    assert done.returncode == 1
    assert "refused: " + expected in done.stdout, done.stdout
    assert _rows(db) == ((), ())


def test_operator_export_route_answers_the_tools_document(mariadb, operator_server, db, scratch):
    _, op = operator_server
    with db.cursor() as cur:
        cur.executemany("INSERT INTO tags (name, create_time) VALUES (%s, %s)", TAGS)
        cur.executemany("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, %s, %s)", LINKS)
    db.commit()
    assert op.post("/api/admin/export/", {}).status == 403
    answer = op.admin("/api/admin/export/", {})
    assert answer.status == 200
    assert answer.header("content-disposition") == 'attachment; filename="brindlet-export.json"'
    tool = run_ctl("export", config=write_settings(scratch, settings_text(mariadb.settings())))
    assert tool.returncode == 0, tool.stderr
    served, exported = answer.json(), json.loads(tool.stdout)
    served.pop("exportedAt")
    exported.pop("exportedAt")
    assert served == exported and len(served["links"]) == 3


def test_operator_port_serves_the_api_description(operator_server):
    _, op = operator_server
    answer = op.get("/openapi.yaml")
    assert answer.status == 200
    assert answer.header("content-type") == "application/yaml; charset=utf-8"
    assert answer.body == (ROOT / "docs" / "openapi.yaml").read_bytes()
