"""Applications whose links lead to refused addresses, with the link checker
on and private addresses refused (links_allow_private=0): loopback and
private addresses written in every form, names that resolve to loopback, and
redirects to loopback from a test host let through by links_private_exempt.
Listeners on the loopback addresses the links name count the connections
they get: the goal is none, and every check recorded as refused."""

import json
import os
import socket
import sys
import threading

from support.http_peer import HttpPeer
from side_server import SideServer, database, wanted
from support import clock
from support.json_client import KeptConnection
from support.ports import free_port

ENV = os.environ
EXEMPT_HOST = "127.0.0.250"
PAGE = b"<html><body>a friend</body></html>"
CHECK_BOUND = 60.0  # seconds for every link to be checked


class Trap(threading.Thread):
    """A listener that only counts the connections it accepts."""

    def __init__(self, host, port):
        super().__init__(daemon=True)
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.sock = socket.socket(family, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((host, port))
        self.sock.listen(64)
        self.sock.settimeout(0.2)
        self.host, self.connections, self.stopped = host, 0, threading.Event()

    def run(self):
        while not self.stopped.is_set():
            try:
                conn, _ = self.sock.accept()
                self.connections += 1
                conn.close()
            except TimeoutError:
                pass

    def close(self):
        self.stopped.set()
        self.join()
        self.sock.close()


def cases(trap_port, peer):
    """(site link, image link, outcome due, image outcome due)."""
    refused = "refused_address"
    at = f":{trap_port}"
    peer.set("/page", body=PAGE)
    for path, target in [("/to-loopback", f"http://127.0.0.1{at}/"), ("/to-localhost", f"http://localhost{at}/"),
                         ("/to-v6", f"http://[::1]{at}/"), ("/to-mapped", f"http://[::ffff:7f00:1]{at}/"),
                         ("/to-private", "http://10.0.0.1/"), ("/to-metadata", "http://169.254.169.254/")]:
        peer.redirect(path, target)
    links = [f"http://127.0.0.1{at}/", f"http://127.0.0.5{at}/", f"http://10.0.0.1{at}/",
             "http://169.254.169.254/latest/meta-data/", f"http://[::1]{at}/", f"http://[::ffff:127.0.0.1]{at}/",
             f"http://localhost{at}/", f"http://2130706433{at}/", f"http://0x7f.0.0.1{at}/", f"http://127.1{at}/",
             f"127.0.0.1{at}/no-scheme"]
    rows = [(link, "", refused, None) for link in links]
    # The resolver finds no address for the name with its final dot (it is
    # not the hosts file's entry), so nothing is fetched.
    rows.append((f"http://LocalHost.{at}/", "", "dns", None))
    rows.append((peer.url("/page"), f"http://127.0.0.1{at}/logo.png", "ok", refused))
    rows += [(peer.url(path), "", refused, None)
             for path in ("/to-loopback", "/to-localhost", "/to-v6", "/to-mapped", "/to-private", "/to-metadata")]
    return rows


def checks(db, site_link):
    with db.cursor() as cur:
        cur.execute("SELECT c.outcome, c.image FROM friendship f JOIN link_checks c ON c.link_id = f.id "
                    "WHERE f.siteLink = %s AND c.checked_at IS NOT NULL", (site_link,))
        return cur.fetchone()


def main():
    if not wanted("refused links"):
        return 0
    print("attack: links to refused addresses", file=sys.stderr, flush=True)
    peer = HttpPeer(EXEMPT_HOST)
    trap_port = free_port()
    traps = [Trap(host, trap_port) for host in ("127.0.0.1", "127.0.0.5", "::1")]
    for t in traps:
        t.start()
    server = SideServer("links", f"[links]\nlinks_allow_private=0\nlinks_private_exempt={EXEMPT_HOST}/32\n")
    rows = []
    try:
        db = database()
        client = KeptConnection(server.port, 10)
        for site, image, outcome, image_outcome in cases(trap_port, peer):
            status, body = client.send("POST", "/api/friendship/application/",
                                       {"siteName": "attack", "siteLink": site, "imgLink": image, "intro": "x"})
            rows.append({"site": site, "image": image, "due": (outcome, image_outcome),
                         "applied": status == 200 and json.loads(body).get("header", {}).get("code") == 200})
        client.close()
        def all_found():
            for r in rows:
                if r["applied"] and "found" not in r and (found := checks(db, r["site"])):
                    r["found"] = tuple(found)
            return not any(r["applied"] and "found" not in r for r in rows)

        clock.wait_for(all_found, CHECK_BOUND, interval=0.2)
    finally:
        server.stop()
        for t in traps:
            t.close()
        peer.close()
    hits = sum(peer.hit_count(p) for p in ("/to-loopback", "/to-localhost", "/to-v6", "/to-mapped", "/to-private",
                                            "/to-metadata"))
    print("| site link | image link | applied | recorded (site, image) | due |")
    print("|" + "---|" * 5)
    for r in rows:
        print(f"| `{r['site']}` | `{r['image']}` | {r['applied']} | {r.get('found', 'not checked')} | {r['due']} |")
    connections = {t.host: t.connections for t in traps}
    print(f"connections to the loopback listeners: {connections}; requests to the exempt host's redirects: {hits}")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump({"rows": rows, "connections": connections, "redirects_followed": hits}, out, indent=1,
                      default=list)
    met = not any(connections.values()) and all(r.get("found", (None,)) == r["due"] or not r["applied"] for r in rows)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
