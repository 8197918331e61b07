"""The widget in a real browser: headless Chromium on a blog's page served from
another loopback origin, reading the real server."""

import os
from contextlib import ExitStack
from datetime import datetime, timezone
from pathlib import Path

import pytest

from harness import BINARY, query
from public_pages import empty_groups, start_public, store_fixture
from support.http_peer import HttpPeer

pytest.importorskip("selenium.webdriver")
from selenium.webdriver.common.by import By  # noqa: E402

from console_browser import chromium, full_page_screenshot, wait  # noqa: E402

OUTPUT = Path(os.environ.get("BRINDLET_TEST_OUTPUT", BINARY.parent / "test-output"))
PAGE_HOST = "127.0.0.2"
AVATAR = (b'<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96"><rect width="96" height="96" '
          b'fill="#e9a23b"/><circle cx="48" cy="38" r="18" fill="#fff"/>'
          b'<rect x="18" y="62" width="60" height="26" rx="13" fill="#fff"/></svg>')
HOSTILE_NAME = "Bob <script>alert(1)</script>"  # the fixture's link 11

# Each page's language, and a browser of the other one: the page's decides.
LANGUAGES = [("en", "zh-CN"), ("zh-CN", "en-US")]
WORDS = {
    "en": {
        "ungrouped": "More links",
        "headings": ("Friends", "Apply"),
        "label": "Site name",
        "applied": "Thank you! Your application is stored and waits for the owner's approval.",
        "refused": "The application was refused: the site's name and address are needed, every address must be "
                   "an http or https one, and an e-mail address must be valid.",
        "duplicate": "This site has applied already: there is no need to apply again.",
        "too_many": "Too many applications just now: please try again in 1 hour.",
    },
    "zh-CN": {
        "ungrouped": "更多友链",
        "headings": ("友链", "申请友链"),
        "label": "网站名称",
        "applied": "谢谢！申请已收到，等待站长审核。",
        "refused": "申请未被接受：网站名称和地址必填，地址须以 http 或 https 开头，邮箱须有效。",
        "duplicate": "这个网站已经申请过了，无需再次申请。",
        "too_many": "申请过于频繁，请 1 小时后再试。",
    },
}

# What a list's shadow root shows: per group its heading and description, per
# link its element, href, name, shown address and avatar ("img" once loaded,
# else "initials:…").
READ_LIST = """
const root = arguments[0].shadowRoot;
const text = (el, part) => el.querySelector(`[part~="${part}"]`)?.textContent ?? null;
const avatar = (item) => {
  const el = item.querySelector('[part~="avatar"]');
  if (el.localName === "img") return el.complete && el.naturalWidth > 0 ? `img:${el.loading}` : "loading";
  return `initials:${el.textContent}`;
};
return [...root.querySelectorAll('[part~="group"]')].map((g) => [
  text(g, "group-name"), text(g, "group-description"),
  [...g.querySelectorAll('[part~="item"]')].map((i) =>
    [i.localName, i.getAttribute("href"), text(i, "name"), text(i, "address"), avatar(i)]),
]);
"""


@pytest.fixture(scope="module")
def page_host():
    """The blog's own static server, on an origin of its own."""
    peer = HttpPeer(PAGE_HOST)
    peer.set("/avatars/alice.svg", content_type="image/svg+xml", body=AVATAR)
    yield peer
    peer.close()


@pytest.fixture(scope="module")
def widget_server(mariadb, page_host):
    """A server with [public] that lets the blog's page apply."""
    server, _ = start_public(mariadb, f"cors_origins={page_host.url('')}\n")
    yield server
    server.stop()


@pytest.fixture(scope="module")
def browsers():
    """One headless Chromium per language, started when first asked for."""
    with ExitStack() as stack:
        started = {}

        def browser(language):
            if language not in started:
                started[language] = stack.enter_context(chromium(language))
            return started[language]

        yield browser


@pytest.fixture
def links_db(db, page_host):
    """The public pages' fixture, its links given avatars, hostile addresses and a link without a scheme."""
    store_fixture(db)
    for fid, site_link, img_link in [
        (10, "https://alice.example/", page_host.url("/avatars/alice.svg")),
        (12, "https://cat.example/", page_host.url("/avatars/missing.png")),
        (15, "javascript:alert(1)", "javascript:alert(2)"),
        (16, "free.example/blog", ""),
    ]:
        query(db, "UPDATE friendship SET siteLink = %s, imgLink = %s WHERE id = %s", site_link, img_link, fid)
    db.commit()
    yield db
    empty_groups(db)


def open_page(driver, page_host, server, language, body):
    """A page of the blog in `language` with `body` and the server's widget, loaded."""
    path = f"/{language}/{len(page_host.answers)}.html"
    html = (f'<!doctype html><html lang="{language}"><head><meta charset="utf-8"><title>A blog</title><link rel="icon" href="data:,">'
            '<style>body { font-family: sans-serif; margin: 24px 32px; max-width: 1000px; }'
            'brindlet-links::part(group-name) { color: #7a3e9d; }</style></head>'
            f'<body>{body}<script src="http://127.0.0.1:{server.port}/api/public/widget.js"></script></body></html>')
    page_host.set(path, content_type="text/html; charset=utf-8", body=html.encode())
    # The server lets the browser keep its answers for a while: each test reads what it stored.
    driver.execute_cdp_cmd("Network.clearBrowserCache", {})
    driver.get(page_host.url(path))


def shadow_of(driver, tag):
    host = wait(driver, lambda d: d.find_element(By.TAG_NAME, tag))
    return host, host.shadow_root


def rendered_list(driver):
    host = driver.find_element(By.TAG_NAME, "brindlet-links")

    def settled(d):
        groups = d.execute_script(READ_LIST, host)
        avatars = [item[4] for _, _, items in groups for item in items]
        return groups if groups and "loading" not in avatars else None

    return wait(driver, settled)


@pytest.mark.parametrize("language,browser_language", LANGUAGES)
def test_the_links_render_in_their_groups_as_text(browsers, widget_server, page_host, links_db, language,
                                                  browser_language):
    driver = browsers(browser_language)
    open_page(driver, page_host, widget_server, language, f'<brindlet-links server="http://127.0.0.1:'
              f'{widget_server.port}"></brindlet-links>')
    assert rendered_list(driver) == [
        ["tools", 'Handy <tools> & "things"', [
            ["a", "https://bob.example/?a=1&b=2", HOSTILE_NAME, None, "initials:BS"]]],
        ["friends", "People I read", [
            ["a", "https://cat.example/", "猫の日記", None, "initials:猫"],  # its avatar is not found
            ["a", "https://alice.example/", "Alice", None, "img:lazy"]]],
        [WORDS[language]["ungrouped"], None, [
            ["div", None, "Loose", "javascript:alert(1)", "initials:L"],
            ["a", "https://free.example/blog", "Free", None, "initials:F"]]],
    ]
    host = driver.find_element(By.TAG_NAME, "brindlet-links")
    # The stored markup stayed text, and nothing but http and https became a link.
    assert driver.execute_script("""
        const root = arguments[0].shadowRoot;
        return [root.querySelectorAll("script, img:not([part~=avatar])").length,
                [...root.querySelectorAll("[href], [src]")].map((e) => e.href || e.src)
                  .filter((a) => !/^https?:/.test(a)).length]""", host) == [0, 0]
    # No dependency: the page fetched only the server's routes and the avatars.
    fetched = driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
    assert sorted({url.split("?")[0] for url in fetched}) == sorted({
        f"http://127.0.0.1:{widget_server.port}/api/public/widget.js",
        f"http://127.0.0.1:{widget_server.port}/api/public/links",
        page_host.url("/avatars/alice.svg"), page_host.url("/avatars/missing.png")})


@pytest.mark.parametrize("language,browser_language", LANGUAGES)
def test_one_group_and_random_links(browsers, widget_server, page_host, links_db, language, browser_language):
    driver = browsers(browser_language)
    server = f"http://127.0.0.1:{widget_server.port}"
    open_page(driver, page_host, widget_server, language,
              f'<brindlet-links server="{server}/" group="friends"></brindlet-links>')
    assert [[item[2] for item in items] for _, _, items in rendered_list(driver)] == [["猫の日記", "Alice"]]
    open_page(driver, page_host, widget_server, language,
              f'<brindlet-links server="{server}" random="3"></brindlet-links>')
    [[heading, _, items]] = rendered_list(driver)
    names = {item[2] for item in items}
    assert heading is None and len(names) == 3
    assert names <= {HOSTILE_NAME, "猫の日記", "Alice", "Loose", "Free"}


# (a stored site address, the href it is shown under; None: shown as text)
ADDRESSES = [
    ("https://a.example/x?y=1#z", "https://a.example/x?y=1#z"),
    ("HTTP://A.example", "http://a.example/"),
    ("a.example/blog", "https://a.example/blog"),
    ("a.example:8080/blog", "https://a.example:8080/blog"),
    ("//a.example/", "https://a.example/"),
    ("  https://a.example/  ", "https://a.example/"),
    ("javascript:alert(1)", None),
    ("JavaScript:alert(1)", None),
    ("java\tscript:alert(1)", None),
    (" \x01javascript:alert(1)", None),
    ("data:text/html,<script>alert(1)</script>", None),
    ("vbscript:msgbox(1)", None),
    ("mailto:me@a.example", None),
    ("ftp://a.example/", None),
    ("localhost:8080", None),  # a scheme, as the server's check reads it
    ("/a/path", None),
]


def test_only_http_and_https_addresses_become_links(browsers, widget_server, page_host, db):
    empty_groups(db)
    with db.cursor() as cur:
        cur.executemany("INSERT INTO friendship (id, siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, '', '', 2)",
                        [(100 + i, f"case {i}", link) for i, (link, _) in enumerate(ADDRESSES)])
    db.commit()
    driver = browsers("en-US")
    open_page(driver, page_host, widget_server, "en",
              f'<brindlet-links server="http://127.0.0.1:{widget_server.port}"></brindlet-links>')
    [[_, _, items]] = rendered_list(driver)
    assert [(href, address) for _, href, _, address, _ in items] == [
        (href, None) if href else (None, link) for link, href in ADDRESSES]


def send_application(root, fields):
    """Types `fields` into the form, sends it and returns (outcome, message) once the server answered."""
    for name, value in fields.items():
        field = root.find_element(By.CSS_SELECTOR, f"#{name}")
        field.clear()
        field.send_keys(value)
    root.find_element(By.CSS_SELECTOR, "[part~=button]").click()
    message = root.find_element(By.CSS_SELECTOR, "[part~=message]")
    wait(root, lambda _: message.get_attribute("data-outcome"))
    return message.get_attribute("data-outcome"), message.text


@pytest.mark.parametrize("language,browser_language", LANGUAGES)
def test_an_application_through_the_form_is_stored_waiting(browsers, widget_server, page_host, links_db, language,
                                                           browser_language):
    driver = browsers(browser_language)
    server = f"http://127.0.0.1:{widget_server.port}"
    links, form = WORDS[language]["headings"]
    open_page(driver, page_host, widget_server, language,
              f'<h2>{links}</h2><brindlet-links server="{server}"></brindlet-links>'
              f'<h2>{form}</h2><brindlet-apply server="{server}" ask-email></brindlet-apply>')
    _, root = shadow_of(driver, "brindlet-apply")
    label = wait(root, lambda r: r.find_element(By.CSS_SELECTOR, "label[for=siteName]"))
    assert label.text == WORDS[language]["label"]
    assert len(root.find_elements(By.CSS_SELECTOR, "#email")) == 1
    rendered_list(driver)

    name = f"Harbour lights <i>{language}</i>"
    fields = {"siteName": name, "siteLink": f"harbour-{language}.example/", "intro": "By the <b>sea</b>",
              "email": "keeper@harbour.example"}
    assert send_application(root, fields) == ("ok", WORDS[language]["applied"])
    assert query(links_db, "SELECT siteLink, imgLink, intro, status FROM friendship WHERE siteName = %s", name) == (
        (f"harbour-{language}.example/", "", "By the <b>sea</b>", 1),)
    assert root.find_element(By.CSS_SELECTOR, "#siteName").get_attribute("value") == ""
    full_page_screenshot(driver, OUTPUT / f"widget-{language}.png")


@pytest.fixture
def guarded_server(mariadb, page_host):
    """A server whose guard lets one client send two applications an hour."""
    server, _ = start_public(mariadb, f"cors_origins={page_host.url('')}\n[guard]\napply_per_hour=1\napply_burst=2\n")
    yield server
    server.stop()


@pytest.mark.parametrize("language,browser_language", LANGUAGES)
def test_the_server_and_its_guard_refusing_in_words(browsers, guarded_server, page_host, db, language,
                                                    browser_language):
    driver = browsers(browser_language)
    open_page(driver, page_host, guarded_server, language,
              f'<brindlet-apply server="http://127.0.0.1:{guarded_server.port}"></brindlet-apply>')
    _, root = shadow_of(driver, "brindlet-apply")
    wait(root, lambda r: r.find_element(By.CSS_SELECTOR, "#siteName"))
    assert root.find_elements(By.CSS_SELECTOR, "#email") == []  # asked for only with ask-email
    words = WORDS[language]
    # The check refuses before the guard counts; then one stored, one duplicate, and the rate spent.
    for link, outcome in [("javascript:alert(1)", ("refused", words["refused"])),
                          ("https://lamp.example/", ("ok", words["applied"])),
                          ("https://lamp.example/", ("refused", words["duplicate"])),
                          ("https://wick.example/", ("refused", words["too_many"]))]:
        assert send_application(root, {"siteName": "Lamp", "siteLink": link}) == outcome, link
    assert query(db, "SELECT siteLink, status FROM friendship") == (("https://lamp.example/", 1),)


# The posts' links (id, siteName, siteLink) and their posts (link, key, url, title, summary, published, UTC).
POST_LINKS = [(40, "Alice", "https://alice.example/"), (41, "Eve <b>x</b>", "javascript:alert(3)"),
              (42, "Quiet", "https://quiet.example/")]
POSTS = [(40, "a1", "https://alice.example/1", "Alice's first", "Hello & <welcome>", "2027-01-02T10:00:00"),
         (41, "e1", "javascript:alert(1)", "<img src=x onerror=alert(2)>", "", "2027-01-03T10:00:00")]
DAYS = {"en": ["Jan 3, 2027", "Jan 2, 2027"], "zh-CN": ["2027年1月3日", "2027年1月2日"]}

# Per post: its title's element, href and text, its site's element, href and text, its day, its summary.
READ_POSTS = """
const root = arguments[0].shadowRoot;
const part = (el, name) => el.querySelector(`[part~="${name}"]`);
return [...root.querySelectorAll('[part~="post"]')].map((p) => {
  const [title, author] = [part(p, "post-title"), part(p, "author")];
  return [title.localName, title.getAttribute("href"), title.textContent,
          author.localName, author.getAttribute("href"), author.textContent,
          part(p, "post-date")?.textContent ?? null, part(p, "post-summary")?.textContent ?? null];
});
"""


@pytest.fixture(scope="module")
def posts_server(mariadb, page_host):
    """A server with [public] and [feeds], its feeds fetched only when asked."""
    server, _ = start_public(mariadb, f"cors_origins={page_host.url('')}\n"
                                      "[feeds]\nfeeds_allow_private=1\nfetch_minutes=1440\n")
    yield server
    server.stop()


@pytest.fixture
def posts_db(db):
    empty_groups(db)
    ms = lambda text: int(datetime.fromisoformat(text).replace(tzinfo=timezone.utc).timestamp() * 1000)  # noqa: E731
    with db.cursor() as cur:
        cur.executemany("INSERT INTO friendship (id, siteName, siteLink, imgLink, intro, status) "
                        "VALUES (%s, %s, %s, '', '', 2)", POST_LINKS)
        # Not due while the test runs.
        cur.executemany("INSERT INTO feeds (link_id, outcome, fetched_at, due_at) VALUES (%s, 'ok', %s, %s)",
                        [(fid, ms("2027-01-04T00:00:00"), ms("2100-01-01T00:00:00")) for fid, _, _ in POST_LINKS])
        cur.executemany("INSERT INTO feed_posts (link_id, post_key, key_hash, url, url_hash, title, summary, "
                        "published_at, first_seen_at) VALUES (%s, %s, SHA2(%s, 256), %s, SHA2(%s, 256), %s, %s, %s, %s)",
                        [(fid, key, key, url, url, title, summary, ms(at), ms(at))
                         for fid, key, url, title, summary, at in POSTS])
    db.commit()
    yield db
    empty_groups(db)


def rendered_posts(driver):
    host = driver.find_element(By.TAG_NAME, "brindlet-posts")
    return wait(driver, lambda d: d.execute_script(READ_POSTS, host) or None)


@pytest.mark.parametrize("language,browser_language", LANGUAGES)
def test_the_friends_posts_render_newest_first_as_text(browsers, posts_server, page_host, posts_db, language,
                                                       browser_language):
    driver = browsers(browser_language)
    server = f"http://127.0.0.1:{posts_server.port}"
    open_page(driver, page_host, posts_server, language, f'<brindlet-posts server="{server}"></brindlet-posts>')
    newest, older = DAYS[language]
    assert rendered_posts(driver) == [
        ["span", None, "<img src=x onerror=alert(2)>", "span", None, "Eve <b>x</b>", newest, None],
        ["a", "https://alice.example/1", "Alice's first", "a", "https://alice.example/", "Alice", older,
         "Hello & <welcome>"],
    ]
    host = driver.find_element(By.TAG_NAME, "brindlet-posts")
    assert driver.execute_script(
        "return arguments[0].shadowRoot.querySelectorAll('img:not([part~=avatar]), b, script').length", host) == 0
    # One link's posts, a number of them, and none.
    open_page(driver, page_host, posts_server, language,
              f'<brindlet-posts server="{server}" size="1"></brindlet-posts>')
    assert [p[2] for p in rendered_posts(driver)] == ["<img src=x onerror=alert(2)>"]
    open_page(driver, page_host, posts_server, language,
              f'<brindlet-posts server="{server}" link="40"></brindlet-posts>')
    assert [p[2] for p in rendered_posts(driver)] == ["Alice's first"]
    open_page(driver, page_host, posts_server, language,
              f'<brindlet-posts server="{server}" link="42"></brindlet-posts>')
    host = driver.find_element(By.TAG_NAME, "brindlet-posts")
    said = wait(driver, lambda d: d.execute_script(
        "return arguments[0].shadowRoot.querySelector('[part~=status]')?.textContent", host) or None)
    wait(driver, lambda d: d.execute_script(
        "return arguments[0].shadowRoot.querySelector('[part~=status]').textContent", host) != said
        or said not in ("Loading…", "加载中…"))
    assert host.shadow_root.find_element(By.CSS_SELECTOR, "[part~=status]").text == {
        "en": "No posts yet.", "zh-CN": "还没有文章。"}[language]
