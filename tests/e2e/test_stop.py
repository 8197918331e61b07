"""The stop on SIGTERM or SIGINT: accepting ends, idle connections close, requests in flight finish."""

import os
import re
import signal
import socket
import subprocess
import threading
import time

import pytest

from operator_port import start_with_operator
from harness import BINARY, frozen, settings_text
from support import clock
from support.answers import SYSTEM_ERROR
from support.ports import accepts, free_port

ADMIN_PROBE = b'{"msg":"admin"}'
HEAD = b"POST /api/admin/ HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\nExpect: 100-continue\r\n\r\n"


def connect(server, timeout=20):
    return socket.create_connection(("127.0.0.1", server.port), timeout=timeout)


def read_to_close(sock):
    """What the server sends until it closes; a reset fails the test."""
    data = b""
    while chunk := sock.recv(65536):
        data += chunk
    return data


def refuses(port):
    """Whether connections to `port` are refused within 10 s: the server
    closes its listeners on every loop once the stop has begun."""
    def refused():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
            return False
        except (ConnectionRefusedError, ConnectionResetError):
            # A connection the kernel queued as the listener closed is reset.
            return True

    return clock.wait_for(refused, 10)


def kept_alive(server):
    """A connection that was answered once and now waits for its next request."""
    sock = connect(server)
    sock.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
    assert b"Welcome" in sock.recv(65536)
    return sock


def in_flight(server):
    """A connection whose request is being read: its head has been taken
    (the server asked for the body), half its body has come."""
    sock = connect(server)
    sock.sendall(HEAD)
    assert sock.recv(4096) == b"HTTP/1.1 100 Continue\r\n\r\n"
    sock.sendall(b"12345")
    return sock


def shutdown_lines(server):
    return [l for l in server.stderr().splitlines() if "Shutting down:" in l]


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT])
def test_stop_under_load_finishes_every_request_in_flight(start_server, mariadb, sig):
    s = start_server(settings_text(mariadb.settings()), env={"BRINDLET_THREADS": "2"})
    idle = [kept_alive(s) for _ in range(6)]
    busy = [in_flight(s) for _ in range(8)]
    s.process.send_signal(sig)
    for sock in idle:
        assert read_to_close(sock) == b"", "idle keep-alive connections are closed"
    assert refuses(s.port)
    for sock in busy:
        sock.sendall(b"67890")
        answer = read_to_close(sock)
        assert answer.startswith(b"HTTP/1.1 200 OK\r\n") and answer.endswith(ADMIN_PROBE), answer
        assert b"\r\nConnection: close\r\n" in answer
    assert s.wait_exit() == 0
    assert len(shutdown_lines(s)) == 1
    assert re.fullmatch(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Shutting down: 8 requests finished", shutdown_lines(s)[0])
    for sock in idle + busy:
        sock.close()


def test_stop_without_requests_in_flight(start_server, mariadb):
    s = start_server(settings_text(mariadb.settings()))
    assert s.request("GET", "/").status == 200
    s.process.send_signal(signal.SIGTERM)
    assert s.wait_exit() == 0
    assert shutdown_lines(s)[0].endswith("Shutting down: 0 requests finished")


def test_a_stop_asked_for_during_start_up_is_a_clean_stop(start_server, mariadb):
    # The signal comes before the server listens: it waits until serving
    # begins, then stops as any stop does.
    s = start_server(settings_text(mariadb.settings()), wait=False)
    clock.wait_for(lambda: "MySQL Connect Success" in s.stderr(), 20, interval=0.001)
    s.process.send_signal(signal.SIGTERM)
    assert s.wait_exit() == 0
    assert shutdown_lines(s)[0].endswith("Shutting down: 0 requests finished")


def test_the_operator_port_answers_stopping_until_the_drain_ends(start_server, mariadb):
    s, op = start_with_operator(start_server, mariadb.settings(), {"BRINDLET_THREADS": "2"})
    assert (op.get("/readyz").status, op.get("/readyz").json()) == (200, {"status": "ready"})
    busy = in_flight(s)
    s.process.send_signal(signal.SIGTERM)
    answers = []
    clock.wait_for(lambda: answers.append(op.get("/readyz")) or answers[-1].status != 200, 10)
    r = answers[-1]
    assert (r.status, r.json()) == (503, {"status": "stopping"})
    assert refuses(s.port)
    for _ in range(3):  # the drain goes on while the half-sent body waits
        time.sleep(0.1)
        r = op.get("/readyz")
        assert (r.status, r.json()) == (503, {"status": "stopping"})
    assert s.process.poll() is None
    busy.sendall(b"67890")
    answer = read_to_close(busy)
    assert answer.startswith(b"HTTP/1.1 200 OK\r\n") and answer.endswith(ADMIN_PROBE), answer
    assert s.wait_exit() == 0
    assert shutdown_lines(s)[0].endswith("Shutting down: 1 requests finished")
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", op.port), timeout=5).close()
    busy.close()


def test_an_operator_answer_due_after_the_drain_is_still_sent(start_server, mariadb):
    # The operator's port stays open through the drain; what closes at its end must not cut an
    # answer being made there (here one waiting on a frozen database past the end of the drain).
    s, op = start_with_operator(start_server, mariadb.settings(read_timeout="2"))
    assert op.admin("/api/admin/friendship/list/", {}).json()["header"]["code"] == 200  # a connection in the pool
    answers = []
    with frozen(mariadb):
        asking = threading.Thread(target=lambda: answers.append(op.admin("/api/admin/friendship/list/", {})))
        asking.start()
        time.sleep(0.5)  # the request waits on its statement
        s.process.send_signal(signal.SIGTERM)
        asking.join(15)
    assert [a.json() for a in answers] == [SYSTEM_ERROR]
    assert s.wait_exit(timeout=10) == 0
    assert shutdown_lines(s)[0].endswith("Shutting down: 0 requests finished")
    assert "Bad file descriptor" not in s.stderr()


def second_signal(server, busy):
    # A second signal sent before the first is taken would merge with it.
    assert refuses(server.port)
    server.process.send_signal(signal.SIGTERM)


def body_timed_out(server, busy):
    answer = read_to_close(busy)
    assert answer.startswith(b"HTTP/1.1 408 "), answer


# How a stop with one request in flight (its body half sent) ends: what the
# settings add, what the test does after the first SIGTERM, the exit status
# and its time, and the end of the shutdown line.
STOP_ENDS = [
    pytest.param("", second_signal, 5, 1, "Shutting down: 0 requests finished, 1 cut off by a second signal",
                 id="second_signal_ends_at_once"),
    # The body held past the stop's limit comes slower than any least rate.
    pytest.param("[server]\nmin_body_rate=0\n", None, 30, 1,
                 "Shutting down: 0 requests finished, 1 cut off by the 10 s limit",
                 id="requests_unfinished_after_10_seconds_end_the_process_with_1"),
    # The stop does not wait for the cap.
    pytest.param("[server]\nbody_timeout=1\n", body_timed_out, 10, 0, "Shutting down: 1 requests finished",
                 id="a_body_that_stops_coming_during_the_stop_ends_at_its_time_limit"),
]


@pytest.mark.parametrize("extra, then, within, status, line", STOP_ENDS)
def test_a_stop_with_a_request_in_flight_ends(start_server, mariadb, extra, then, within, status, line):
    s = start_server(settings_text(mariadb.settings()) + extra)
    busy = in_flight(s)
    s.process.send_signal(signal.SIGTERM)
    if then:
        then(s, busy)
    assert s.wait_exit(timeout=within) == status
    assert shutdown_lines(s)[0].endswith(line)
    busy.close()


def test_background_job_of_a_shell_ignores_sigint_and_stops_on_sigterm(scratch, mariadb):
    """A shell without job control starts `cmd &` with SIGINT ignored."""
    config = scratch / "secret.ini"
    config.write_text(settings_text(mariadb.settings()))
    config.chmod(0o600)
    number = free_port()
    env = {"PATH": os.environ["PATH"], "BRINDLET_CONFIG": str(config), "PORT": str(number),
           "BRINDLET_MODE": "release"}
    pid_file, err_file = scratch / "pid", scratch / "stderr"
    script = '"$0" >/dev/null 2>"$1" & echo $! >"$2"; wait $!'
    shell = subprocess.Popen(["bash", "-c", script, str(BINARY), str(err_file), str(pid_file)], env=env,
                             stdin=subprocess.DEVNULL)
    try:
        clock.wait_for(lambda: accepts(number), 20, interval=0.05)
        pid = int(pid_file.read_text())
        os.kill(pid, signal.SIGINT)
        time.sleep(0.3)
        socket.create_connection(("127.0.0.1", number), timeout=5).close()  # still serving
        os.kill(pid, signal.SIGTERM)
        assert shell.wait(timeout=20) == 0
        assert "Shutting down: 0 requests finished" in err_file.read_text()
    finally:
        if shell.poll() is None:
            if pid_file.exists():
                os.kill(int(pid_file.read_text()), signal.SIGKILL)
            shell.kill()
            shell.wait()
