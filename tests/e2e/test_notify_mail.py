"""The mail: the owner's on an application, the applicant's on the decision,
over plain SMTP, STARTTLS and SMTPS, with AUTH; texts in both languages and
visitors' values that add no header."""

import re
import shutil
import tempfile
from pathlib import Path

import pytest

from harness import query, settings_text
from support import ROOT, clock
from support.answers import OK
from support.smtp_receiver import SmtpReceiver
from support.local_ca import LocalCA

FROM = "blog@mail.blog.example"
OWNER = "owner@blog.example"
APPLICANT = "reader+blog@example.net"
LOGIN = ("brindlet", "5e1f0c2b9a7d")
HEADERS = ["date", "from", "to", "subject", "message-id", "mime-version", "content-type",
           "content-transfer-encoding"]
INJECTION = "\r\nBcc: victim@example.org\r\nX-Injected: 1"

# The SMTPS receiver's AUTH runs inside TLS, which aiosmtpd does not see.
pytestmark = pytest.mark.filterwarnings("ignore:Requiring AUTH while not requiring TLS")


@pytest.fixture(scope="module")
def ca():
    folder = Path(tempfile.mkdtemp(prefix="brindlet-ca."))
    yield LocalCA(folder)
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def receiver_of(ca):
    made = []

    def make(mode, login=None):
        r = SmtpReceiver(mode, ca, login)
        made.append(r)
        return r

    yield make
    for r in made:
        r.close()


def mailing(start_server, mariadb, receiver, ca, login=None, starttls=True, extra=""):
    text = (settings_text(mariadb.settings()) + f"[notify]\nsmtp_url={receiver.url}\nmail_from={FROM}\n"
            f"owner_mail={OWNER}\nmail_applicants=1\nnotify_ca_file={ca.ca_file}\nnotify_retry_seconds=1\n")
    if not starttls:
        text += "smtp_starttls=0\n"
    if login:
        text += f"smtp_user={login[0]}\nsmtp_password={login[1]}\n"
    return start_server(text + extra)


def apply(server, **fields):
    body = {"siteName": "猫 site", "siteLink": "https://cat.example/", "imgLink": "", "intro": "hi", **fields}
    return server.post("/api/friendship/application/", body).json()


def link_id(db):
    [(fid,)] = query(db, "SELECT id FROM friendship")
    return fid


def delivery_id(db, event, channel):
    [(did,)] = query(db, "SELECT delivery_id FROM notifications WHERE event = %s AND channel = %s", event, channel)
    return did


def wait_row(db, channel, condition, timeout):
    def row():
        rows = query(db, "SELECT state, attempts, last_error FROM notifications WHERE channel = %s", channel)
        return rows and condition(*rows[-1]) and rows[-1]

    return clock.wait_for(row, timeout, interval=0.1)


def check_mail(mail, to, subject, lines, did):
    assert mail.mail_from == FROM
    assert mail.rcpt_tos == [to]
    assert mail.header_names() == HEADERS
    assert mail.message["to"] == to
    assert mail.message["message-id"] == f"<{did}@mail.blog.example>"
    assert mail.subject() == subject
    body = mail.body()
    for line in lines:
        assert line in body, body


@pytest.mark.parametrize("mode,login,starttls", [("plain", None, False), ("starttls", LOGIN, True),
                                                 ("smtps", LOGIN, True)], ids=["plain", "starttls-auth",
                                                                               "smtps-auth"])
def test_the_owners_mail_on_an_application(start_server, mariadb, outbox_db, receiver_of, ca, mode, login,
                                            starttls):
    receiver = receiver_of(mode, login)
    server = mailing(start_server, mariadb, receiver, ca, login, starttls)
    assert apply(server) == OK
    [mail] = receiver.wait_mails(1, 15)
    check_mail(mail, OWNER, "新的友链申请 / New link application: 猫 site",
               ["站点：猫 site", "链接：https://cat.example/", "Site: 猫 site", "Link: https://cat.example/"],
               delivery_id(outbox_db, "application.received", "owner_mail"))
    assert mail.tls == (mode != "plain")
    assert mail.login == (login[0] if login else None)
    assert wait_row(outbox_db, "owner_mail", lambda state, *_: state == "delivered", 10)


def test_the_applicants_mail_on_approval_and_on_hiding(start_server, mariadb, outbox_db, receiver_of, ca):
    receiver = receiver_of("starttls", LOGIN)
    server = mailing(start_server, mariadb, receiver, ca, LOGIN)
    assert apply(server, email=APPLICANT) == OK
    receiver.wait_mails(1, 15)
    fid = link_id(outbox_db)
    assert server.admin("/api/friendship/approval/", {"id": fid, "result": 2}).json() == OK
    shown = receiver.wait_mails(2, 15)[1]
    check_mail(shown, APPLICANT, "您的友链已通过 / Your link is now shown: 猫 site",
               ["您申请的友链已通过审核", "Your link application has been approved", "Link: https://cat.example/"],
               delivery_id(outbox_db, "link.shown", "applicant_mail"))
    assert server.admin("/api/friendship/approval/", {"id": fid, "result": 3}).json() == OK
    hidden = receiver.wait_mails(3, 15)[2]
    check_mail(hidden, APPLICANT, "您的友链已隐藏 / Your link is hidden: 猫 site",
               ["不再显示在友链页面上", "no longer shown on the links page"],
               delivery_id(outbox_db, "link.hidden", "applicant_mail"))
    assert [m.rcpt_tos for m in receiver.received()] == [[OWNER], [APPLICANT], [APPLICANT]]


@pytest.mark.parametrize("field", ["siteName", "siteLink", "intro", "imgLink"])
def test_a_header_injection_in_a_visitors_field_adds_no_header(start_server, mariadb, outbox_db, receiver_of, ca,
                                                               field):
    receiver = receiver_of("plain")
    server = mailing(start_server, mariadb, receiver, ca, starttls=False)
    value = {"siteName": "猫 site", "siteLink": "https://cat.example/", "intro": "hi", "imgLink": ""}[field]
    answer = apply(server, email=APPLICANT, **{field: value + INJECTION})
    if answer != OK:
        # Refused as a bad value: nothing is stored, so nothing is sent.
        assert query(outbox_db, "SELECT COUNT(*) FROM notifications") == ((0,),)
        return
    fid = link_id(outbox_db)
    assert server.admin("/api/friendship/approval/", {"id": fid, "result": 2}).json() == OK
    mails = receiver.wait_mails(2, 15)
    assert [m.rcpt_tos for m in mails] == [[OWNER], [APPLICANT]]
    for mail in mails:
        assert mail.header_names() == HEADERS
        assert b"\nBcc:" not in mail.raw and b"\nX-Injected:" not in mail.raw
        assert "\n" not in mail.subject() and "\r" not in mail.subject()


@pytest.mark.parametrize("mode,login,word", [("plain", None, "tls"), ("starttls", ("brindlet", "not-the-password"),
                                                                         "rejected")],
                         ids=["starttls-refused-by-a-plain-server", "login-refused"])
def test_a_failed_try_is_retried_and_nothing_sent(start_server, mariadb, outbox_db, receiver_of, ca, mode, login,
                                                 word):
    receiver = receiver_of(mode, LOGIN)
    server = mailing(start_server, mariadb, receiver, ca, login)
    assert apply(server) == OK
    state, attempts, error = wait_row(outbox_db, "owner_mail", lambda state, attempts, _: attempts >= 2, 20)
    assert state == "waiting" and error.startswith(word + ":"), error
    assert receiver.received() == []


def test_a_link_deleted_before_its_mail_fails_that_mail(start_server, mariadb, outbox_db, receiver_of, ca):
    receiver = receiver_of("plain")  # STARTTLS is required: every try fails until the link is gone
    server = mailing(start_server, mariadb, receiver, ca)
    assert apply(server, email=APPLICANT) == OK
    fid = link_id(outbox_db)
    assert server.admin("/api/friendship/approval/", {"id": fid, "result": 2}).json() == OK
    assert wait_row(outbox_db, "applicant_mail", lambda state, attempts, _: attempts >= 1, 15)
    assert server.admin("/api/friendship/delete/", {"id": fid}).json() == OK
    assert wait_row(outbox_db, "applicant_mail", lambda *row: row[0] == "failed", 20)[2] == "link deleted"
    assert receiver.received() == []


def test_the_operators_templates_replace_the_shipped_ones(start_server, mariadb, outbox_db, receiver_of, ca,
                                                          scratch):
    folder = scratch / "texts"
    shutil.copytree(ROOT / "mail-templates", folder)
    (folder / "application.received.txt").write_text("Custom: {siteName}\n\n{link} at {time}, status {status}\n")
    receiver = receiver_of("plain")
    server = mailing(start_server, mariadb, receiver, ca, starttls=False, extra=f"mail_templates={folder}\n")
    assert apply(server) == OK
    [mail] = receiver.wait_mails(1, 15)
    assert mail.subject() == "Custom: 猫 site"
    assert re.fullmatch(r"https://cat\.example/ at \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ, status 1\r\n", mail.body())


def test_a_missing_template_ends_the_start_naming_the_file(start_server, mariadb, scratch):
    (scratch / "application.received.txt").write_text("Subject\n\nBody\n")
    text = (settings_text(mariadb.settings()) + f"[notify]\nsmtp_url=smtp://127.0.0.1:9\nmail_from={FROM}\n"
            f"owner_mail={OWNER}\nmail_templates={scratch}\n")
    s = start_server(text, wait=False)
    assert s.wait_exit() == 2
    assert f"{scratch}/link.failing.txt" in s.stderr()
