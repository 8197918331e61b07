"""Start-up with its settings file and database: success, failures, late database."""

import os
import secrets
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from harness import ADMIN, BINARY, settings_text, temp_entries
from support import clock
from support.mariadb import mariadb_sh
from support.ports import free_port

SUCCESS = "============== MySQL Connect Success =============="


@pytest.fixture(scope="module", autouse=True)
def leaves_the_temporary_directory_as_found(mariadb):
    """Every server, settings file and database of this module is removed again."""
    before = temp_entries()
    yield
    assert temp_entries() == before


def test_database_opened_before_the_http_service(scratch, mariadb):
    config = scratch / "secret.ini"
    config.write_text(settings_text(mariadb.settings()))
    env = {"PATH": os.environ["PATH"], "BRINDLET_CONFIG": str(config), "PORT": str(free_port()),
           "BRINDLET_MODE": "release"}
    with open(scratch / "output", "wb") as output:
        process = subprocess.Popen([str(BINARY)], env=env, stdout=output, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        try:
            clock.wait_for(lambda: (scratch / "output").read_text().count("HandlerRoute") >= 5, 20, interval=0.05)
        finally:
            process.kill()
            process.wait()
    text = (scratch / "output").read_text()
    assert "Open DB Error!!!" not in text
    assert 0 <= text.index(SUCCESS) < text.index("HandlerRoute")
    assert text.count("HandlerRoute") == 5


@pytest.mark.parametrize("change", [{"port": str(free_port())}, {"password": "wrong"}, {"dbname": "no_such_db"}])
def test_unreachable_database_is_logged_and_serving_goes_on(start_server, mariadb, change):
    s = start_server(settings_text(mariadb.settings(**change)))
    assert "Open DB Error!!!" in s.stderr()
    assert s.request("GET", "/").status == 200
    assert s.post("/api/tag/list", "{}").body == '{"code":500,"msg":"系统异常"}'.encode()


def test_missing_port_key_fails_the_opening(start_server, mariadb):
    settings = mariadb.settings()
    del settings["port"]
    s = start_server(settings_text(settings))
    assert "Open DB Error!!!" in s.stderr()


def test_password_never_reaches_the_output(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings(password="pw-" + secrets.token_hex(8))))
    s.post("/api/tag/list", "{}")
    s.end()
    assert "pw-" not in s.stdout() + s.stderr()


@pytest.mark.parametrize("text,expected", [
    ("[mysql]\ndbname=a=b\n", "ini 格式错误"),
    ("[mysql]\nport=80 \n", "ini 格式错误"),
    ("[mysql]\n# a comment\n", "ini 格式错误"),
    ("[server]\nmax_body=1M\n", "ini 格式错误"),
    ("[server]\nmax_body=0\n", "[server] max_body must be at least 1"),
    ("[server]\nidle_timeout=-5\n", "[server] idle_timeout must be at least 1"),
])
def test_malformed_settings_end_the_process(start_server, text, expected):
    s = start_server(text, wait=False)
    assert s.wait_exit() == 2
    assert expected in s.stderr()
    assert "HandlerRoute" not in s.stdout()


# Two bad keys each: the check that start-up reaches first decides, in the
# order trusted_proxies, [guard], [mysql], then the [server] bounds.
@pytest.mark.parametrize("text,first,second", [
    ("[server]\ntrusted_proxies=localhost\n[guard]\napply_burst=0\n", "trusted_proxies", "apply_burst"),
    ("[server]\nmax_body=1M\ntrusted_proxies=10.0.0.0/33\n", "trusted_proxies", "ini 格式错误"),
    ("[mysql]\nport=x\n[guard]\napply_burst=0\n", "[guard] apply_burst must be at least 1", "ini 格式错误"),
    ("[mysql]\nport=x\n[server]\nmax_body=0\n", "ini 格式错误", "max_body"),
], ids=["proxies-before-guard", "proxies-before-bounds", "guard-before-mysql", "mysql-before-bounds"])
def test_the_first_bad_section_of_the_start_is_reported(start_server, text, first, second):
    s = start_server(text, wait=False)
    assert s.wait_exit() == 2
    assert first in s.stderr()
    assert second not in s.stderr()
    assert "Open DB Error!!!" not in s.stderr()


def test_server_bounds_are_checked_after_the_database_and_the_token(start_server):
    text = f"[mysql]\nip=127.0.0.1\nport={free_port()}\n[server]\nmax_body=0\nidle_timeout=-5\n"
    s = start_server(text, wait=False)
    assert s.wait_exit() == 2
    err = s.stderr()
    order = ["Open DB Error!!!", "No administrator token set", "[server] idle_timeout must be at least 1"]
    assert all(line in err for line in order), err
    assert [err.index(line) for line in order] == sorted(err.index(line) for line in order)
    assert "max_body" not in err


# A [notify] section that cannot send anything stops the start before the
# database is opened; the line names the section, never a value.
@pytest.mark.parametrize("text,expected", [
    ("[notify]\n", "[notify] names no channel"),
    ("[notify]\nsmtp_url=smtp://127.0.0.1:25\nmail_from=blog@example.org\n", "[notify] names no channel"),
    ("[notify]\nwebhook_url=gopher://hidden-value/\n", "[notify] webhook_url must begin with"),
    ("[notify]\nwebhook_url=http://127.0.0.1:9/\nsmtp_starttls=yes-hidden-value\n", "ini 格式错误"),
    ("[notify]\nwebhook_url=http://127.0.0.1:9/hidden-value\nnotify_concurrency=0\n",
     "[notify] notify_concurrency must be at least 1"),
], ids=["empty", "mail-without-recipient", "webhook-scheme", "starttls-no-number", "no-concurrency"])
def test_notify_without_a_usable_channel_ends_the_start(start_server, text, expected):
    s = start_server(text, wait=False)
    assert s.wait_exit() == 2
    assert expected in s.stderr()
    assert "hidden-value" not in s.stderr()
    assert "Open DB Error!!!" not in s.stderr()


def test_missing_settings_file_names_the_path(start_server, scratch):
    missing = str(scratch / "nothing-here.ini")
    s = start_server("", env={"BRINDLET_CONFIG": missing}, wait=False)
    assert s.wait_exit() == 2
    assert f"open {missing}: no such file or directory" in s.stderr()


def another_group():
    """A group this process may give its files that is not its own, or None."""
    if os.geteuid() == 0:
        return 65534  # nogroup
    return next((g for g in os.getgroups() if g != os.getegid()), None)


# The file's group is the server's own, or another one (other_group).
@pytest.mark.parametrize("mode, other_group, warned", [
    (0o600, False, False), (0o400, False, False), (0o640, False, False), (0o640, True, True),
    (0o604, False, True), (0o644, False, True)])
def test_settings_file_readable_by_others_is_named_once_and_serving_goes_on(start_server, mariadb, mode, other_group,
                                                                             warned):
    group = another_group() if other_group else None
    if other_group and group is None:
        pytest.skip("no second group to give the settings file")
    s = start_server(settings_text(mariadb.settings()), mode=mode, group=group)
    assert s.post("/api/tag/list", "{}").json()["header"]["code"] == 200
    err = s.stderr()
    assert err.count("readable by group or others") == int(warned)
    if warned:
        assert f"Settings file {s.config} has mode {mode:04o}: readable by group or others" in err


def test_no_admin_token_refuses_every_gated_route(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings(), admin_token=None))
    assert "token_sha256" in s.stderr()
    assert s.post("/api/tag/delete", "", ADMIN).status == 403


def test_database_started_after_the_server_is_used_without_restart(start_server, scratch):
    late = str(scratch / "late-db")
    port, password = free_port(), secrets.token_hex(16)
    mysql = {"dbname": "late", "user": "late", "password": password, "ip": "127.0.0.1", "port": str(port)}
    s = start_server(settings_text(mysql))
    assert "Open DB Error!!!" in s.stderr()
    assert s.post("/api/tag/list", "{}").json() == {"code": 500, "msg": "系统异常"}
    try:
        mariadb_sh("brindlet_mariadb_start", late, port)
        mariadb_sh("brindlet_mariadb_provision", late, "late", "late", password)
        assert s.post("/api/tag/list", "{}").json() == {"header": {"code": 200, "msg": "ok"}, "total": 0,
                                                        "tags": []}
    finally:
        mariadb_sh("brindlet_mariadb_stop", late)


def test_host_list_takes_the_place_of_ip_and_port(start_server, mariadb):
    # A dead first host, then the real one; ip and port name nothing.
    hosts = f"127.0.0.1:{free_port()}, localhost:{mariadb.port}"
    s = start_server(settings_text(mariadb.settings(ip="192.0.2.1", port="1", hosts=hosts)))
    assert SUCCESS in s.stderr()
    assert s.post("/api/tag/list", "{}").json()["header"] == {"code": 200, "msg": "ok"}


@pytest.mark.parametrize("hosts", ["127.0.0.1", "127.0.0.1:3306,", "::1:3306", "[::1]:99999", "a:1,,b:2"])
def test_malformed_host_list_ends_the_process_without_quoting_it(start_server, mariadb, hosts):
    s = start_server(settings_text(mariadb.settings(hosts=hosts)), wait=False)
    assert s.wait_exit() == 2
    assert "[mysql] hosts" in s.stderr()
    assert hosts not in s.stderr()
    assert "HandlerRoute" not in s.stdout()


NOTIFY_WEBHOOK = "[notify]\nwebhook_url=http://127.0.0.1:9/\n"


@pytest.mark.parametrize("section,table", [(NOTIFY_WEBHOOK, "notifications"), (NOTIFY_WEBHOOK, "applicant_contacts"),
                                           ("[public]\n", "link_groups"), ("[public]\n", "link_places"),
                                           ("[feeds]\n", "feeds"), ("[feeds]\n", "feed_posts")])
def test_a_feature_without_its_table_ends_the_start_naming_it(start_server, mariadb, section, table):
    conn = mariadb.connect()
    try:
        with conn.cursor() as cur:
            cur.execute(f"RENAME TABLE `{table}` TO `{table}_aside`")
        s = start_server(settings_text(mariadb.settings()) + section, wait=False)
        assert s.wait_exit() == 2
        assert f"table `{table}` is missing ([{section[1:section.index(']')]}] needs it" in s.stderr()
    finally:
        with conn.cursor() as cur:
            cur.execute(f"RENAME TABLE `{table}_aside` TO `{table}`")
        conn.close()


def test_notify_with_its_tables_starts_and_an_unreachable_database_is_no_reason_to_stop(start_server, mariadb):
    start_server(settings_text(mariadb.settings()) + NOTIFY_WEBHOOK)
    start_server(settings_text(mariadb.settings(port=str(free_port()))) + NOTIFY_WEBHOOK)
