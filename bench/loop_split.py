#!/usr/bin/python3
"""How the server's connections and CPU fall on its event loops, seen from outside.

loop_split.py map PID            one line per loop: "TID EPOLL_FD"; run while the
                                 server is idle (each loop then waits in
                                 epoll_wait on its own epoll descriptor)
loop_split.py ticks PID TIDS...  one line per thread: "TID TICKS" (user + system)
loop_split.py count PID PORT FDS...
                                 one line per epoll descriptor: "FD N", N the
                                 established connections to local PORT it watches
"""
import os
import sys

EPOLL_WAITS = {"232", "281", "441"}  # epoll_wait, epoll_pwait, epoll_pwait2 (x86-64)


def loop_map(pid):
    for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
        if tid == str(pid):
            continue  # the main thread waits for the stop signal, on a loop of its own
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as f:
                fields = f.read().split()
        except OSError:
            continue
        if fields and fields[0] in EPOLL_WAITS:
            print(tid, int(fields[1], 16))


def ticks(pid, tids):
    for tid in tids:
        with open(f"/proc/{pid}/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        print(tid, int(fields[11]) + int(fields[12]))


def established_inodes(port):
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    cols = line.split()
                    if cols[3] == "01" and int(cols[1].rsplit(":", 1)[1], 16) == port:
                        inodes.add(cols[9])
        except OSError:
            pass
    return inodes


def count(pid, port, fds):
    ours = established_inodes(port)
    for fd in fds:
        n = 0
        with open(f"/proc/{pid}/fdinfo/{fd}") as f:
            for line in f:
                if not line.startswith("tfd:"):
                    continue
                target = line.split()[1]
                try:
                    link = os.readlink(f"/proc/{pid}/fd/{target}")
                except OSError:
                    continue
                if link.startswith("socket:[") and link[8:-1] in ours:
                    n += 1
        print(fd, n)


def main():
    what, pid = sys.argv[1], int(sys.argv[2])
    if what == "map":
        loop_map(pid)
    elif what == "ticks":
        ticks(pid, sys.argv[3:])
    elif what == "count":
        count(pid, int(sys.argv[3]), sys.argv[4:])
    else:
        sys.exit(f"unknown: {what}")


if __name__ == "__main__":
    main()
