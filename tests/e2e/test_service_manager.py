"""The server's word to systemd (Type=notify): READY=1 once it listens, STOPPING=1 when its drain begins,
each with a STATUS= line that `systemctl status` shows."""

import os
import signal
import socket
import tempfile

import pytest

from harness import settings_text
from support.ports import free_port


def notifications(sock, count, timeout=20):
    sock.settimeout(timeout)
    return [sock.recv(4096).decode() for _ in range(count)]


@pytest.mark.parametrize("operator", [False, True], ids=["public-only", "with-operator-port"])
def test_ready_after_listening_and_stopping_at_the_drain(start_server, mariadb, operator):
    admin = f"127.0.0.1:{free_port()}" if operator else None
    text = settings_text(mariadb.settings()) + (f"[server]\nadmin_listen={admin}\n" if operator else "")
    folder = tempfile.mkdtemp(prefix="brindlet-notify.")
    path = os.path.join(folder, "notify")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    try:
        sock.bind(path)
        server = start_server(text, env={"NOTIFY_SOCKET": path}, wait=False)
        [ready] = notifications(sock, 1)
        console = f"the operator's console on {admin}" if operator else "no operator's console"
        assert ready.splitlines() == ["READY=1", f"STATUS=serving the blog on :{server.port}, {console}"]
        # Ready means listening: a connection is taken at once.
        socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
        server.process.send_signal(signal.SIGTERM)
        [stopping] = notifications(sock, 1)
        assert stopping.splitlines() == ["STOPPING=1", "STATUS=stopping: finishing the requests in flight"]
        assert server.wait_exit() == 0
    finally:
        sock.close()
        if os.path.exists(path):
            os.unlink(path)
        os.rmdir(folder)

