"""The console in a real browser: headless Chromium against the real server."""

import os
import shutil
import tempfile
from pathlib import Path

import pytest

from harness import ADMIN, ADMIN_TOKEN, BINARY
from support.answers import OK

webdriver = pytest.importorskip("selenium.webdriver")
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

CHROMEDRIVER = "/usr/bin/chromedriver"
OUTPUT = Path(os.environ.get("BRINDLET_TEST_OUTPUT", BINARY.parent / "test-output"))
HOSTILE_NAME = '<b id="injected">bold</b><img src=x id="injected-img">'


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1400,1100"]:
        options.add_argument(flag)
    # Chromium leaves folders in its temporary directory: give it one of its own.
    scratch = tempfile.mkdtemp(prefix="brindlet-chromium.")
    options.add_argument(f"--user-data-dir={scratch}/profile")
    service = Service(CHROMEDRIVER, env={**os.environ, "TMPDIR": scratch})
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(20)
    yield driver
    driver.quit()
    shutil.rmtree(scratch, ignore_errors=True)


def wait(driver, condition, timeout=10):
    return WebDriverWait(driver, timeout).until(condition)


def message_text(driver):
    box = wait(driver, expected_conditions.visibility_of_element_located((By.ID, "message")))
    return box.text


def row(driver, table, fid):
    return driver.find_element(By.CSS_SELECTOR, f'#{table} tr[data-id="{fid}"]')


def sign_in(driver, token):
    field = wait(driver, expected_conditions.element_to_be_clickable((By.ID, "token")))
    field.clear()
    field.send_keys(token)
    driver.find_element(By.ID, "sign-in").click()


def link_id(db, name):
    with db.cursor() as cur:
        cur.execute("SELECT id FROM friendship WHERE siteName = %s", (name,))
        return cur.fetchone()[0]


def seed(server, db):
    """Links in every state, one of them waiting and written by a hostile hand, and two tags."""
    def apply(name, link):
        body = {"siteName": name, "siteLink": link, "imgLink": link + "logo.png", "intro": f"The blog of {name}"}
        assert server.post("/api/friendship/application/", body).json() == OK
        return link_id(db, name)

    for name, result in [("Ada's notes", 2), ("Field journal", 2), ("Quiet corner", 3)]:
        fid = apply(name, f"https://{name.split()[0].lower().strip(chr(39) + 's')}.example/")
        assert server.admin("/api/friendship/approval/", {"id": fid, "result": result}).json() == OK
    # A row stored before links were checked: the page must still show it as text.
    with db.cursor() as cur:
        cur.execute("INSERT INTO friendship (siteName, siteLink, imgLink, intro, status) VALUES (%s, %s, %s, %s, 1)",
                    (HOSTILE_NAME, "javascript:alert(1)", "javascript:alert(1)logo.png", f"The blog of {HOSTILE_NAME}"))
    hostile = link_id(db, HOSTILE_NAME)
    waiting = apply("Harbour lights", "https://harbour.example/")
    for name in ["essays", "travel"]:
        assert server.admin("/api/tag/add", {"name": name}).json() == OK
    return waiting, hostile


def tag_names(db):
    with db.cursor() as cur:
        cur.execute("SELECT name FROM tags ORDER BY id")
        return [r[0] for r in cur.fetchall()]


def test_the_owner_runs_the_site_from_the_console(browser, operator_server, db):
    server, op = operator_server
    waiting, hostile = seed(server, db)
    browser.get(f"http://127.0.0.1:{op.port}/")

    sign_in(browser, "not-the-token")
    assert "token was refused" in message_text(browser)
    assert not browser.find_element(By.ID, "console").is_displayed()

    sign_in(browser, ADMIN_TOKEN)
    wait(browser, expected_conditions.visibility_of_element_located((By.ID, "console")))
    assert browser.execute_script("return sessionStorage.length") == 1
    assert browser.execute_script("return localStorage.length") == 0
    assert row(browser, "waiting", waiting).find_element(By.CSS_SELECTOR, ".name").text == "Harbour lights"

    # Stored values are text: no element made from them, no script link.
    hostile_row = row(browser, "waiting", hostile)
    assert hostile_row.find_element(By.CSS_SELECTOR, ".name").text == HOSTILE_NAME
    assert browser.find_elements(By.ID, "injected") == browser.find_elements(By.ID, "injected-img") == []
    assert hostile_row.find_elements(By.TAG_NAME, "a") == []
    assert row(browser, "waiting", waiting).find_element(By.TAG_NAME, "a").get_attribute("href") == \
        "https://harbour.example/"

    OUTPUT.mkdir(parents=True, exist_ok=True)
    browser.save_screenshot(str(OUTPUT / "console.png"))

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


def test_a_refused_field_is_shown_in_words(browser, operator_server, db):
    server, op = operator_server
    assert server.admin("/api/tag/add", {"name": "kept"}).json() == OK
    browser.get(f"http://127.0.0.1:{op.port}/")
    browser.execute_script("sessionStorage.setItem('brindlet-admin-token', arguments[0])", ADMIN_TOKEN)
    browser.refresh()
    wait(browser, expected_conditions.visibility_of_element_located((By.ID, "console")))
    tag = wait(browser, lambda d: d.find_element(By.CSS_SELECTOR, "#tags tbody tr"))
    tag.find_element(By.CSS_SELECTOR, "input").clear()
    tag.find_element(By.CSS_SELECTOR, "button.rename").click()
    assert "refused the request" in message_text(browser)
    assert tag_names(db) == ["kept"]
    assert ADMIN["Authorization"].endswith(ADMIN_TOKEN)
