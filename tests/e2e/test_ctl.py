"""brindletctl: version, its usage and man page, the settings file it finds, check's findings, migrate,
the export and the import."""

import json
import os
import pty
import re
import secrets
import subprocess
from datetime import datetime, timedelta, timezone

import pytest

from harness import BINARY, settings_text
from public_pages import empty_groups, store_fixture
from support import ROOT, clock
from support.mariadb import connect, mariadb_sh
from support.http_peer import HttpPeer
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


@pytest.mark.parametrize("args", [(), ("frobnicate",), ("version", "extra"), ("check", "--now"), ("migrate", "-n"),
                                  ("--version",)],
                         ids=["no-command", "unknown-command", "version-with-argument", "check-with-argument",
                              "migrate-with-argument", "unknown-option"])
def test_usage_errors_exit_2(args):
    done = run_ctl(*args)
    assert done.returncode == 2
    assert "usage: brindletctl" in done.stderr
    assert done.stdout == ""


@pytest.mark.parametrize("flag", ["--help", "-h"])
def test_help_prints_the_usage_on_standard_output(flag):
    done = run_ctl(flag)
    assert done.returncode == 0
    assert done.stdout.startswith("usage: brindletctl COMMAND\n") and done.stderr == ""
    assert done.stdout == run_ctl("frobnicate").stderr.split("\n", 1)[1], "the same text as a usage error's"


def _roff_text(line):
    """A man page line as read: its macro, font escapes and quotes gone."""
    line = re.sub(r"^\.[A-Z]+\s*", "", line)
    return re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace('"', "")


def _man_heads(section_name):
    """The words of each entry's head (the line after .TP) in a section of brindletctl(8)."""
    lines = (ROOT / "packaging" / "brindletctl.8").read_text().splitlines()
    section = lines[lines.index(".SH " + section_name) + 1:]
    section = section[:next(i for i, line in enumerate(section) if line.startswith(".SH "))]
    return [_roff_text(section[i + 1]).split() for i, line in enumerate(section) if line == ".TP"]


def _options(words):
    return re.findall(r"(?<![\w-])--?[a-z][a-z-]*", " ".join(words))


def test_man_page_lists_the_commands_and_options_of_help():
    usage = run_ctl("--help").stdout.splitlines()
    help_heads = [line.split() for line in usage if re.match(r"  [a-z]", line)]  # the lines naming a command
    assert {words[0]: _options(words) for words in _man_heads("COMMANDS")} == \
        {words[0]: _options(words) for words in help_heads}
    assert {words[0] for words in help_heads} >= {"version", "check", "migrate", "health", "export", "import"}
    assert _options(sum(_man_heads("OPTIONS"), [])) == _options(usage[1].split()) == ["--help", "-h"]


def test_check_clean_settings_and_database(mariadb, scratch):
    config = write_settings(scratch, settings_text(mariadb.settings()))
    done = run_ctl("check", config=config)
    assert done.returncode == 0, done.stdout + done.stderr
    assert f"settings file: {config}\n" in done.stderr
    assert done.stdout.startswith("ok:")


@pytest.mark.parametrize("server,said", [
    ("", "the operator's console is off (no admin_listen)"),
    ("[server]\nadmin_listen=127.0.0.1:8081\n", "the operator's console on 127.0.0.1:8081"),
], ids=["no-operator-port", "operator-port"])
def test_check_says_where_the_server_listens_on_standard_error(mariadb, scratch, server, said):
    done = run_ctl("check", config=write_settings(scratch, settings_text(mariadb.settings()) + server))
    assert "the server listens on the service's PORT (:8080 when unset); " + said + "\n" in done.stderr
    assert done.stdout.startswith("ok:"), done.stdout


def test_check_knows_the_feature_sections(mariadb, scratch):
    text = settings_text(mariadb.settings()) + "[links]\ncheck_hours=24\n[notify]\nwebhook_url=http://127.0.0.1:9/\n"
    done = run_ctl("check", config=write_settings(scratch, text))
    assert done.returncode == 0, done.stdout + done.stderr


# The package's scripts start the service only once the settings name a
# database; the last dbname from the last [mysql] header on counts, as the
# server reads it.
@pytest.mark.parametrize("text,named", [
    ("[mysql]\ndbname=blog\n", True),
    ("[mysql]\ndbname=\n", False),
    ("[mysql]\ndbname=old\n[mysql]\nuser=u\n", False),
    ("[mysql]\ndbname=\n[admin]\ndbname=late\n", True),
    ("[admin]\ntoken_sha256=\n", False),
], ids=["named", "empty", "before-the-last-header", "later-line-wins", "no-section"])
def test_check_names_database_answers_by_its_status_alone(scratch, text, named):
    done = run_ctl("check", "--names-database", config=write_settings(scratch, text))
    assert done.returncode == (0 if named else 1)
    assert done.stdout == "" and done.stderr == ""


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
        "notify-out-of-range": (settings_text(good) + "[notify]\nwebhook_url=http://127.0.0.1:9/\n"
                                "notify_concurrency=0\n", 0o600, ["[notify] notify_concurrency must be at least 1"]),
        "notify-mail-text-missing": (settings_text(good) + "[notify]\nsmtp_url=smtp://127.0.0.1:9\n"
                                     "mail_from=b@blog.example\nowner_mail=o@blog.example\n"
                                     "mail_templates=/nonexistent/texts\n", 0o600,
                                     ["[notify] mail template /nonexistent/texts/application.received.txt"]),
        "wrong-password": (settings_text(wrong_password), 0o600, ["does not answer the login"]),
        "closed-port": (settings_text(closed_port), 0o600, [f":{closed_port['port']} does not answer"]),
    }


CASES = ["mode-others-may-read", "unknown-key", "unknown-key-named", "not-a-pair", "unknown-section",
         "no-admin-token", "integer-not-a-number", "guard-out-of-range", "links-out-of-range",
         "notify-without-channel", "notify-out-of-range", "notify-mail-text-missing", "wrong-password", "closed-port"]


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


def seed_tags_and_links(db):
    """Stores TAGS and LINKS as they stand."""
    with db.cursor() as cur:
        cur.executemany("INSERT INTO tags (name, create_time) VALUES (%s, %s)", TAGS)
        cur.executemany("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, %s, %s)", LINKS)
    db.commit()


def test_export_is_the_exact_document(mariadb, db, scratch):
    seed_tags_and_links(db)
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


PUBLIC_ON = "[public]\n"


def seed_groups(db):
    """Two groups, "tools" hidden and first; Gamma then Beta in "friends", Alpha ungrouped."""
    with db.cursor() as cur:
        cur.execute("DELETE FROM link_groups")
        cur.executemany("INSERT INTO link_groups (name, description, position, shown) VALUES (%s, %s, %s, %s)",
                        [("friends", "people <i>", 1, 1), ("tools", "", 0, 0)])
        cur.executemany("INSERT INTO link_places (link_id, group_id, position) SELECT f.id, g.id, %s "
                        "FROM friendship f, link_groups g WHERE f.siteLink = %s AND g.name = %s",
                        [(0, "https://c.example/", "friends"), (1, "https://b.example/", "friends")])
    db.commit()


def test_export_carries_the_groups_and_places_only_with_public_on(mariadb, db, scratch):
    seed_tags_and_links(db)
    seed_groups(db)
    plain = _export(write_settings(scratch, settings_text(mariadb.settings())))
    assert list(plain) == ["format", "exportedAt", "tags", "links"]
    assert all("group" not in link and "position" not in link for link in plain["links"])

    document = _export(write_settings(scratch, settings_text(mariadb.settings()) + PUBLIC_ON))
    assert list(document) == ["format", "exportedAt", "tags", "groups", "links"]
    assert document["format"] == 1
    assert document["groups"] == [{"name": "tools", "description": "", "position": 0, "shown": 0},
                                  {"name": "friends", "description": "people <i>", "position": 1, "shown": 1}]
    assert [(link["siteLink"], link["group"], link.get("position")) for link in document["links"]] == [
        ("https://a.example/", "", None), ("https://b.example/", "friends", 1), ("https://c.example/", "friends", 0)]
    assert [{k: v for k, v in link.items() if k not in ("group", "position")} for link in document["links"]] \
        == plain["links"]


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
    seed_tags_and_links(db)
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
    "empty-tag-name": ({"tags": [{"name": "", "create_time": "2020-07-03T13:03:07Z"}]}, 'tag 2 (""): name'),
    "bad-time": ({"tags": [{"name": "x", "create_time": "yesterday"}]}, 'tag 2 ("x"): create_time'),
    "unsafe-link": ({"links": [{"siteName": "x", "siteLink": "javascript:alert(1)", "status": 2}]},
                    'link 1 ("x", "javascript:alert(1)"): refused as an application would be (unsafe link)'),
    "no-site-name": ({"links": [{"siteName": "", "siteLink": "https://x.example/", "status": 2}]},
                     'link 1 ("", "https://x.example/"): refused'),
    "bad-status": ({"links": [{"siteName": "x", "siteLink": "https://x.example/", "status": 7},
                              {"siteName": "y", "siteLink": "https://y.example/", "status": 9}]},
                   'link 2 ("y", "https://y.example/"): status'),
    "long-name": ({"tags": [{"name": "n" * 256, "create_time": "2020-07-03T13:03:07Z"}]},
                  'tag 2 ("' + "n" * 256 + '"): name'),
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


def test_import_refusal_quotes_hostile_values_harmlessly(mariadb, db, scratch):
    """A refused entry's siteName and link are quoted with their control
    characters escaped and cut to a log value's length: a file can neither
    forge a line nor drive the owner's terminal."""
    name = "a\nrefused: forged\x1b[2J"
    document = scratch / "in.json"
    document.write_text(json.dumps({"format": 1, "exportedAt": "2020-01-01T00:00:00Z", "tags": [], "links": [
        {"siteName": name, "siteLink": "javascript:" + "x" * 300, "status": 2}]}))
    done = _import(write_settings(scratch, settings_text(mariadb.settings())), str(document))
    assert done.returncode == 1
    assert done.stdout == ('refused: link 1 ("a\\nrefused: forged\\u001b[2J", "javascript:' + "x" * 245 +
                           '…(+55 bytes)"): refused as an application would be (unsafe link)\n')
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
    "no-yaml": ("- class_name: x\n  link_list: [\n\n", "the file is no YAML: the [ list that starts on line 2 "),
    "stopped": ("- a: b: c\n", "the file is no YAML: the parser stopped on line 1: illegal map value"),
    "entry-not-a-map": ("- class_name: x\n  link_list:\n    - just text\n", "group 1 entry 1: not a mapping"),
    "nested-value": ("- link_list:\n    - name: [a, b]\n      link: https://x.example/\n",
                     "group 1 entry 1: name is not a text"),
    "unsafe-link": ("- link_list:\n    - name: ok\n      link: https://x.example/\n"
                    "    - name: bad\n      link: javascript:alert(1)\n",
                    'group 1 entry 2 ("bad", "javascript:alert(1)"): refused'),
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
    seed_tags_and_links(db)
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


def test_health_answers_ok_from_a_running_servers_operator_port(mariadb, operator_server, scratch):
    _, op = operator_server
    text = settings_text(mariadb.settings()) + f"[server]\nadmin_listen=0.0.0.0:{op.port}\n"
    done = run_ctl("health", config=write_settings(scratch, text))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == f'ok: http://127.0.0.1:{op.port}/healthz answered 200 {{"status":"ok"}}\n'


# Only a 200 counts as healthy: a server whose database is gone answers 503.
@pytest.mark.parametrize("status,healthy", [(200, True), (503, False), (404, False)])
def test_health_is_healthy_on_200_only(scratch, status, healthy):
    peer = HttpPeer()
    try:
        peer.set("/healthz", status, "application/json", b'{"status":"database unreachable"}')
        done = run_ctl("health", config=write_settings(scratch, f"[server]\nadmin_listen=127.0.0.1:{peer.port}\n"))
    finally:
        peer.close()
    assert done.returncode == (0 if healthy else 1), done.stdout
    assert done.stdout.startswith("ok: ") == healthy
    assert f"/healthz answered {status} " in done.stdout


@pytest.mark.parametrize("server,said", [
    ("", "the operator's port is off (no admin_listen in [server])"),
    ("[server]\nadmin_listen=127.0.0.1:{port}\n", "http://127.0.0.1:{port}/healthz: no answer: "),
    ("[server]\nadmin_listen=127.0.0.1\n", "admin_listen=127.0.0.1 names no host:port"),
], ids=["operator-port-off", "nothing-listening", "no-port"])
def test_health_without_an_answer_says_why_and_exits_1(scratch, server, said):
    port = free_port()
    done = run_ctl("health", config=write_settings(scratch, "[mysql]\ndbname=blog\n" + server.format(port=port)))
    assert done.returncode == 1
    assert done.stdout.startswith(said.format(port=port)), done.stdout


def root_sql(mariadb, statements):
    mariadb_sh("brindlet_mariadb_root", mariadb.dir, "-e", statements)


@pytest.fixture
def spare_database(mariadb):
    """An empty database of its own with the tables, and a login that may do
    anything in it: its [mysql] settings."""
    name = "brindlet_ctl_" + secrets.token_hex(4)
    password = secrets.token_hex(16)
    mariadb_sh("brindlet_mariadb_provision", mariadb.dir, name, name, password)
    yield mariadb.settings(dbname=name, user=name, password=password)
    root_sql(mariadb, f"DROP DATABASE IF EXISTS `{name}`; "
                      f"DROP USER IF EXISTS '{name}'@'127.0.0.1', '{name}'@'localhost';")


def spare_connection(mariadb, settings):
    return connect(mariadb.port, settings["user"], settings["password"], settings["dbname"])


@pytest.fixture
def empty_database(mariadb):
    """Makes databases without tables, each with a login granted `privileges`
    on it: its [mysql] settings. Dropped afterwards."""
    made = []

    def make(privileges):
        name = "brindlet_mig_" + secrets.token_hex(4)
        password = secrets.token_hex(16)
        made.append(name)
        root_sql(mariadb, f"CREATE DATABASE `{name}` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci; "
                          f"CREATE USER '{name}'@'127.0.0.1' IDENTIFIED BY '{password}'; "
                          f"GRANT {privileges} ON `{name}`.* TO '{name}'@'127.0.0.1';")
        return mariadb.settings(dbname=name, user=name, password=password)

    yield make
    for name in made:
        root_sql(mariadb, f"DROP DATABASE IF EXISTS `{name}`; DROP USER IF EXISTS '{name}'@'127.0.0.1';")


def _tables(mariadb, settings):
    conn = spare_connection(mariadb, settings)
    with conn.cursor() as cur:
        cur.execute("SHOW TABLES")
        names = sorted(row[0] for row in cur.fetchall())
    conn.close()
    return names


SCHEMA_TABLES = ["applicant_contacts", "avatar_fetches", "avatars", "feed_posts", "feeds", "friendship", "link_checks",
                 "link_groups", "link_places", "notifications", "tags"]


def test_migrate_creates_every_table_once(mariadb, scratch, empty_database):
    login = empty_database("ALL PRIVILEGES")
    config = write_settings(scratch, settings_text(login) + LINKS_ON + NOTIFY_ON)
    first = run_ctl("migrate", config=config)
    assert first.returncode == 0, first.stdout + first.stderr
    assert f"schema file: {ROOT / 'db' / 'schema.sql'}\n" in first.stderr
    assert first.stdout == ("created table friendship\ncreated table tags\n"
                            "created index idx_friendship_siteLink on friendship\n"
                            "created table applicant_contacts\ncreated table notifications\n"
                            "created table link_checks\ncreated table link_groups\ncreated table link_places\n"
                            "created table feeds\ncreated table feed_posts\n"
                            "created table avatars\ncreated table avatar_fetches\n"
                            "created 11 tables and 1 index; 0 there already\n")
    assert _tables(mariadb, login) == SCHEMA_TABLES
    check = run_ctl("check", config=config)
    assert check.returncode == 0, check.stdout + check.stderr

    again = run_ctl("migrate", config=config)
    assert again.returncode == 0, again.stdout + again.stderr
    assert again.stdout == "nothing was missing: 11 tables and 1 index there already\n"


def test_migrate_creates_only_what_is_missing(mariadb, scratch, spare_database):
    conn = spare_connection(mariadb, spare_database)
    with conn.cursor() as cur:
        cur.execute("INSERT INTO tags (name, create_time) VALUES ('kept', NOW())")
        cur.execute("DROP TABLE link_checks")
        cur.execute("DROP INDEX idx_friendship_siteLink ON friendship")
    done = run_ctl("migrate", config=write_settings(scratch, settings_text(spare_database)))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == ("created index idx_friendship_siteLink on friendship\ncreated table link_checks\n"
                           "created 1 table and 1 index; 10 there already\n")
    with conn.cursor() as cur:
        cur.execute("SELECT name FROM tags")
        assert cur.fetchall() == (("kept",),)
    conn.close()


def test_migrate_with_a_login_that_may_not_create_prints_the_grant(mariadb, scratch, empty_database):
    login = empty_database("SELECT, INSERT, UPDATE, DELETE")
    config = write_settings(scratch, settings_text(login))
    refused = run_ctl("migrate", config=config)
    assert refused.returncode == 1, refused.stdout + refused.stderr
    grant = f"GRANT CREATE, INDEX ON `{login['dbname']}`.* TO '{login['user']}'@'127.0.0.1';"
    assert f"\n{grant}\n" in refused.stderr, refused.stderr
    assert refused.stdout == "created 0 tables and 0 indexes, then stopped\n"
    assert login["password"] not in refused.stdout + refused.stderr
    assert _tables(mariadb, login) == []

    root_sql(mariadb, grant)  # the line is all it takes
    done = run_ctl("migrate", config=config)
    assert done.returncode == 0, done.stdout + done.stderr
    assert _tables(mariadb, login) == SCHEMA_TABLES


def test_migrate_of_an_unreachable_database_exits_1(mariadb, scratch):
    settings = mariadb.settings()
    config = write_settings(scratch, settings_text(dict(settings, password="not-" + settings["password"])))
    done = run_ctl("migrate", config=config)
    assert done.returncode == 1
    assert done.stdout == "" and "does not answer" in done.stderr


LINKS_ON = "[links]\ncheck_hours=24\n"
NOTIFY_ON = "[notify]\nwebhook_url=http://127.0.0.1:9/\n"

# The link checker's rows: one full record, one failure with its NULLs, and a
# row not yet checked (which the export leaves out).
CHECKS = {
    "https://b.example/": "1593781387250, 'ok', 200, 'https://b.example/home', 120, 0, 1593781387250, 1, 'ok', "
                          "1593867787250, 0, NULL, 0",
    "https://c.example/": "1593781400999, 'timeout', NULL, NULL, 15000, 3, NULL, NULL, NULL, 0, 1593781460999, "
                          "'other-server', 1",
    "https://a.example/": "NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, 0, 0, NULL, 0",
}
CHECK_OF_B = {"checkedAt": "2020-07-03T13:03:07Z", "outcome": "ok", "httpStatus": 200,
              "finalUrl": "https://b.example/home", "elapsedMs": 120, "failures": 0,
              "lastOkAt": "2020-07-03T13:03:07Z", "backlink": True, "image": "ok"}
CHECK_OF_C = {"checkedAt": "2020-07-03T13:03:20Z", "outcome": "timeout", "httpStatus": None, "finalUrl": None,
              "elapsedMs": 15000, "failures": 3, "lastOkAt": None, "backlink": None, "image": None}


def _store_blog(db):
    """TAGS and LINKS with the checks above and one applicant's address."""
    with db.cursor() as cur:
        cur.executemany("INSERT INTO tags (name, create_time) VALUES (%s, %s)", TAGS)
        cur.executemany("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, %s, %s)", LINKS)
        for link, values in CHECKS.items():
            cur.execute("INSERT INTO link_checks (link_id, checked_at, outcome, http_status, final_url, elapsed_ms, "
                        "failures, last_ok_at, backlink, image, due_at, claimed_until, claimed_by, "
                        f"hidden_by_checker) SELECT id, {values} FROM friendship WHERE siteLink = %s", (link,))
        cur.execute("INSERT INTO applicant_contacts (link_id, email) SELECT id, 'owner@b.example' FROM friendship "
                    "WHERE siteLink = 'https://b.example/'")
    db.commit()


def _with_contacts(config):
    return run_ctl("export", "--with-contacts", config=config, env={"TZ": "Asia/Shanghai"})


def _without_time(document):
    return {k: v for k, v in document.items() if k != "exportedAt"}


def test_export_carries_checks_with_links_on_and_addresses_only_when_asked(mariadb, db, scratch):
    _store_blog(db)
    plain = write_settings(scratch, settings_text(mariadb.settings()))
    assert all("check" not in link and "email" not in link for link in _export(plain)["links"])
    checked = write_settings(scratch, settings_text(mariadb.settings()) + LINKS_ON)
    links = _export(checked)["links"]
    assert [link.get("check") for link in links] == [None, CHECK_OF_B, CHECK_OF_C]
    assert all("email" not in link for link in links)
    with_contacts = _with_contacts(checked)
    assert with_contacts.returncode == 0, with_contacts.stderr
    links = json.loads(with_contacts.stdout)["links"]
    assert [link.get("email") for link in links] == [None, "owner@b.example", None]
    assert list(links[1]) == ["siteName", "siteLink", "imgLink", "intro", "status", "check", "email"]
    assert "owner@b.example" not in with_contacts.stderr


def test_round_trip_into_an_empty_database_with_checks_and_addresses(mariadb, db, scratch, spare_database):
    _store_blog(db)
    source = write_settings(scratch, settings_text(mariadb.settings()) + LINKS_ON)
    exported = _with_contacts(source)
    assert exported.returncode == 0, exported.stderr
    document = scratch / "export.json"
    document.write_text(exported.stdout)
    target_folder = scratch / "target"
    target_folder.mkdir()
    target = write_settings(target_folder, settings_text(spare_database) + LINKS_ON)

    first = _import(target, str(document))
    assert first.returncode == 0, first.stdout + first.stderr
    assert "add link https://b.example/ (status 2, with its check, with a contact address)" in first.stdout
    assert "owner@b.example" not in first.stdout + first.stderr
    again = _with_contacts(target)
    assert again.returncode == 0, again.stderr
    assert _without_time(json.loads(again.stdout)) == _without_time(json.loads(exported.stdout))

    second = _import(target, str(document))
    assert second.stdout == "0 changes, 6 entries unchanged\n", second.stdout + second.stderr
    copy = spare_connection(mariadb, spare_database)
    with copy.cursor() as cur:
        cur.execute("SELECT c.checked_at, c.due_at, c.claimed_until, c.claimed_by, c.hidden_by_checker "
                    "FROM link_checks c JOIN friendship f ON f.id = c.link_id ORDER BY f.siteLink")
        # A written check is due a check interval after it; no claim, no mark.
        day = 24 * 3600 * 1000
        assert cur.fetchall() == ((1593781387000, 1593781387000 + day, 0, None, 0),
                                  (1593781400000, 1593781400000 + day, 0, None, 0))
    copy.close()


def test_import_updates_a_stored_check_and_address_in_place(mariadb, db, scratch):
    _store_blog(db)
    config = write_settings(scratch, settings_text(mariadb.settings()) + LINKS_ON)
    exported = json.loads(_with_contacts(config).stdout)
    b = exported["links"][1]
    b["check"] = dict(CHECK_OF_B, outcome="dns", failures=1, httpStatus=None, backlink=False)
    b["email"] = "new@b.example"
    exported["links"][2].pop("check")  # no check in the document: the stored one stays
    document = scratch / "in.json"
    document.write_text(json.dumps(exported))
    done = _import(config, str(document))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == "update link https://b.example/: check, email\n1 changes, 5 entries unchanged\n"
    links = json.loads(_with_contacts(config).stdout)["links"]
    assert links[1]["check"] == b["check"] and links[1]["email"] == "new@b.example"
    assert links[2]["check"] == CHECK_OF_C
    with db.cursor() as cur:
        # The checker's own state of each row stays as it was.
        cur.execute("SELECT f.siteLink, c.due_at, c.claimed_until, c.claimed_by, c.hidden_by_checker "
                    "FROM link_checks c JOIN friendship f ON f.id = c.link_id ORDER BY f.siteLink")
        assert cur.fetchall() == (("https://a.example/", 0, 0, None, 0),
                                  ("https://b.example/", 1593867787250, 0, None, 0),
                                  ("https://c.example/", 0, 1593781460999, "other-server", 1))


def test_import_reads_what_it_matches_under_its_own_locks(mariadb, db, scratch):
    """A link added while the import runs is matched, not added a second time:
    the import reads the stored rows inside its transaction, waiting for the
    other writer to finish."""
    config = write_settings(scratch, settings_text(mariadb.settings()))
    document = scratch / "in.json"
    document.write_text(json.dumps({"format": 1, "exportedAt": "2020-01-01T00:00:00Z", "tags": [],
                                    "links": [{"siteName": "A", "siteLink": "https://a.example/", "imgLink": "",
                                               "intro": "", "status": 2}]}))
    writer = mariadb.connect()
    writer.begin()
    with writer.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                    "VALUES ('A', 'https://a.example/', '', '', 2)")
    env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")} | {"BRINDLET_CONFIG": str(config)}
    importer = subprocess.Popen([str(CTL), "import", str(document)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    try:
        def waiting():
            with db.cursor() as cur:
                # The import's locking read of the links, held up by the writer's row.
                cur.execute("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() "
                            "AND INFO LIKE 'SELECT f.* FROM friendship f %FOR UPDATE'")
                return cur.fetchone()[0] > 0
        assert clock.wait_for(waiting, 20), "the import does not wait for the other writer"
        writer.commit()
        out, err = importer.communicate(timeout=60)
    finally:
        if importer.poll() is None:
            importer.kill()
        writer.close()
    assert importer.returncode == 0, out + err
    assert out == "0 changes, 1 entries unchanged\n"
    assert len(_rows(db)[1]) == 1


CHECK_REFUSED = {
    "check-outcome": ({"outcome": "gone"}, "check.outcome is no outcome of a check"),
    "check-time": ({"checkedAt": "soon"}, "check.checkedAt is no RFC 3339"),
    "check-no-time": ({"checkedAt": None}, "check.checkedAt is missing"),
    "check-status": ({"httpStatus": 42}, "check.httpStatus is no HTTP status"),
    "check-failures": ({"failures": -1}, "check.elapsedMs or failures is negative"),
    "check-image": ({"image": "maybe"}, "check.image is no outcome"),
    "check-backlink": ({"backlink": "yes"}, "the file is no JSON export document"),
}


LINK_X = 'link 1 ("x", "https://x.example/"): '


@pytest.mark.parametrize("case", sorted(CHECK_REFUSED) + ["email"])
def test_import_refuses_a_bad_check_or_address(mariadb, db, scratch, case):
    link = {"siteName": "x", "siteLink": "https://x.example/", "imgLink": "", "intro": "", "status": 2}
    if case == "email":
        link["email"] = "no-at-sign"
        expected = LINK_X + "email is no address an application may give"
    else:
        change, expected = CHECK_REFUSED[case]
        link["check"] = dict(CHECK_OF_B, **change)
        if case != "check-backlink":
            expected = LINK_X + expected
    document = scratch / "in.json"
    document.write_text(json.dumps({"format": 1, "exportedAt": "2020-01-01T00:00:00Z", "tags": [],
                                    "links": [link]}))
    done = _import(write_settings(scratch, settings_text(mariadb.settings())), str(document))
    assert done.returncode == 1
    assert "refused: " + expected in done.stdout, done.stdout
    assert "no-at-sign" not in done.stdout
    assert _rows(db) == ((), ())


def test_operator_export_route_adds_addresses_when_asked(mariadb, operator_server, db):
    _, op = operator_server
    _store_blog(db)
    plain = op.admin("/api/admin/export/", {}).json()
    assert all("email" not in link and "check" not in link for link in plain["links"])
    asked = op.admin("/api/admin/export/", {"withContacts": True}).json()
    assert [link.get("email") for link in asked["links"]] == [None, "owner@b.example", None]
    assert op.admin("/api/admin/export/", {"withContacts": "yes"}).json() == {"code": 400, "msg": "参数错误"}


def _limited_login(mariadb, database):
    """A second login on `database` that lacks DELETE on link_checks: its settings."""
    name = "brindlet_lim_" + secrets.token_hex(4)
    password = secrets.token_hex(16)
    grants = [f"GRANT SELECT, INSERT, UPDATE, DELETE ON `{database}`.`{table}` TO '{name}'@'127.0.0.1'"
              for table in ("friendship", "tags", "applicant_contacts", "notifications")]
    grants.append(f"GRANT SELECT, INSERT, UPDATE ON `{database}`.`link_checks` TO '{name}'@'127.0.0.1'")
    root_sql(mariadb, f"CREATE USER '{name}'@'127.0.0.1' IDENTIFIED BY '{password}'; " + "; ".join(grants) + ";")
    return name, password


SCHEMA_FINDINGS = {
    "missing-column": (LINKS_ON, "ALTER TABLE link_checks DROP COLUMN failures",
                       "column link_checks.failures is missing: add it as BIGINT"),
    "too-small-type": (NOTIFY_ON, "ALTER TABLE applicant_contacts MODIFY email VARCHAR(100) NOT NULL",
                       "column applicant_contacts.email is varchar(100): alter it to VARCHAR(254) in utf8mb4"),
    "too-small-integer": (NOTIFY_ON, "ALTER TABLE notifications MODIFY attempts SMALLINT NOT NULL DEFAULT 0",
                          "column notifications.attempts is smallint: alter it to INT"),
    "missing-feature-table": (NOTIFY_ON, "DROP TABLE notifications",
                              "table notifications is missing ([notify] needs it): apply db/schema.sql"),
    "missing-privilege": (LINKS_ON + NOTIFY_ON, None, "the login lacks DELETE on table link_checks: grant it"),
    "feature-off": ("", "ALTER TABLE link_checks DROP COLUMN failures", None),
}


@pytest.mark.parametrize("case", sorted(SCHEMA_FINDINGS))
def test_check_finds_the_feature_tables_columns_and_privileges(mariadb, scratch, spare_database, case):
    sections, statement, expected = SCHEMA_FINDINGS[case]
    login = spare_database
    if statement:
        conn = spare_connection(mariadb, spare_database)
        with conn.cursor() as cur:
            cur.execute(statement)
        conn.close()
    else:
        name, password = _limited_login(mariadb, spare_database["dbname"])
        login = dict(spare_database, user=name, password=password)
    try:
        done = run_ctl("check", config=write_settings(scratch, settings_text(login) + sections))
    finally:
        if login is not spare_database:
            root_sql(mariadb, f"DROP USER '{login['user']}'@'127.0.0.1';")
    if expected is None:
        assert done.returncode == 0, done.stdout + done.stderr
        return
    assert done.returncode == 1, done.stdout + done.stderr
    assert expected in done.stdout, done.stdout
    assert done.stdout.count("\n") == 1, "one finding, nothing else: " + done.stdout


def run_on_terminal(*args, config):
    """brindletctl with its standard error on a pseudo-terminal: the exit
    status, standard output and what the terminal showed."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("BRINDLET_")} | {
        "BRINDLET_CONFIG": str(config), "TZ": "Asia/Shanghai"}
    terminal, side = pty.openpty()
    try:
        tool = subprocess.Popen([str(CTL), *args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=side)
        os.close(side)
        shown = b""
        while True:
            try:
                chunk = os.read(terminal, 65536)
            except OSError:  # the tool has closed its side
                break
            if not chunk:
                break
            shown += chunk
        out, _ = tool.communicate(timeout=60)
    finally:
        os.close(terminal)
    return tool.returncode, out.decode(), shown.decode().replace("\r\n", "\n")


def test_import_and_export_show_progress_on_a_terminal_only(mariadb, db, scratch):
    seed_tags_and_links(db)
    config = write_settings(scratch, settings_text(mariadb.settings()))
    status, out, shown = run_on_terminal("export", config=config)
    assert status == 0, shown
    assert "export: writing 6 of 6 entries\n" in shown
    assert shown.endswith("export: 3 tags and 3 links written\n")
    piped = run_ctl("export", config=config)
    assert "writing" not in piped.stderr and piped.stderr.endswith("export: 3 tags and 3 links written\n")
    assert json.loads(out)["links"] == json.loads(piped.stdout)["links"]

    document = scratch / "export.json"
    document.write_text(out)
    size = document.stat().st_size
    with db.cursor() as cur:
        cur.execute("DELETE FROM tags")
        cur.execute("DELETE FROM friendship")
    db.commit()
    status, out, shown = run_on_terminal("import", "--dry-run", str(document), config=config)
    assert status == 0, shown
    assert f"import: reading {size} of {size} bytes\n" in shown and "writing" not in shown
    assert out.endswith("dry run: 6 changes, 0 entries unchanged\n")
    status, out, shown = run_on_terminal("import", str(document), config=config)
    assert status == 0, shown
    assert shown.endswith(f"import: reading {size} of {size} bytes\nimport: writing 6 of 6 entries\n")
    assert out.endswith("\n6 changes, 0 entries unchanged\n")
    again = _import(config, str(document))
    assert again.stdout == "0 changes, 6 entries unchanged\n" and "import: " not in again.stderr


# The groups in the import: with [public] they are matched by name, created
# when missing and given the document's order; without it they are skipped.

def _groups_and_places(conn):
    """The groups as (name, description, position, shown) in their order, and
    each link's (siteLink, group, position), ungrouped ones with None."""
    with conn.cursor() as cur:
        cur.execute("SELECT name, description, position, shown FROM link_groups ORDER BY position, id")
        groups = cur.fetchall()
        cur.execute("SELECT f.siteLink, g.name, p.position FROM friendship f LEFT JOIN link_places p "
                    "ON p.link_id = f.id LEFT JOIN link_groups g ON g.id = p.group_id ORDER BY f.siteLink")
        return groups, cur.fetchall()


@pytest.fixture
def grouped_db(db):
    """The database connection with no groups either."""
    with db.cursor() as cur:
        cur.execute("DELETE FROM link_groups")
    db.commit()
    return db


def _document(scratch, groups=None, links=(), tags=()):
    body = {"format": 1, "exportedAt": "2020-01-01T00:00:00Z", "tags": list(tags), "links": list(links)}
    if groups is not None:
        body["groups"] = groups
    path = scratch / "in.json"
    path.write_text(json.dumps(body))
    return path


def _link(site, **extra):
    return {"siteName": site[0].upper(), "siteLink": f"https://{site}.example/", "imgLink": "", "intro": "",
            "status": 2, **extra}


def test_round_trip_of_groups_into_an_empty_database(mariadb, grouped_db, scratch, spare_database):
    seed_tags_and_links(grouped_db)
    seed_groups(grouped_db)
    exported = _export(write_settings(scratch, settings_text(mariadb.settings()) + PUBLIC_ON))
    document = scratch / "export.json"
    document.write_text(json.dumps(exported))
    target_folder = scratch / "target"
    target_folder.mkdir()
    target = write_settings(target_folder, settings_text(spare_database) + PUBLIC_ON)

    first = _import(target, str(document))
    assert first.returncode == 0, first.stdout + first.stderr
    assert first.stdout.splitlines()[3:] == [
        "add group tools", "add group friends", "add link https://a.example/ (status 1)",
        "add link https://b.example/ (status 2, in group friends)",
        "add link https://c.example/ (status 3, in group friends)", "8 changes, 0 entries unchanged"]
    copy = spare_connection(mariadb, spare_database)
    assert _groups_and_places(copy) == (
        (("tools", "", 0, 0), ("friends", "people <i>", 1, 1)),
        (("https://a.example/", None, None), ("https://b.example/", "friends", 1),
         ("https://c.example/", "friends", 0)))
    copy.close()
    assert _without_time(_export(target)) == _without_time(exported)
    second = _import(target, str(document))
    assert second.stdout == "0 changes, 8 entries unchanged\n", second.stdout + second.stderr


def test_import_matches_stored_groups_by_name_and_keeps_what_the_document_leaves_out(mariadb, grouped_db, scratch):
    """A group is the stored one of its name as the database compares names;
    a member left out keeps the stored value; a link without `group` keeps
    its place, one with "" leaves its group, and the links after it move up."""
    seed_tags_and_links(grouped_db)
    seed_groups(grouped_db)  # tools (hidden) first; friends: Gamma, Beta
    document = _document(scratch, groups=[{"name": "FRIENDS", "position": 0, "shown": 0}, {"name": "new"}], links=[
        _link("a", siteName="Alpha", status=1, group="new"),
        _link("b", siteName="Beta", imgLink="https://b.example/a.png", intro="second <b>"),
        _link("c", siteName="Gamma", imgLink="https://c.example/g.png", intro="多字节 ✓", status=3, group="")])
    config = write_settings(scratch, settings_text(mariadb.settings()) + PUBLIC_ON)
    done = _import(config, str(document))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == ("update group FRIENDS: shown, position\nadd group new\n"
                           "update link https://a.example/: group\nupdate link https://c.example/: group\n"
                           "4 changes, 1 entries unchanged\n")
    assert _groups_and_places(grouped_db) == (
        (("friends", "people <i>", 0, 0), ("tools", "", 1, 0), ("new", "", 2, 1)),
        (("https://a.example/", "new", 0), ("https://b.example/", "friends", 0), ("https://c.example/", None, None)))
    assert _import(config, str(document)).stdout == "0 changes, 5 entries unchanged\n"


# Theme link lists, each imported with [public] into a database where
# https://a.example/ is stored in the group "old": the list's groups first,
# in its order, then the others; each group's entries in their order ahead
# of the links the list does not name; "" for no group.
LINK_YML_GROUPS = {
    "fixture": ((FIXTURES / "link.yml").read_text(),
                (("Friends", "People I read", 0, 1), ("Tools", "", 1, 1), ("Empty", "", 2, 1), ("old", "", 3, 1)),
                (("https://a.example/", "Friends", 0), ("https://b.example/blog", "Friends", 1),
                 ("https://c.example/", "Tools", 0))),
    "order-of-the-list": ("- class_name: second\n  link_list:\n    - {name: C, link: https://c.example/}\n"
                          "    - {name: B, link: https://b.example/}\n"
                          "- class_name: old\n  class_desc: kept in its place\n  link_list:\n"
                          "    - {name: D, link: https://d.example/}\n",
                          (("second", "", 0, 1), ("old", "kept in its place", 1, 1)),
                          (("https://a.example/", "old", 1), ("https://b.example/", "second", 1),
                           ("https://c.example/", "second", 0), ("https://d.example/", "old", 0))),
    "no-class-name-is-no-group": ("- class_name: ''\n  link_list:\n    - {name: A, link: https://a.example/}\n",
                                  (("old", "", 0, 1),), (("https://a.example/", None, None),)),
}


@pytest.mark.parametrize("case", sorted(LINK_YML_GROUPS))
def test_import_from_link_yml_keeps_its_groups_and_order(mariadb, grouped_db, scratch, case):
    text, groups, places = LINK_YML_GROUPS[case]
    with grouped_db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                    "VALUES ('A', 'https://a.example/', '', '', 2)")
        cur.execute("INSERT INTO link_groups (name, description, position, shown) VALUES ('old', '', 0, 1)")
        cur.execute("INSERT INTO link_places (link_id, group_id, position) SELECT f.id, g.id, 0 "
                    "FROM friendship f, link_groups g")
    grouped_db.commit()
    source = scratch / "link.yml"
    source.write_text(text)
    config = write_settings(scratch, settings_text(mariadb.settings()) + PUBLIC_ON)
    done = _import(config, "--from-link-yml", str(source))
    assert done.returncode == 0, done.stdout + done.stderr
    assert _groups_and_places(grouped_db) == (groups, places)
    again = _import(config, "--from-link-yml", str(source))
    assert again.stdout.startswith("0 changes, "), again.stdout


def test_the_public_theme_list_imports_back_as_its_groups(mariadb, pages, db, scratch, spare_database):
    """The public route's theme layout is a link list the import reads: its
    shown groups come back in their order, its last group "" as no group."""
    server, _ = pages
    store_fixture(db)
    try:
        answer = server.request("GET", "/api/public/links?format=theme", None, None)
    finally:
        empty_groups(db)
    assert answer.status == 200 and json.loads(answer.body)[-1]["class_name"] == ""
    source = scratch / "theme.json"
    source.write_bytes(answer.body)
    target = write_settings(scratch, settings_text(spare_database) + PUBLIC_ON)
    done = _import(target, "--from-link-yml", str(source))
    assert done.returncode == 0, done.stdout + done.stderr
    copy = spare_connection(mariadb, spare_database)
    assert _groups_and_places(copy) == (
        (("tools", 'Handy <tools> & "things"', 0, 1), ("friends", "People I read", 1, 1)),
        (("https://alice.example/", "friends", 1), ("https://bob.example/?a=1&b=2", "tools", 0),
         ("https://cat.example/", "friends", 0), ("https://free.example/", None, None),
         ("https://loose.example/", None, None)))
    copy.close()


# Files that carry groups, imported without [public]: the links as before,
# the groups and places skipped, said in one line.
SKIPPED = {
    "document": ("", lambda scratch: _document(scratch, groups=[{"name": "g", "position": 0}, {"name": "h"}], links=[
        _link("a", group="g", position=0), _link("b", group=""), _link("c", group="h")]),
        "import: 2 groups and the places of 2 links skipped: groups exist only with [public] in the settings\n"),
    "link-list": ("--from-link-yml", lambda scratch: FIXTURES / "link.yml",
                  "import: 3 groups and the places of 3 links skipped: groups exist only with [public] in the "
                  "settings\n"),
}


@pytest.mark.parametrize("case", sorted(SKIPPED))
def test_import_without_public_skips_the_groups_in_one_line(mariadb, grouped_db, scratch, case):
    option, source, line = SKIPPED[case]
    done = _import(write_settings(scratch, settings_text(mariadb.settings())), *filter(None, [option]),
                   str(source(scratch)))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stderr.split("\n", 1)[1] == line, "after the settings file's line"
    assert done.stdout.endswith("3 changes, 0 entries unchanged\n") and "group" not in done.stdout
    groups, places = _groups_and_places(grouped_db)
    assert groups == () and len(places) == 3 and all(place[1:] == (None, None) for place in places)


def test_an_older_document_leaves_the_groups_and_places_alone(mariadb, grouped_db, scratch):
    seed_tags_and_links(grouped_db)
    seed_groups(grouped_db)
    stored = _groups_and_places(grouped_db)
    older = _export(write_settings(scratch, settings_text(mariadb.settings())))
    assert "groups" not in older
    older["links"][1]["intro"] = "changed"
    document = scratch / "older.json"
    document.write_text(json.dumps(older))
    done = _import(write_settings(scratch, settings_text(mariadb.settings()) + PUBLIC_ON), str(document))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == "update link https://b.example/: intro\n1 changes, 5 entries unchanged\n"
    assert done.stderr.count("\n") == 1, "the settings file's line alone"
    assert _groups_and_places(grouped_db) == stored


GROUP_REFUSED = {
    "empty-name": ([{"name": ""}], [], 'group 1 (""): name is empty'),
    "same-name-twice": ([{"name": "g"}, {"name": "g"}], [], 'group 2 ("g"): the name of group 1 too'),
    "bad-shown": ([{"name": "g", "shown": 2}], [], 'group 1 ("g"): shown is not 1'),
    "negative-position": ([{"name": "g", "position": -1}], [], 'group 1 ("g"): position is negative'),
    "link-position": ([], [_link("x", group="g", position=-2)],
                      'link 1 ("X", "https://x.example/"): position is negative'),
    "link-group-too-long": ([], [_link("x", group="n" * 256)],
                            'link 1 ("X", "https://x.example/"): group is longer than a group\'s name'),
}


@pytest.mark.parametrize("case", sorted(GROUP_REFUSED))
def test_import_refuses_a_bad_group_or_place(mariadb, grouped_db, scratch, case):
    groups, links, expected = GROUP_REFUSED[case]
    document = _document(scratch, groups=groups, links=links)
    done = _import(write_settings(scratch, settings_text(mariadb.settings()) + PUBLIC_ON), str(document))
    assert done.returncode == 1
    assert "refused: " + expected in done.stdout, done.stdout
    assert _groups_and_places(grouped_db) == ((), ())
