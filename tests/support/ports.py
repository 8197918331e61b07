"""Loopback ports for the servers, databases and proxies that the scripts start."""

import secrets
import socket

from support import procfs

LOWEST = 10000


def _bindable(port):
    """Whether `port` is free on every interface, IPv6 and IPv4: the server
    listens on all of them, and a port taken on one address alone (another
    loopback address, ::1) would still fail its bind."""
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
            s.bind(("::", port))
        return True
    except OSError:
        pass
    try:
        with socket.socket() as s:
            s.bind(("0.0.0.0", port))
        return True
    except OSError:
        return False


_handed_out = set()


def free_ports(count):
    """`count` distinct ports free on every interface now, drawn at random
    below the kernel's ephemeral range, none handed out before by this
    process. Not bind(0): a port the kernel hands out for that comes from the
    ephemeral range, and an outgoing connection (the server's own, to its
    database) may take it before the listener binds it."""
    high = procfs.ephemeral_ports()[0]
    if high - LOWEST < 100 * count:
        raise RuntimeError(f"too few ports below the ephemeral range ({LOWEST}..{high}) for {count}")
    rng = secrets.SystemRandom()
    ports = []
    for _ in range(1000 * count):
        port = rng.randrange(LOWEST, high)
        if port in _handed_out or not _bindable(port):
            continue
        _handed_out.add(port)
        ports.append(port)
        if len(ports) == count:
            return ports
    raise RuntimeError(f"no {count} free ports in {LOWEST}..{high}")


def free_port():
    return free_ports(1)[0]


def accepts(port, host="127.0.0.1"):
    """Whether a connection to `port` is taken now."""
    try:
        socket.create_connection((host, port), timeout=0.2).close()
        return True
    except OSError:
        return False
