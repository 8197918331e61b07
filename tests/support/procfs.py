"""What /proc tells about a process and the machine."""

import os
from pathlib import Path


def status_fields(pid):
    """The fields of /proc/PID/status, name -> text after the colon (stripped)."""
    text = Path(f"/proc/{pid}/status").read_text()
    return {name: value.strip() for name, _, value in (line.partition(":") for line in text.splitlines()) if value}


def rss_kib(pid):
    return int(status_fields(pid)["VmRSS"].split()[0])


def descriptors(pid):
    """The number of descriptors the process holds open."""
    return len(os.listdir(f"/proc/{pid}/fd"))


def figures(pid):
    """RSS (KiB), threads and open descriptors of a process."""
    fields = status_fields(pid)
    return {"rss_kib": int(fields["VmRSS"].split()[0]), "threads": int(fields["Threads"]), "fds": descriptors(pid)}


def cpu_seconds(pid):
    """User and system CPU time the process has used, in seconds."""
    fields = Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def open_files_limits(pid):
    """The soft and hard limits of open files, as /proc writes them ("unlimited" or a number)."""
    with open(f"/proc/{pid}/limits") as f:
        line = next(line for line in f if line.startswith("Max open files"))
    return line.split()[3:5]


def alive(pid):
    """Whether a process with this id exists (a zombie counts until reaped)."""
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def ephemeral_ports():
    """The kernel's range for bind(0) and outgoing connections: (low, high)."""
    try:
        low, high = map(int, Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[:2])
        return low, high
    except (OSError, ValueError):
        return 32768, 60999


def _net_rows(protocol="tcp"):
    """The fields of every line of /proc/net/tcp and /proc/net/tcp6 (IPv4 and
    IPv6), or of another protocol's files."""
    for name in (f"/proc/net/{protocol}", f"/proc/net/{protocol}6"):
        try:
            lines = Path(name).read_text().splitlines()[1:]
        except FileNotFoundError:
            continue
        for line in lines:
            yield line.split()


def _port(address):
    return int(address.rsplit(":", 1)[1], 16)


def tcp_sockets():
    """Every TCP socket of the network namespace, IPv4 and IPv6:
    (local port, remote port, inode); the inode is 0 for a socket that no
    process holds (closed, not yet accepted)."""
    return [(_port(f[1]), _port(f[2]), int(f[9])) for f in _net_rows()]


def udp_inodes():
    """The inodes of every UDP socket of the network namespace."""
    return {int(f[9]) for f in _net_rows("udp")}


def socket_inodes(pid):
    """The inodes of the sockets the process holds open (as tcp_sockets() names them)."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except FileNotFoundError:
            continue  # closed meanwhile
        if target.startswith("socket:["):
            inodes.add(int(target[8:-1]))
    return inodes


def tcp_queues():
    """The bytes queued in every TCP socket of the network namespace:
    (local port, remote port) -> (bytes not yet acknowledged by the peer,
    bytes received and not yet read)."""
    return {(_port(f[1]), _port(f[2])): tuple(int(q, 16) for q in f[4].split(":")) for f in _net_rows()}
