"""The console in a real browser: headless Chromium against the real server."""

import os
import re
from pathlib import Path

import pytest

from harness import ADMIN, ADMIN_TOKEN, BINARY
from support.http_peer import HttpPeer
from operator_port import Operator, operator_settings
from public_pages import empty_groups
from support.answers import OK
from support.clock import wait_for
from support.ports import free_port
from support.webhook_receiver import WebhookReceiver

pytest.importorskip("selenium.webdriver")
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.select import Select  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402

from console_browser import (TIME_ZONE, chromium, full_page_screenshot, health, local_text,  # noqa: E402
                             message_text, open_signed_in, reload, row, row_ids, sign_in, wait)

OUTPUT = Path(os.environ.get("BRINDLET_TEST_OUTPUT", BINARY.parent / "test-output"))
HOSTILE_NAME = '<b id="injected">bold</b><img src=x id="injected-img">'
SITE = "http://blog.example"
BACKLINK = b'<html><body><a href="https://www.blog.example/">a friend</a></body></html>'
NO_BACKLINK = b'<html><body><a href="https://elsewhere.example/">someone else</a></body></html>'
HEALTH = "/api/admin/friendship/health/"
NOTIFICATIONS = "/api/admin/notifications/"
GROUPS = "/api/admin/groups/"


@pytest.fixture(scope="module")
def browser():
    with chromium("en-US") as driver:
        yield driver


@pytest.fixture(scope="module")
def chinese_browser():
    with chromium("zh-CN") as driver:
        yield driver


def link_id(db, name):
    with db.cursor() as cur:
        cur.execute("SELECT id FROM friendship WHERE siteName = %s", (name,))
        return cur.fetchone()[0]


def apply(server, db, name, link, img=None):
    body = {"siteName": name, "siteLink": link, "imgLink": link + "logo.png" if img is None else img,
            "intro": f"The blog of {name}"}
    assert server.post("/api/friendship/application/", body).json() == OK
    return link_id(db, name)


def seed(server, db):
    """Links in every state, one of them waiting and written by a hostile hand, and two tags."""
    for name, result in [("Ada's notes", 2), ("Field journal", 2), ("Quiet corner", 3)]:
        fid = apply(server, db, name, f"https://{name.split()[0].lower().strip(chr(39) + 's')}.example/")
        assert server.admin("/api/friendship/approval/", {"id": fid, "result": result}).json() == OK
    # A row stored before links were checked: the page must still show it as text.
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) VALUES (%s, %s, %s, %s, 1)",
                    (HOSTILE_NAME, "javascript:alert(1)", "javascript:alert(1)logo.png", f"The blog of {HOSTILE_NAME}"))
    hostile = link_id(db, HOSTILE_NAME)
    waiting = apply(server, db, "Harbour lights", "https://harbour.example/")
    for name in ["essays", "travel"]:
        assert server.admin("/api/tag/add", {"name": name}).json() == OK
    return waiting, hostile


def answers_since(server, offset):
    """(status, method, path) of each request that the server's access log shows after
    the first `offset` characters of its standard output."""
    found = []
    for line in server.stdout()[offset:].splitlines():
        m = re.search(r"\| (\d{3}) \|.*\| (GET|POST) +\"([^\"]*)\"", line)
        if m:
            found.append((int(m.group(1)), m.group(2), m.group(3)))
    return found


def assert_asked_only_for_what_is_on(server, offset, off_paths=()):
    """No request the page made was answered 404; none went to a route of a feature that is off."""
    answers = answers_since(server, offset)
    assert answers, "the access log shows none of the page's requests"
    assert [a for a in answers if a[0] == 404] == []
    assert [a for a in answers if a[2].startswith(tuple(off_paths))] == []


def tag_names(db):
    with db.cursor() as cur:
        cur.execute("SELECT name FROM tags ORDER BY id")
        return [r[0] for r in cur.fetchall()]


def test_the_owner_runs_the_site_from_the_console(browser, operator_server, db):
    # This server has neither [links] nor [notify]: the console shows what it always did.
    server, op = operator_server
    waiting, hostile = seed(server, db)
    logged = len(server.stdout())
    browser.get(f"http://127.0.0.1:{op.port}/")

    sign_in(browser, "not-the-token")
    assert "token was refused" in message_text(browser)
    assert not browser.find_element(By.ID, "console").is_displayed()

    sign_in(browser, ADMIN_TOKEN)
    wait(browser, expected_conditions.visibility_of_element_located((By.ID, "console")))
    assert browser.execute_script("return sessionStorage.length") == 1
    assert browser.execute_script("return localStorage.length") == 0
    assert row(browser, "waiting", waiting).find_element(By.CSS_SELECTOR, ".name").text == "Harbour lights"
    assert not any(th.is_displayed() for th in browser.find_elements(By.CSS_SELECTOR, ".health-column"))
    assert browser.find_elements(By.CSS_SELECTOR, "td.health, button.check") == []
    assert not browser.find_element(By.ID, "health-filter").is_displayed()
    assert not browser.find_element(By.ID, "notifications-panel").is_displayed()
    assert not browser.find_element(By.ID, "groups-panel").is_displayed()

    # Stored values are text: no element made from them, no script link.
    hostile_row = row(browser, "waiting", hostile)
    assert hostile_row.find_element(By.CSS_SELECTOR, ".name").text == HOSTILE_NAME
    assert browser.find_elements(By.ID, "injected") == browser.find_elements(By.ID, "injected-img") == []
    assert hostile_row.find_elements(By.TAG_NAME, "a") == []
    assert row(browser, "waiting", waiting).find_element(By.TAG_NAME, "a").get_attribute("href") == \
        "https://harbour.example/"

    row(browser, "waiting", waiting).find_element(By.CSS_SELECTOR, "button.approve").click()
    assert message_text(browser) == f"Link {waiting} approved."
    wait(browser, lambda d: not d.find_elements(By.CSS_SELECTOR, f'#waiting tr[data-id="{waiting}"]'))
    public = server.post("/api/friendship/list/", "{}").json()["friendShipList"]
    assert waiting in [link["id"] for link in public]

    tag_rows = browser.find_elements(By.CSS_SELECTOR, "#tags tbody tr")
    assert [r.find_element(By.CSS_SELECTOR, "input").get_attribute("value") for r in tag_rows] == ["essays", "travel"]
    first, second = (r.get_attribute("data-id") for r in tag_rows)
    name = row(browser, "tags", first).find_element(By.CSS_SELECTOR, "input")
    name.clear()
    name.send_keys("long reads")
    row(browser, "tags", first).find_element(By.CSS_SELECTOR, "button.rename").click()
    assert message_text(browser) == f"Tag {first} renamed."
    assert tag_names(db) == ["long reads", "travel"]

    row(browser, "tags", second).find_element(By.CSS_SELECTOR, "button.delete").click()
    wait(browser, expected_conditions.alert_is_present()).accept()
    assert message_text(browser) == f"Tag {second} deleted."
    assert tag_names(db) == ["long reads"]
    wait(browser, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#tags tbody tr")) == 1)

    browser.find_element(By.ID, "export").click()
    assert message_text(browser) == "Export saved."
    with db.cursor() as cur:
        cur.execute("SELECT COUNT(*) FROM friendship")
        links = cur.fetchone()[0]
    assert browser.find_element(By.ID, "export-summary").text == f"1 tags and {links} links exported."
    assert_asked_only_for_what_is_on(server, logged, [HEALTH, NOTIFICATIONS, "/api/admin/friendship/check/", GROUPS])


def test_a_refused_field_is_shown_in_words(browser, operator_server, db):
    server, op = operator_server
    assert server.admin("/api/tag/add", {"name": "kept"}).json() == OK
    open_signed_in(browser, f"http://127.0.0.1:{op.port}/", ADMIN_TOKEN)
    tag = wait(browser, lambda d: d.find_element(By.CSS_SELECTOR, "#tags tbody tr"))
    tag.find_element(By.CSS_SELECTOR, "input").clear()
    tag.find_element(By.CSS_SELECTOR, "button.rename").click()
    assert "refused the request" in message_text(browser)
    assert tag_names(db) == ["kept"]
    assert ADMIN["Authorization"].endswith(ADMIN_TOKEN)


# A server that checks links and notifies a webhook ---------------------------------


@pytest.fixture
def peer():
    p = HttpPeer()
    yield p
    p.close()


@pytest.fixture
def receiver():
    """A webhook receiver that refuses every delivery until told otherwise."""
    r = WebhookReceiver([500])
    yield r
    r.close()


@pytest.fixture
def watched(start_server, mariadb, db, peer, receiver):
    """(server, operator, {name: link id}) of a server with [links] and [notify], its
    waiting applications checked: one ok, one without a backlink, one whose backlink
    cannot be judged (not HTML), one failing, one at a refused address; and a shown
    link not yet checked."""
    with db.cursor() as cur:
        cur.execute("DELETE FROM notifications")
    port = free_port()
    # Every address is refused but the peer's own, so that one link meets the rule.
    settings = (operator_settings(mariadb.settings(), port) +
                f"[links]\nsite_url={SITE}\nlinks_allow_private=0\nlinks_private_exempt={peer.host}/32\n"
                f"[notify]\nwebhook_url={receiver.url}\nnotify_retry_seconds=1\n")
    server = start_server(settings)
    peer.set("/backlink", body=BACKLINK)
    peer.set("/no-backlink", body=NO_BACKLINK)
    peer.set("/missing", 404, "text/html", b"gone")
    peer.set("/plain", 200, "text/plain", b"a friend: https://www.blog.example/")
    links = {name: apply(server, db, name, link, img="") for name, link in [
        ("Harbour lights", peer.url("/backlink")), ("Quiet pond", peer.url("/no-backlink")),
        ("Plain text", peer.url("/plain")),
        ("Gone away", peer.url("/missing")), ("Closed door", f"http://127.0.0.2:{peer.port}/")]}
    # Shown links fall due within the first interval (24 hours): this one stays unchecked.
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) VALUES (%s, %s, '', 'hi', 2)",
                    ("Ada's notes", peer.url("/backlink")))
        links["Ada's notes"] = cur.lastrowid
    op = Operator(server, port)

    def all_checked():
        entries = op.admin(HEALTH, {"status": 1}).json()["links"]
        return len(entries) == 5 and all(e["check"] for e in entries)
    assert wait_for(all_checked, 30), "the applications were not checked"
    return server, op, links


def check_of(op, fid):
    [entry] = [e for e in op.admin(HEALTH, {}).json()["links"] if e["id"] == fid]
    return entry["check"]


VERDICTS = {"zh": {"ok": "正常", "ok-unjudged": "正常，未判断回链", "no-backlink": "无回链", "failing": "失效",
                   "refused": "地址被拒绝", "unchecked": "未检查"},
            "en": {"ok": "ok", "ok-unjudged": "ok, backlink not judged", "no-backlink": "no backlink",
                   "failing": "failing", "refused": "refused address", "unchecked": "unchecked"}}


def assert_health_shown(driver, links, language):
    words = VERDICTS[language]
    expected = {"Harbour lights": "ok", "Quiet pond": "no-backlink", "Plain text": "ok-unjudged", "Gone away": "failing",
                "Closed door": "refused"}
    for name, verdict in expected.items():
        shown, text, _ = health(driver, "waiting", links[name])
        assert (shown, text) == (verdict, words[verdict]), name
    assert health(driver, "links", links["Ada's notes"])[:2] == ("unchecked", words["unchecked"])


def test_the_console_speaks_the_browsers_language_and_shows_link_health(chinese_browser, watched):
    server, op, links = watched
    driver = chinese_browser
    url = f"http://127.0.0.1:{op.port}/"
    driver.get(url)
    assert driver.find_element(By.ID, "sign-in").text == "登录"
    sign_in(driver, ADMIN_TOKEN)
    wait(driver, expected_conditions.visibility_of_element_located((By.ID, "console")))
    wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#waiting td.health"))
    assert driver.find_element(By.TAG_NAME, "h1").text == "Brindlet 管理台"
    assert driver.execute_script("return document.documentElement.lang") == "zh-CN"
    assert_health_shown(driver, links, "zh")
    assert "HTTP 404" in health(driver, "waiting", links["Gone away"])[2]
    assert "从未正常" in health(driver, "waiting", links["Gone away"])[2]

    # Times in the browser's zone, to the second; the server's own words kept as they are.
    assert TIME_ZONE in driver.find_element(By.ID, "time-zone").text
    checked_at = check_of(op, links["Harbour lights"])["checkedAt"]
    shown = row(driver, "waiting", links["Harbour lights"]).find_element(By.CSS_SELECTOR, ".checked-at time")
    assert (shown.text, shown.get_attribute("datetime")) == (local_text(checked_at), checked_at)
    assert local_text(checked_at) != checked_at[:19].replace("T", " ")
    assert server.admin("/api/tag/add", {"name": "essays"}).json() == OK
    reload(driver)
    full_page_screenshot(driver, OUTPUT / "console.png")
    tag = wait(driver, lambda d: d.find_element(By.CSS_SELECTOR, "#tags tbody tr"))
    [stored] = server.post("/api/tag/list", "{}").json()["tags"]
    assert tag.find_element(By.TAG_NAME, "time").text == local_text(stored["create_time"])
    tag.find_element(By.CSS_SELECTOR, "input").clear()
    tag.find_element(By.CSS_SELECTOR, "button.rename").click()
    assert message_text(driver).startswith("服务器拒绝了请求")
    assert "（服务器原话：参数错误）" in message_text(driver)

    # The switch changes every word at once and is kept in this tab only.
    driver.find_element(By.ID, "language").click()
    assert not driver.find_element(By.ID, "message").is_displayed()
    assert driver.find_element(By.TAG_NAME, "h1").text == "Brindlet console"
    assert_health_shown(driver, links, "en")
    reload(driver)
    assert driver.find_element(By.ID, "language").text == "中文"
    assert_health_shown(driver, links, "en")
    full_page_screenshot(driver, OUTPUT / "console-en.png")
    tag = wait(driver, lambda d: d.find_element(By.CSS_SELECTOR, "#tags tbody tr"))
    tag.find_element(By.CSS_SELECTOR, "input").clear()
    tag.find_element(By.CSS_SELECTOR, "button.rename").click()
    assert "(the server said: 参数错误)" in message_text(driver)
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.get(url)
    assert driver.find_element(By.ID, "sign-in").text == "登录"
    driver.close()
    driver.switch_to.window(first)
    driver.find_element(By.ID, "language").click()


FILTERS = [
    ("failing", {"Gone away", "Closed door"}),
    ("ok", {"Harbour lights", "Quiet pond", "Plain text"}),
    ("no_backlink", {"Quiet pond"}),
    ("unchecked", {"Ada's notes"}),
    ("", {"Harbour lights", "Quiet pond", "Plain text", "Gone away", "Closed door", "Ada's notes"}),
]


def test_the_health_filter_lists_the_matching_links(browser, watched):
    _, op, links = watched
    open_signed_in(browser, f"http://127.0.0.1:{op.port}/", ADMIN_TOKEN)
    for outcome, names in FILTERS:
        browser.find_element(By.CSS_SELECTOR, f'#health-filter button[data-outcome="{outcome}"]').click()
        expected = {links[name] for name in names}
        assert wait_for(lambda: row_ids(browser, "links") == expected, 10), (outcome, row_ids(browser, "links"))
        assert browser.find_element(By.ID, "page-info").text.endswith(f", {len(expected)} links"), outcome


def test_check_now_checks_the_link_and_shows_the_result(browser, watched, peer):
    _, op, links = watched
    fid = links["Ada's notes"]
    hits = peer.hit_count("/backlink")
    open_signed_in(browser, f"http://127.0.0.1:{op.port}/", ADMIN_TOKEN)
    row(browser, "links", fid).find_element(By.CSS_SELECTOR, "button.check").click()
    assert message_text(browser) == f"Link {fid} checked: ok."
    assert health(browser, "links", fid)[:2] == ("ok", "ok")
    check = check_of(op, fid)
    assert check["outcome"] == "ok" and check["backlink"] is True
    assert peer.hit_count("/backlink") > hits
    shown = row(browser, "links", fid).find_element(By.CSS_SELECTOR, ".checked-at time")
    assert shown.text == local_text(check["checkedAt"])

    # An unknown link: the server's refusal in words.
    with_check = row(browser, "links", links["Gone away"]).find_element(By.CSS_SELECTOR, "button.check")
    op.admin("/api/friendship/delete/", {"id": links["Gone away"]})
    with_check.click()
    assert "refused the request" in message_text(browser)


def notification_of(op, name):
    entries = op.admin(NOTIFICATIONS, {"page": 1, "size": 100}).json()["notifications"]
    return next((n for n in entries if n["link"] and n["link"]["siteName"] == name), None)


def test_a_failed_notification_is_shown_and_sent_again(browser, watched, receiver, peer, db):
    _, op, links = watched
    # The receiver refuses every try; the last one of the 3-day window makes the row failed.
    assert wait_for(lambda: notification_of(op, "Harbour lights"), 10)
    with db.cursor() as cur:
        cur.execute("UPDATE notifications SET window_start = window_start - INTERVAL 4 DAY, "
                    "next_try_at = UTC_TIMESTAMP() WHERE link_id = %s", (links["Harbour lights"],))
    failed = wait_for(lambda: (n := notification_of(op, "Harbour lights")) and n["state"] == "failed" and n, 30)
    assert failed, "the notification did not fail"
    delivery = {h["x-brindlet-delivery"] for h, body in receiver.received() if b"Harbour lights" in body}
    assert len(delivery) == 1
    # A failed mail on a channel these settings leave off: shown, and no new try offered.
    with db.cursor() as cur:
        cur.execute("INSERT INTO notifications (delivery_id, event, channel, link_id, site_name, site_link, link_status, "
                    "created_at, state, attempts, window_start, next_try_at, last_error) SELECT delivery_id, event, "
                    "'owner_mail', link_id, site_name, site_link, link_status, created_at, 'failed', 1, window_start, "
                    "next_try_at, 'connect: refused' FROM notifications WHERE id = %s", (failed["id"],))
        off = cur.lastrowid

    open_signed_in(browser, f"http://127.0.0.1:{op.port}/", ADMIN_TOKEN)
    note = row(browser, "notifications", failed["id"])
    assert note.find_element(By.CSS_SELECTOR, "td.state").get_attribute("data-state") == "failed"
    assert note.find_element(By.CSS_SELECTOR, "td.state").text == "failed"
    assert note.find_element(By.CSS_SELECTOR, "td.error").text == failed["lastError"] != ""
    assert note.find_element(By.CSS_SELECTOR, "time").text == local_text(failed["createdAt"])
    assert note.find_element(By.TAG_NAME, "a").get_attribute("href") == peer.url("/backlink")
    others = [r for r in browser.find_elements(By.CSS_SELECTOR, "#notifications tbody tr")
              if r.get_attribute("data-id") != str(failed["id"])]
    assert others and all(r.find_elements(By.CSS_SELECTOR, "button.resend") == [] for r in others)
    assert row(browser, "notifications", off).find_element(By.CSS_SELECTOR, "td.state").text == "failed"
    assert row(browser, "notifications", off).find_element(By.CSS_SELECTOR, "td.error").text == "connect: refused"

    with receiver.lock:
        receiver.answers = [200]
    note.find_element(By.CSS_SELECTOR, "button.resend").click()
    assert message_text(browser) == f"Notification {failed['id']} will be sent again."

    def delivered(driver):
        driver.find_element(By.ID, "notifications-refresh").click()
        cell = row(driver, "notifications", failed["id"]).find_element(By.CSS_SELECTOR, "td.state")
        return cell.get_attribute("data-state") == "delivered"
    wait(browser, delivered, 30)
    again = [h["x-brindlet-delivery"] for h, body in receiver.received() if b"Harbour lights" in body]
    assert set(again) == delivery
    # The delivered row keeps the error of its earlier tries, shown as such and not as its state.
    note = row(browser, "notifications", failed["id"])
    assert note.find_elements(By.CSS_SELECTOR, "td.error") == []
    assert note.find_element(By.CSS_SELECTOR, "td.earlier-error").text == f"an earlier try failed: {failed['lastError']}"
    browser.find_element(By.ID, "language").click()
    note = row(browser, "notifications", failed["id"])
    assert note.find_element(By.CSS_SELECTOR, "td.earlier-error").text == f"先前一次尝试失败：{failed['lastError']}"
    browser.find_element(By.ID, "language").click()


def test_an_approval_shows_its_events_at_once(browser, watched, receiver):
    server, op, links = watched
    logged = len(server.stdout())
    open_signed_in(browser, f"http://127.0.0.1:{op.port}/", ADMIN_TOKEN)
    fid = links["Harbour lights"]
    row(browser, "waiting", fid).find_element(By.CSS_SELECTOR, "button.approve").click()
    assert message_text(browser) == f"Link {fid} approved."
    [shown] = [n for n in op.admin(NOTIFICATIONS, {"size": 100}).json()["notifications"]
               if n["event"] == "link.shown" and n["link"]["id"] == fid]
    # No Refresh pressed: the panel shows the approval's event with the approval.
    event = wait(browser, lambda d: row(d, "notifications", shown["id"])).find_element(By.CSS_SELECTOR, "td.event")
    assert event.text.startswith("link shown")
    assert_asked_only_for_what_is_on(server, logged)


# A server with [public]: the owner's groups of links ----------------------------------


@pytest.fixture
def grouped(pages, db):
    """(server, operator, [link ids]) with three shown links and no group."""
    empty_groups(db)
    with db.cursor() as cur:
        cur.executemany("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) VALUES (%s, %s, '', '', 2)",
                        [(name, f"https://{name.lower()}.example/") for name in ["Alder", "Birch", "Cedar"]])
    db.commit()
    yield (*pages, [link_id(db, name) for name in ["Alder", "Birch", "Cedar"]])
    empty_groups(db)


def stored_groups(op):
    """(name, description, shown, [link ids]) of each group, in order."""
    return [(g["name"], g["description"], g["shown"], g["links"]) for g in op.admin(GROUPS, {}).json()["groups"]]


def group_item(driver, name):
    [item] = [i for i in driver.find_elements(By.CSS_SELECTOR, "#groups li.group")
              if i.find_element(By.CSS_SELECTOR, ".group-name-input").get_attribute("value") == name]
    return item


def shown_layout(driver):
    """(group name, [link ids]) of each group as the page shows it, then the ungrouped links under None."""
    return driver.execute_script("""
        const ids = (list) => [...list.querySelectorAll("li.group-link")].map((l) => Number(l.dataset.id));
        const groups = [...document.querySelectorAll("#groups li.group")].map((g) =>
            [g.querySelector(".group-name-input").value, ids(g)]);
        return [...groups, [null, ids(document.getElementById("ungrouped"))]];
    """)


def link_item(driver, fid):
    return driver.find_element(By.CSS_SELECTOR, f'#groups-panel li.group-link[data-id="{fid}"]')


def press_alt(driver, element, key):
    """Alt and `key` pressed on `element`, once it has the focus."""
    driver.execute_script("arguments[0].focus()", element)
    ActionChains(driver).key_down(Keys.ALT).send_keys(key).key_up(Keys.ALT).perform()


def drag(driver, source, target):
    """An HTML drag of `source` dropped on `target`, as the browser sends its events."""
    driver.execute_script("""
        const [source, target] = arguments, data = new DataTransfer();
        const send = (el, type) =>
            el.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: data}));
        send(source, "dragstart"); send(target, "dragenter"); send(target, "dragover"); send(target, "drop");
        send(source, "dragend");
    """, source, target)


def add_group(driver, name, description=""):
    driver.find_element(By.ID, "group-name").send_keys(name)
    driver.find_element(By.ID, "group-description").send_keys(description)
    driver.find_element(By.ID, "group-add").click()
    return message_text(driver)


def focused_id(driver):
    return driver.execute_script("return document.activeElement.dataset.id")


def test_the_owner_arranges_the_groups_of_links(browser, grouped):
    server, op, (alder, birch, cedar) = grouped
    logged = len(server.stdout())
    open_signed_in(browser, f"http://127.0.0.1:{op.port}/", ADMIN_TOKEN)
    assert browser.find_element(By.ID, "groups-panel").is_displayed()
    wait(browser, lambda d: shown_layout(d) == [[None, [alder, birch, cedar]]])

    assert add_group(browser, "friends", "People I read") == "Group added."
    assert add_group(browser, "tools") == "Group added."
    assert stored_groups(op) == [("friends", "People I read", 1, []), ("tools", "", 1, [])]
    wait(browser, lambda d: [g for g, _ in shown_layout(d)] == ["friends", "tools", None])

    # By keyboard: the moved group keeps the focus, so that it can be moved again.
    press_alt(browser, group_item(browser, "tools"), Keys.ARROW_UP)
    assert message_text(browser) == "Groups reordered."
    assert [g[0] for g in stored_groups(op)] == ["tools", "friends"]
    tools = stored_groups_ids(op)["tools"]
    wait(browser, lambda d: focused_id(d) == str(tools))
    press_alt(browser, group_item(browser, "tools"), Keys.ARROW_UP)  # already first: nothing asked
    assert [g[0] for g in stored_groups(op)] == ["tools", "friends"]

    item = group_item(browser, "friends")
    name = item.find_element(By.CSS_SELECTOR, ".group-name-input")
    name.clear()
    name.send_keys("people")
    item.find_element(By.CSS_SELECTOR, ".group-shown-input").click()
    item.find_element(By.CSS_SELECTOR, "button.save").click()
    said = message_text(browser)  # the answer has come: the stored group can be read
    people = stored_groups_ids(op)["people"]
    assert said == f"Group {people} saved."
    assert stored_groups(op) == [("tools", "", 1, []), ("people", "People I read", 0, [])]

    # Links into a group by the menu and by dragging, and within it by a button and by keyboard.
    for fid in (alder, birch):
        Select(link_item(browser, fid).find_element(By.CSS_SELECTOR, "select.move-to")).select_by_visible_text("tools")
        assert message_text(browser) == f"Link {fid} moved."
    drag(browser, link_item(browser, cedar), link_item(browser, birch))
    assert message_text(browser) == f"Link {cedar} moved."
    assert stored_groups(op)[0][3] == [alder, cedar, birch]
    link_item(browser, alder).find_element(By.CSS_SELECTOR, "button.down").click()
    assert message_text(browser) == "Links of group tools reordered."
    press_alt(browser, link_item(browser, birch), Keys.ARROW_UP)
    wait(browser, lambda d: shown_layout(d)[0] == ["tools", [cedar, birch, alder]])
    assert stored_groups(op)[0][3] == [cedar, birch, alder]
    assert focused_id(browser) == str(birch)
    drag(browser, link_item(browser, birch), group_item(browser, "people"))
    assert message_text(browser) == f"Link {birch} moved."
    grip = group_item(browser, "people").find_element(By.CSS_SELECTOR, ".grip")
    drag(browser, grip, group_item(browser, "tools"))
    assert message_text(browser) == "Groups reordered."
    wait(browser, lambda d: shown_layout(d) == [["people", [birch]], ["tools", [cedar, alder]], [None, []]])
    assert [(g[0], g[3]) for g in stored_groups(op)] == [("people", [birch]), ("tools", [cedar, alder])]

    # A deleted group's links become ungrouped; a refused change is said in words.
    group_item(browser, "tools").find_element(By.CSS_SELECTOR, "button.delete").click()
    alert = wait(browser, expected_conditions.alert_is_present())
    assert alert.text == "Delete group tools? Its links become ungrouped."
    alert.accept()
    assert message_text(browser) == "Group tools deleted."
    assert [(g[0], g[3]) for g in stored_groups(op)] == [("people", [birch])]
    wait(browser, lambda d: shown_layout(d) == [["people", [birch]], [None, [alder, cedar]]])
    assert add_group(browser, "PEOPLE").startswith("The server refused the request")
    assert len(stored_groups(op)) == 1
    assert_asked_only_for_what_is_on(server, logged)


def stored_groups_ids(op):
    return {g["name"]: g["id"] for g in op.admin(GROUPS, {}).json()["groups"]}


def test_the_groups_panel_speaks_chinese(chinese_browser, grouped):
    _, op, (alder, _, _) = grouped
    driver = chinese_browser
    open_signed_in(driver, f"http://127.0.0.1:{op.port}/", ADMIN_TOKEN)
    assert driver.find_element(By.CSS_SELECTOR, "#groups-panel h2").text == "分组"
    assert add_group(driver, "朋友") == "分组已添加。"
    Select(link_item(driver, alder).find_element(By.CSS_SELECTOR, "select.move-to")).select_by_visible_text("朋友")
    assert message_text(driver) == f"链接 {alder} 已移动。"
    assert stored_groups(op) == [("朋友", "", 1, [alder])]
    group_item(driver, "朋友").find_element(By.CSS_SELECTOR, "button.delete").click()
    alert = wait(driver, expected_conditions.alert_is_present())
    assert alert.text == "删除分组 朋友？其中的链接将变为未分组。"
    alert.accept()
    assert message_text(driver) == "分组 朋友 已删除。"
    assert stored_groups(op) == []
    assert add_group(driver, "").startswith("服务器拒绝了请求")


# A server with [feeds]: the links' feeds ----------------------------------------------


def feed_badge(driver, table, fid):
    badge = row(driver, table, fid).find_element(By.CSS_SELECTOR, "td.feed .badge")
    return badge.get_attribute("data-feed"), badge.text


def test_the_feed_column_and_the_posts_panel(browser, start_server, mariadb, db):
    site = HttpPeer(host="127.0.0.2")
    try:
        site.set("/feed", content_type="application/rss+xml",
                 body=b"<rss><channel><item><title>P</title><link>https://f.example/p</link>"
                      b"<pubDate>Mon, 01 Jan 2024 00:00:00 GMT</pubDate></item></channel></rss>")
        site.set("/gone", 410)
        ids = {}
        with db.cursor() as cur:
            for name, status in [("Quiet", 2), ("Gone", 2), ("Failing", 2), ("Plain", 2), ("Waiting", 1)]:
                cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                            "VALUES (%s, %s, '', '', %s)", (name, site.url("/" + name.lower()), status))
                ids[name] = cur.lastrowid
        db.commit()
        port = free_port()
        server = start_server(operator_settings(mariadb.settings(), port) +
                              "[feeds]\nfeeds_allow_private=1\nfetch_minutes=1440\nkeep_days=100000\n")
        op = Operator(server, port)
        for name, path in [("Quiet", "/feed"), ("Gone", "/gone"), ("Failing", "/missing")]:
            op.admin("/api/admin/feeds/address/", {"id": ids[name], "feedUrl": site.url(path)})
            op.admin("/api/admin/feeds/fetch/", {"id": ids[name]})
        open_signed_in(browser, f"http://127.0.0.1:{port}/", ADMIN_TOKEN)
        assert browser.find_element(By.ID, "posts-panel").is_displayed()
        assert feed_badge(browser, "links", ids["Quiet"])[0] == "quiet"
        assert re.fullmatch(r"quiet \d+ days", feed_badge(browser, "links", ids["Quiet"])[1])
        assert feed_badge(browser, "links", ids["Gone"]) == ("gone", "gone (410): set the address again")
        assert feed_badge(browser, "links", ids["Failing"]) == ("failing", "failing: HTTP 404")
        assert feed_badge(browser, "links", ids["Plain"]) == ("none", "no feed")
        assert row_ids(browser, "feeds") == {ids[n] for n in ("Quiet", "Gone", "Failing", "Plain")}
        newest = row(browser, "feeds", ids["Quiet"]).find_element(By.CSS_SELECTOR, "td.last-post a")
        assert (newest.text, newest.get_attribute("href")) == ("P", "https://f.example/p")

        # The owner's address and fetch now from the panel.
        field = row(browser, "feeds", ids["Failing"]).find_element(By.CSS_SELECTOR, "td.feed-address input")
        field.clear()
        field.send_keys(site.url("/feed"))
        row(browser, "feeds", ids["Failing"]).find_element(By.CSS_SELECTOR, "td.feed-address button").click()
        assert message_text(browser) == f"Feed address of link {ids['Failing']} saved."
        wait(browser, lambda d: feed_badge(d, "feeds", ids["Failing"])[0] == "not-yet")
        row(browser, "feeds", ids["Failing"]).find_element(By.CSS_SELECTOR, "button.fetch").click()
        wait(browser, lambda d: message_text(d) == f"Feed of link {ids['Failing']} fetched: ok.")
        assert feed_badge(browser, "feeds", ids["Failing"])[0] == "quiet"
    finally:
        site.close()


# A server with [avatars]: each link's last avatar fetch ------------------------------

AVATAR_FIXTURES = Path(__file__).parent / "fixtures" / "avatars"


def avatar_outcome(driver, fid):
    line = row(driver, "links", fid).find_element(By.CSS_SELECTOR, "td.avatar .avatar-outcome")
    return line.get_attribute("data-outcome"), line.text


def test_the_avatar_cell_tells_the_last_fetch_in_both_languages(browser, chinese_browser, start_server, mariadb,
                                                                db):
    images = HttpPeer("127.0.0.7", fetcher_paths=True)
    try:
        images.set("/me.png", 200, "image/png", (AVATAR_FIXTURES / "picture.png").read_bytes())
        images.set("/page.html", 200, "text/html", b"<html></html>")
        ids = {}
        with db.cursor() as cur:
            cur.execute("DELETE FROM avatar_fetches")
            cur.execute("DELETE FROM avatars")
            for name, img in [("Kept", images.url("/me.png")), ("Refused", images.url("/page.html")), ("Bare", "")]:
                cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) "
                            "VALUES (%s, %s, %s, '', 2)", (name, f"https://{name.lower()}.example/", img))
                ids[name] = cur.lastrowid
        db.commit()
        port = free_port()
        start_server(operator_settings(mariadb.settings(), port) +
                     "[avatars]\navatars_allow_private=1\navatar_refresh_days=1000\n")

        def fetched():
            db.commit()
            with db.cursor() as cur:
                cur.execute("SELECT COUNT(*) FROM avatar_fetches WHERE outcome IS NOT NULL")
                return cur.fetchone()[0] == 2
        assert wait_for(fetched, 20)
        # (language's browser, link, outcome, words)
        for driver, words in [(browser, {"Kept": "last fetch: ok", "Refused": "last fetch: not an image",
                                         "Bare": "not fetched yet"}),
                              (chinese_browser, {"Kept": "上次获取：正常", "Refused": "上次获取：不是图片",
                                                 "Bare": "尚未获取"})]:
            open_signed_in(driver, f"http://127.0.0.1:{port}/", ADMIN_TOKEN)
            for name, outcome in [("Kept", "ok"), ("Refused", "not_image"), ("Bare", "")]:
                shown, text = avatar_outcome(driver, ids[name])
                assert shown == outcome, name
                assert text.startswith(words[name]), (name, text)

        # Fetch now changes the line at once.
        images.set("/page.html", 200, "image/png", (AVATAR_FIXTURES / "picture.png").read_bytes())
        row(browser, "links", ids["Refused"]).find_element(By.CSS_SELECTOR, "button.fetch-avatar").click()
        wait(browser, lambda d: message_text(d) == f"Avatar of link {ids['Refused']}: ok.")
        assert avatar_outcome(browser, ids["Refused"])[0] == "ok"
    finally:
        images.close()
