"""Time as the drivers of the server count it: seconds since a start, and
bounded waits for a state."""

import time


class Clock:
    """Seconds since it was made, on the monotonic clock."""

    def __init__(self):
        self.start = time.monotonic()

    def now(self):
        return time.monotonic() - self.start


def wait_for(condition, timeout, interval=0.02):
    """Calls `condition` until it returns a true value or `timeout` seconds
    have passed; returns that value, or the last (false) one."""
    deadline = time.monotonic() + timeout
    while not (value := condition()) and time.monotonic() < deadline:
        time.sleep(interval)
    return value


def report_while_running(threads, clock, every, report):
    """Waits for `threads` to end, calling `report(now)` every `every` seconds
    of `clock` meanwhile."""
    last = 0
    while any(t.is_alive() for t in threads):
        time.sleep(1)
        if clock.now() - last >= every:
            last = clock.now()
            report(last)
