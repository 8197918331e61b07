"""The transport on few loops: waiting requests hold up nobody; a client gone during the answer is recovered."""

import os
import re
import resource
import socket
import struct
import subprocess
import time

import pytest

from harness import BINARY, settings_text
from support import clock
from support.ports import accepts, free_port
from support.procfs import open_files_limits


def connect(server, timeout=20):
    return socket.create_connection(("127.0.0.1", server.port), timeout=timeout)


class Answers:
    """Reads the answers of one connection in turn, each with a Content-Length body."""

    def __init__(self, sock):
        self.sock, self.data = sock, b""

    def next(self):
        while b"\r\n\r\n" not in self.data:
            self.data += self.sock.recv(65536)
        head, _, rest = self.data.partition(b"\r\n\r\n")
        length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        while len(rest) < length:
            rest += self.sock.recv(65536)
        self.data = rest[length:]
        return head, rest[:length]


def read_answer(sock):
    return Answers(sock).next()


def test_more_requests_than_loops_all_progress(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings()), env={"BRINDLET_THREADS": "1"})
    slow_body = connect(s)
    slow_body.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n{")
    slow_head = connect(s)
    slow_head.sendall(b"POST /api/admin/ HTTP/1.1\r\nHost: x\r\nCont")
    slow_reader = connect(s)
    slow_reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    slow_reader.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n" * 2000)  # answers it does not read yet
    for _ in range(5):
        assert s.request("GET", "/").status == 200
        assert s.post("/api/tag/list", "{}").json()["header"]["code"] == 200
    slow_head.sendall(b"ent-Length: 0\r\n\r\n")
    assert read_answer(slow_head)[1] == b'{"msg":"admin"}'
    slow_body.sendall(b"}  ")
    assert read_answer(slow_body)[1] == b'{"msg":"admin"}'
    answers = Answers(slow_reader)
    for _ in range(10):  # the first ones; the rest is dropped with the connection
        assert b"Welcome" in answers.next()[1]
    for sock in (slow_body, slow_head, slow_reader):
        sock.close()


def test_client_gone_while_the_answer_is_written_gives_the_broken_connection_record(server, many_large_links):
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", server.port))
    sock.settimeout(20)
    marker = f"gone-{time.monotonic_ns()}"
    sock.sendall(f"POST /api/friendship/list/?{marker} HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{{}}".encode())
    assert sock.recv(1024).startswith(b"HTTP/1.1 200 OK")  # the answer is being written
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()  # a reset while most of the body is still to come

    err = server.wait_for("stderr", f"/api/friendship/list/?{marker} HTTP/1.1", timeout=20)
    record = err[err.rindex("\x1b[31m"):]
    assert re.match(r"\x1b\[31m\d{4}/\d\d/\d\d \d\d:\d\d:\d\d write: (Connection reset by peer|Broken pipe)\n"
                    + re.escape(f"POST /api/friendship/list/?{marker} HTTP/1.1\n"), record), record  # text mode: CR LF read as LF
    out = server.wait_for("stdout", marker)
    line = out[out.index(f'"/api/friendship/list/?{marker}"'):]
    assert re.match(r'"\S+"\nError #01: write: (Connection reset by peer|Broken pipe)\n', line), line
    assert server.request("GET", "/").status == 200


@pytest.mark.parametrize("value", ["0", "-1", "abc", "2x", "1025"])
def test_a_thread_count_that_is_none_ends_the_process(start_server, value):
    s = start_server("", env={"BRINDLET_THREADS": value}, wait=False)
    assert s.wait_exit() == 2
    assert f'BRINDLET_THREADS: "{value}" is not a number of threads from 1 to 1024' in s.stderr()


def test_the_descriptor_limit_is_raised_to_the_hard_one(scratch, mariadb):
    config = scratch / "secret.ini"
    config.write_text(settings_text(mariadb.settings()))
    config.chmod(0o600)
    port = free_port()
    env = {"PATH": os.environ["PATH"], "BRINDLET_CONFIG": str(config), "PORT": str(port), "BRINDLET_MODE": "release"}
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    soft = min(256, hard)
    process = subprocess.Popen([str(BINARY)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL,
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard)))
    try:
        clock.wait_for(lambda: accepts(port), 20, interval=0.05)
        want = "unlimited" if hard == resource.RLIM_INFINITY else str(hard)
        assert open_files_limits(process.pid) == [want, want]
    finally:
        process.kill()
        process.wait()
