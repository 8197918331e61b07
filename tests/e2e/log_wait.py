"""Waiting for a line of the server's log."""

import time


def wait_for_more(server, text, before, timeout=5):
    """The server's stderr once it holds more than `before` times `text` (the log
    is written by a thread of its own, possibly just after the answer)."""
    deadline = time.monotonic() + timeout
    while (err := server.stderr()).count(text) <= before and time.monotonic() < deadline:
        time.sleep(0.02)
    return err
