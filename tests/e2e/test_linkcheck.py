"""The link checker's settings and its start-up rule."""

import pytest

from harness import settings_text
from support.ports import free_port


def links_settings(mariadb, links="", **mysql):
    return settings_text(mariadb.settings(**mysql)) + "[links]\n" + links


def test_links_section_with_its_table_starts_and_serves(start_server, mariadb):
    s = start_server(links_settings(mariadb, "check_hours=24\nsite_url=https://blog.example\n"))
    assert s.post("/api/tag/list", "{}").json()["header"]["code"] == 200


def test_missing_table_ends_the_start_and_names_it(start_server, mariadb):
    # The server's login reads information_schema, a database without the table.
    s = start_server(links_settings(mariadb, dbname="information_schema"), wait=False)
    assert s.wait_exit() == 2
    assert "link_checks" in s.stderr()


def test_unreachable_database_keeps_the_start_going(start_server, mariadb):
    s = start_server(links_settings(mariadb, port=str(free_port())))
    assert "Open DB Error!!!" in s.stderr()
    assert s.request("GET", "/").status == 200


@pytest.mark.parametrize("line", ["check_hours=0", "links_allow_private=2", "site_url=blog.example",
                                  "links_private_exempt=10.0.0.0/33"])
def test_values_out_of_range_end_the_start(start_server, mariadb, line):
    s = start_server(links_settings(mariadb, line + "\n"), wait=False)
    assert s.wait_exit() == 2
    assert "[links]" in s.stderr()
