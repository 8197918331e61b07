"""Waiting for a line of the server's log."""

import re

from support import clock


def wait_for_more(server, text, before, timeout=5):
    """The server's stderr once it holds more than `before` times `text` (the log
    is written by a thread of its own, possibly just after the answer)."""
    err = ""

    def more():
        nonlocal err
        err = server.stderr()
        return err.count(text) > before

    clock.wait_for(more, timeout)
    return err


def wait_for_new(path, start, pattern, timeout=5):
    """The bytes of the output file `path` after offset `start`, once the bytes regular
    expression `pattern` matches in them (or the time is up)."""
    new = b""

    def matched():
        nonlocal new
        new = path.read_bytes()[start:]
        return re.search(pattern, new, re.M)

    clock.wait_for(matched, timeout)
    return new
