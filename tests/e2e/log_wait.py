"""Waiting for a line of the server's log."""

import re
import time


def wait_for_more(server, text, before, timeout=5):
    """The server's stderr once it holds more than `before` times `text` (the log
    is written by a thread of its own, possibly just after the answer)."""
    deadline = time.monotonic() + timeout
    while (err := server.stderr()).count(text) <= before and time.monotonic() < deadline:
        time.sleep(0.02)
    return err


def wait_for_new(path, start, pattern, timeout=5):
    """The bytes of the output file `path` after offset `start`, once the bytes regular
    expression `pattern` matches in them (or the time is up)."""
    deadline = time.monotonic() + timeout
    while not re.search(pattern, new := path.read_bytes()[start:], re.M) and time.monotonic() < deadline:
        time.sleep(0.02)
    return new
