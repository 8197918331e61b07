"""The server's word to systemd (Type=notify): READY=1 once it listens, STOPPING=1 when its drain begins."""

import os
import signal
import socket
import tempfile

from harness import settings_text


def notifications(sock, count, timeout=20):
    sock.settimeout(timeout)
    return [sock.recv(4096).decode() for _ in range(count)]


def test_ready_after_listening_and_stopping_at_the_drain(start_server, mariadb):
    folder = tempfile.mkdtemp(prefix="brindlet-notify.")
    path = os.path.join(folder, "notify")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    try:
        sock.bind(path)
        server = start_server(settings_text(mariadb.settings()), env={"NOTIFY_SOCKET": path}, wait=False)
        [ready] = notifications(sock, 1)
        assert ready == "READY=1"
        # Ready means listening: a connection is taken at once.
        socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
        server.process.send_signal(signal.SIGTERM)
        [stopping] = notifications(sock, 1)
        assert stopping == "STOPPING=1"
        assert server.wait_exit() == 0
    finally:
        sock.close()
        if os.path.exists(path):
            os.unlink(path)
        os.rmdir(folder)

