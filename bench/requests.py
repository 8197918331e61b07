"""Sends an exact number of requests of one route, spread over keep-alive
connections (one thread each), and fails unless every answer is a success.
A fixed count (unlike wrk's fixed time) lets instruction and system-call
counts be divided per request.

usage: requests.py PORT ROUTE COUNT CONNECTIONS [ADMIN_TOKEN]
ROUTE: banner, tag_list, friend_list, tag_add, application, approval, or
large (the tag list with a body of nearly 1 MiB; any answer counts).
"""

import http.client
import json
import sys
import threading


def request_of(route, seq, token):
    admin = {"Authorization": f"Bearer {token}"}
    if route == "banner":
        return "GET", "/", None, {}
    if route == "tag_list":
        return "POST", "/api/tag/list", b"{}", {}
    if route == "friend_list":
        return "POST", "/api/friendship/list/", b"{}", {}
    if route == "tag_add":
        return "POST", "/api/tag/add", b'{"name":"bench"}', admin
    if route == "application":
        body = {"siteName": "bench", "siteLink": "https://example.org/",
                "imgLink": "https://example.org/logo.png", "intro": "benchmark"}
        return "POST", "/api/friendship/application/", json.dumps(body).encode(), {}
    if route == "approval":
        return "POST", "/api/friendship/approval/", json.dumps({"id": 1 + seq % 50, "result": 2}).encode(), admin
    if route == "large":
        return "POST", "/api/tag/list", b'{"pad":"' + b"a" * 1_000_000 + b'"}', {}
    raise SystemExit(f"unknown route {route}")


def run(port, route, count, token, failures):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    for seq in range(count):
        method, path, body, headers = request_of(route, seq, token)
        if body is not None:
            headers = {**headers, "Content-Type": "application/json"}
        conn.request(method, path, body=body, headers=headers)
        answer = conn.getresponse()
        data = answer.read()
        if route == "large":
            continue
        if answer.status != 200 or (route != "banner" and b'"code":200' not in data):
            failures.append(data[:200])
    conn.close()


def main():
    port, route, count, conns = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    token = sys.argv[5] if len(sys.argv) > 5 else ""
    failures = []
    share = [count // conns + (1 if i < count % conns else 0) for i in range(conns)]
    threads = [threading.Thread(target=run, args=(port, route, n, token, failures)) for n in share]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise SystemExit(f"{len(failures)} of {count} failed, first: {failures[0]!r}")


if __name__ == "__main__":
    main()
