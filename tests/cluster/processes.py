"""The processes of the cluster run: three Galera nodes, the servers and
HAProxy, each started here and stopped by its own pid."""

import hashlib
import http.client
import os
import re
import signal
import socket
import subprocess
from pathlib import Path

import pymysql

from support import clock
from support.mariadb import connect, mariadb_sh
from support.procfs import alive

GALERA = "/usr/lib/galera/libgalera_smm.so"


def wait_gone(pid, seconds):
    def gone():
        try:
            os.waitpid(pid, os.WNOHANG)  # reaps it when it is our child
        except ChildProcessError:
            pass
        return not alive(pid)

    return clock.wait_for(gone, seconds, interval=0.05)


def stop_process(process):
    """SIGTERM, then SIGKILL after 10 s, for a child still running."""
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)


class Node:
    """One Galera node: a private MariaDB under `dir` with its own client,
    group communication, IST and SST ports, every wsrep option on the command
    line (the project's MariaDB script reads no option file)."""

    def __init__(self, index, dir, port, gcomm, ist, sst, cluster_gcomm, max_connections, cpus):
        self.index, self.dir, self.port = index, Path(dir), port
        self.gcomm, self.ist, self.sst = gcomm, ist, sst
        self.cluster_gcomm, self.max_connections, self.cpus = cluster_gcomm, max_connections, cpus
        self.name = f"node{index}"

    def options(self, bootstrap):
        provider = ";".join([
            f"gmcast.listen_addr=tcp://127.0.0.1:{self.gcomm}",
            f"ist.recv_addr=127.0.0.1:{self.ist}",
            "gcache.size=256M",
            # Loopback peers: a killed node is suspected after 1.5 s and
            # evicted after 3 s; commits wait for its eviction.
            "evs.keepalive_period=PT0.5S", "evs.inactive_check_period=PT0.5S",
            "evs.suspect_timeout=PT1.5S", "evs.inactive_timeout=PT3S", "evs.install_timeout=PT3S",
        ])
        options = [
            "--wsrep-on=ON", f"--wsrep-provider={GALERA}", "--wsrep-cluster-name=brindlet-cluster",
            f"--wsrep-cluster-address=gcomm://{self.cluster_gcomm}",
            f"--wsrep-node-name={self.name}", f"--wsrep-node-address=127.0.0.1:{self.gcomm}",
            f"--wsrep-node-incoming-address=127.0.0.1:{self.port}",
            "--wsrep-sst-method=rsync", f"--wsrep-sst-receive-address=127.0.0.1:{self.sst}",
            f"--wsrep-provider-options={provider}", "--wsrep-slave-threads=4",
            # Reads and updates wait until the node has applied what the
            # cluster committed before them: a write through another node
            # then neither reads nor certifies against an older row.
            "--wsrep-sync-wait=3",
            "--binlog-format=ROW", "--default-storage-engine=InnoDB", "--innodb-autoinc-lock-mode=2",
            f"--max-connections={self.max_connections}",
        ]
        if bootstrap:
            options.append("--wsrep-new-cluster")
        return options

    def recovered_position(self):
        """The last transaction the data folder holds ("uuid:seqno"), read by
        the server's recovery mode; None when it cannot tell. After a crash
        the node's state file does not say, and a node that does not know its
        position asks for a full state transfer instead of the missing
        transactions alone."""
        log = self.dir / "recover.log"
        log.unlink(missing_ok=True)
        user = ["--user=mysql"] if os.getuid() == 0 else []
        subprocess.run(["mariadbd", "--no-defaults", *user, f"--datadir={self.dir / 'data'}",
                        "--innodb-buffer-pool-size=64M", "--innodb-log-file-size=16M", "--wsrep-on=ON",
                        f"--wsrep-provider={GALERA}", "--wsrep-cluster-address=gcomm://", "--binlog-format=ROW",
                        "--wsrep-recover", f"--log-error={log}", "--skip-networking",
                        f"--socket={self.dir / 'recover.sock'}", f"--pid-file={self.dir / 'recover.pid'}"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        try:
            found = re.findall(r"WSREP: Recovered position: (\S+:-?\d+)", log.read_text(errors="replace"))
        except FileNotFoundError:
            return None
        return found[-1] if found and not found[-1].endswith(":-1") else None

    def start(self, bootstrap=False, position=None):
        """Starts the node and waits until it answers. Without `bootstrap` it
        joins the running cluster (state transfer from a donor: only the
        missing transactions when `position` says where its data stands),
        never forming a new one."""
        options = self.options(bootstrap)
        if position:
            options.append(f"--wsrep-start-position={position}")
        prefix = ["taskset", "-c", self.cpus] if self.cpus else []
        # The rsync state transfer will not write as root: nodes run as mysql.
        env = dict(os.environ, BRINDLET_MARIADB_USER="mysql") if os.getuid() == 0 else None
        mariadb_sh("brindlet_mariadb_start", self.dir, self.port, *options, timeout=300, env=env, prefix=prefix)

    def pid(self):
        try:
            return int((self.dir / "mysqld.pid").read_text())
        except (FileNotFoundError, ValueError):
            return None

    def kill(self):
        pid = self.pid()
        os.kill(pid, signal.SIGKILL)
        wait_gone(pid, 30)
        (self.dir / "mysqld.pid").unlink(missing_ok=True)

    def stop(self):
        mariadb_sh("brindlet_mariadb_stop", self.dir, timeout=180)

    def connect(self, user, password, database, timeout=3):
        return connect(self.port, user, password, database, connect_timeout=timeout, read_timeout=30)

    def state(self, user, password, database):
        """(wsrep_local_state_comment, wsrep_cluster_size, wsrep_cluster_status), or None."""
        try:
            conn = self.connect(user, password, database, timeout=1)
        except pymysql.MySQLError:
            return None
        try:
            with conn.cursor() as cur:
                cur.execute("SHOW STATUS WHERE Variable_name IN "
                            "('wsrep_local_state_comment','wsrep_cluster_size','wsrep_cluster_status')")
                values = dict(cur.fetchall())
            return (values.get("wsrep_local_state_comment"), int(values.get("wsrep_cluster_size", 0)),
                    values.get("wsrep_cluster_status"))
        except pymysql.MySQLError:
            return None
        finally:
            conn.close()


class Server:
    """One server process: the release binary with its own settings file and port."""

    def __init__(self, index, dir, binary, port, admin_port, hosts, db, token, max_open, cpus):
        self.index, self.dir, self.binary = index, Path(dir), binary
        self.port, self.admin_port, self.cpus = port, admin_port, cpus
        self.name = f"server{index}"
        self.process = None
        self.dir.mkdir(parents=True, exist_ok=True)
        self.config = self.dir / "secret.ini"
        # No [guard] section: every request reaches the servers from HAProxy's address.
        text = "\n".join([
            "[mysql]", f"dbname={db['database']}", f"user={db['user']}", f"password={db['password']}",
            f"hosts={hosts}", f"max_open={max_open}", "[server]", f"admin_listen=127.0.0.1:{admin_port}",
            "[admin]", "token_sha256=" + hashlib.sha256(token.encode()).hexdigest(), ""])
        fd = os.open(self.config, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(text)

    def start(self):
        env = {"PATH": os.environ["PATH"], "BRINDLET_CONFIG": str(self.config), "PORT": str(self.port),
               "BRINDLET_MODE": "release", "TZ": os.environ.get("TZ", "UTC")}
        command = [str(self.binary)]
        if self.cpus:
            command = ["taskset", "-c", self.cpus, *command]
        # Standard output: the access log and the database layer's reports.
        with open(self.dir / "stdout.log", "ab") as out, open(self.dir / "stderr.log", "ab") as err:
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        def answers():
            try:
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=2)
                conn.request("GET", "/")
                if conn.getresponse().status == 200:
                    conn.close()
                    return True
            except OSError:
                pass
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.name} exited with {self.process.returncode}")
            return False

        if clock.wait_for(answers, 30, interval=0.1):
            return
        raise RuntimeError(f"{self.name} did not answer within 30 s")

    def serves_healthz(self):
        try:
            conn = http.client.HTTPConnection("127.0.0.1", self.admin_port, timeout=2)
            conn.request("GET", "/healthz")
            return conn.getresponse().status == 200
        except (OSError, http.client.HTTPException):
            return False

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=30)

    def stop(self):
        stop_process(self.process)


class HAProxy:
    """HAProxy on a loopback port in front of the servers, checking each one's
    health route; `health` is "healthz" (GET /healthz on the operator's port)
    or "standin" (the tag list on the public port, a database read)."""

    def __init__(self, dir, port, servers, health, cpus):
        self.dir, self.port, self.servers, self.cpus = Path(dir), port, servers, cpus
        self.socket = self.dir / "haproxy.sock"
        self.config = self.dir / "haproxy.cfg"
        self.process = None
        if health == "healthz":
            check = ["  option httpchk GET /healthz", "  http-check expect status 200"]
            port_of = lambda s: f" port {s.admin_port}"
        else:
            check = ['  option httpchk',
                     '  http-check send meth POST uri /api/tag/list ver HTTP/1.1 hdr Host cluster '
                     'hdr Content-Type application/json body "{}"',
                     '  http-check expect rstring "\\"header\\":\\{\\"code\\":200"']
            port_of = lambda s: ""
        lines = [
            "global", "  maxconn 4096", f"  stats socket {self.socket} mode 600 level admin",
            "defaults", "  mode http", "  timeout connect 2s", "  timeout client 60s", "  timeout server 60s",
            # A connection refused by a dead server is tried on another one:
            # nothing of the request reached the dead one. Nothing else is
            # sent twice (a POST may have run).
            "  retries 3", "  option redispatch 1", "  retry-on conn-failure",
            # Idle connections to the servers serve any client, so requests
            # spread over the servers do not each open a new one.
            "  http-reuse always",
            f"frontend public", f"  bind 127.0.0.1:{port}", "  default_backend servers",
            "backend servers", "  balance roundrobin", *check,
            # Checked every second, a server out after 5 failed checks in a
            # row, a check allowed 5 s: while the cluster evicts a dead node
            # (3 s here) commits and causal reads wait on every node, and
            # that stall is no reason to take every server out. A dead
            # server costs nothing meanwhile: its refused connections are
            # redispatched.
            "  timeout check 5s", "  default-server inter 1s fall 5 rise 2",
            *[f"  server {s.name} 127.0.0.1:{s.port} check{port_of(s)}" for s in servers], ""]
        self.config.write_text("\n".join(lines))

    def start(self):
        command = ["haproxy", "-f", str(self.config), "-db"]
        if self.cpus:
            command = ["taskset", "-c", self.cpus, *command]
        with open(self.dir / "haproxy.log", "ab") as log:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        def all_up():
            if self.process.poll() is not None:
                raise RuntimeError("haproxy exited; see " + str(self.dir / "haproxy.log"))
            return all(state == "UP" for state in self.states().values()) and self.states()

        if clock.wait_for(all_up, 20, interval=0.2):
            return
        raise RuntimeError(f"haproxy: servers not all up: {self.states()}")

    def command(self, text):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(5)
            s.connect(str(self.socket))
            s.sendall(text.encode() + b"\n")
            chunks = []
            while chunk := s.recv(65536):
                chunks.append(chunk)
        return b"".join(chunks).decode()

    def states(self):
        """Server name -> UP, DOWN, MAINT, …, from the statistics socket."""
        try:
            text = self.command("show stat")
        except OSError:
            return {}
        lines = text.splitlines()
        if not lines or not lines[0].startswith("# "):
            return {}
        header = lines[0][2:].split(",")
        result = {}
        for line in lines[1:]:
            row = dict(zip(header, line.split(",")))
            if row.get("pxname") == "servers" and row.get("svname") not in ("FRONTEND", "BACKEND", None):
                result[row["svname"]] = row.get("status", "").split(" ")[0]
        return result

    def set_enabled(self, names):
        for s in self.servers:
            state = "ready" if s.name in names else "maint"
            self.command(f"set server servers/{s.name} state {state}")
        def as_asked():
            states = self.states()
            return all((states.get(s.name) == "UP") == (s.name in names) for s in self.servers)

        if clock.wait_for(as_asked, 20, interval=0.2):
            return
        raise RuntimeError(f"haproxy: servers not as asked: {self.states()}")

    def stop(self):
        stop_process(self.process)
