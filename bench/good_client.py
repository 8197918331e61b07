"""A well-behaved visitor during a flood: reads the list ten times a second
and applies once every four seconds, from its own loopback address.

usage: good_client.py PORT SECONDS SOURCE_ADDRESS
Prints one JSON object (requests, successes and latency percentiles in ms),
then the same as table cells: reads ok/sent | applications ok/sent | p50 | p99.
"""

import http.client
import json
import sys
import time
import uuid


def main():
    port, seconds, source = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    latencies, outcomes = [], {"list": [0, 0], "application": [0, 0]}  # [sent, succeeded]
    conn = None
    start = time.monotonic()
    next_apply = start
    while time.monotonic() - start < seconds:
        kind = "list"
        path, body = "/api/friendship/list/", b"{}"
        if time.monotonic() >= next_apply:
            kind, next_apply = "application", next_apply + 4
            path = "/api/friendship/application/"
            body = json.dumps({"siteName": "good", "siteLink": f"https://good-{uuid.uuid4().hex}.example/"}).encode()
        began = time.monotonic()
        ok = False
        try:
            if conn is None:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10, source_address=(source, 0))
            conn.request("POST", path, body=body, headers={"Content-Type": "application/json"})
            r = conn.getresponse()
            answer = r.read()
            ok = r.status == 200 and b'"code":200' in answer
        except (OSError, http.client.HTTPException):
            conn = None
        latencies.append((time.monotonic() - began) * 1000)
        outcomes[kind][0] += 1
        outcomes[kind][1] += ok
        time.sleep(max(0.0, 0.1 - (time.monotonic() - began)))
    latencies.sort()

    def pct(p):
        return round(latencies[min(len(latencies) - 1, int(len(latencies) * p / 100))], 2) if latencies else None

    (list_sent, list_ok), (apply_sent, apply_ok) = outcomes["list"], outcomes["application"]
    print(json.dumps({"list_sent": list_sent, "list_ok": list_ok, "apply_sent": apply_sent, "apply_ok": apply_ok,
                      "p50_ms": pct(50), "p99_ms": pct(99), "max_ms": round(latencies[-1], 2) if latencies else None}))
    print(f"{list_ok}/{list_sent} | {apply_ok}/{apply_sent} | {pct(50)} | {pct(99)}")


if __name__ == "__main__":
    main()
