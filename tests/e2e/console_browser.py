"""Headless Chromium for the console's tests: a browser of a chosen language
and time zone, and the few ways the tests read the page."""

import base64
import os
import shutil
import tempfile
from contextlib import contextmanager
from datetime import datetime
from zoneinfo import ZoneInfo

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

CHROMEDRIVER = "/usr/bin/chromedriver"
# A zone away from UTC all year (no summer time), so that a time shown in UTC is caught.
TIME_ZONE = "Asia/Shanghai"


@contextmanager
def chromium(language):
    """A headless Chromium whose `navigator.languages` is [language], in TIME_ZONE."""
    options = webdriver.ChromeOptions()
    flags = ["--headless", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1400,1100", f"--lang={language}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    for flag in flags:
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    # Chromium leaves folders in its temporary directory: give it one of its own.
    scratch = tempfile.mkdtemp(prefix="brindlet-chromium.")
    options.add_argument(f"--user-data-dir={scratch}/profile")
    service = Service(CHROMEDRIVER, env={**os.environ, "TMPDIR": scratch, "TZ": TIME_ZONE})
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(20)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)


def wait(driver, condition, timeout=10):
    """The condition's value once true; a row replaced while it was read is read again."""
    return WebDriverWait(driver, timeout, ignored_exceptions=(StaleElementReferenceException,)).until(condition)


def message_text(driver):
    box = wait(driver, expected_conditions.visibility_of_element_located((By.ID, "message")))
    return box.text


def row(driver, table, fid):
    return driver.find_element(By.CSS_SELECTOR, f'#{table} tr[data-id="{fid}"]')


def row_ids(driver, table):
    """The ids of a table's rows, read at once (the page may be replacing them)."""
    return set(driver.execute_script(
        "return [...document.querySelectorAll(`#${arguments[0]} tbody tr`)].map((r) => Number(r.dataset.id))", table))


def sign_in(driver, token):
    field = wait(driver, expected_conditions.element_to_be_clickable((By.ID, "token")))
    field.clear()
    field.send_keys(token)
    driver.find_element(By.ID, "sign-in").click()


def open_signed_in(driver, url, token):
    """The console at `url` with `token` already in the tab, once its lists are shown."""
    driver.get(url)
    driver.execute_script("sessionStorage.setItem('brindlet-admin-token', arguments[0])", token)
    reload(driver)


def reload(driver):
    """The page loaded again, once its lists are shown."""
    driver.refresh()
    wait(driver, expected_conditions.visibility_of_element_located((By.ID, "console")))


def health(driver, table, fid):
    """(verdict, badge text, the cell's whole text) of a link's health cell."""
    badge = row(driver, table, fid).find_element(By.CSS_SELECTOR, "td.health .badge")
    return badge.get_attribute("data-health"), badge.text, row(driver, table, fid).find_element(
        By.CSS_SELECTOR, "td.health").text


def local_text(rfc3339):
    """A server time (RFC 3339, UTC) as the console should show it in TIME_ZONE."""
    moment = datetime.fromisoformat(rfc3339.replace("Z", "+00:00"))
    return moment.astimezone(ZoneInfo(TIME_ZONE)).strftime("%Y-%m-%d %H:%M:%S")


def full_page_screenshot(driver, path):
    """The whole page, below the window's edge too, as a PNG file."""
    width, height = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.scrollHeight]")
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}})
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(base64.b64decode(shot["data"]))
