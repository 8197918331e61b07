"""A server of an attack's own, on the attack run's database: started with
the run's [mysql] section and the sections the attack adds, stopped with
SIGTERM (then SIGKILL) by its pid."""

import os
import socket
import subprocess

import pymysql

from support import clock
from support.ports import free_port

ENV = os.environ
ONLY = ENV.get("ATTACK_ONLY", "").split()


def wanted(name):
    """Whether ATTACK_ONLY leaves the attack of this name in."""
    return not ONLY or any(word in name for word in ONLY)


def database():
    """A connection to the attack run's database, as its [mysql] section names it."""
    settings = {}
    with open(ENV["ATTACK_MYSQL_INI"]) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            settings[key] = value
    return pymysql.connect(host=settings["ip"], port=int(settings["port"]), user=settings["user"],
                           password=settings["password"], database=settings["dbname"], autocommit=True)


def serving(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class SideServer:
    def __init__(self, name, sections, stdout=subprocess.DEVNULL):
        self.port, self.admin_port = free_port(), free_port()
        with open(ENV["ATTACK_MYSQL_INI"]) as f:
            text = f.read() + f"[server]\nadmin_listen=127.0.0.1:{self.admin_port}\n" + sections
        path = os.path.join(ENV["ATTACK_WORK"], f"{name}.ini")
        with os.fdopen(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(text)
        self.stderr_path = os.path.join(ENV["ATTACK_WORK"], f"{name}.err")
        env = dict(ENV, BRINDLET_CONFIG=path, PORT=str(self.port), BRINDLET_MODE="release")
        with open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen([ENV["ATTACK_BINARY"]], env=env, stdin=subprocess.DEVNULL,
                                            stdout=stdout, stderr=err)
        def up():
            return serving(self.port) and serving(self.admin_port)

        clock.wait_for(lambda: up() or self.process.poll() is not None, 10, interval=0.05)
        if not up():
            self.stop()
            raise RuntimeError(f"the {name} server does not serve; its standard error:\n" + self.stderr())

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def get(port, path):
    """(status, body) of a GET on a fresh connection."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: attack\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return int(head.split()[1]), body.decode("utf-8", "replace")
