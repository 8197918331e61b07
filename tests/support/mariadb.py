"""The private MariaDB instances of scripts/lib/mariadb.sh, and connections to them."""

import subprocess

from support import ROOT

MARIADB_SH = ROOT / "scripts" / "lib" / "mariadb.sh"


def mariadb_sh(function, *args, check=True, timeout=300, env=None, prefix=()):
    """Runs one function of scripts/lib/mariadb.sh with `args`, each passed
    as an argument of its own (never through the shell's parsing); `prefix`
    is a command that runs it (taskset). True when it succeeded; with
    `check`, a failure raises."""
    script = 'source "$1" && shift && "$@"'
    command = [*prefix, "bash", "-c", script, "mariadb.sh", str(MARIADB_SH), function, *map(str, args)]
    done = subprocess.run(command, check=check, stdin=subprocess.DEVNULL, timeout=timeout, env=env)
    return done.returncode == 0


def connect(port, user, password, database, **kwargs):
    """A pymysql connection over loopback TCP, utf8mb4, autocommit."""
    import pymysql
    return pymysql.connect(host="127.0.0.1", port=port, user=user, password=password, database=database,
                           charset="utf8mb4", autocommit=True, **kwargs)


def root_query(directory, statements):
    """Runs `statements` as the administrator of the instance in `directory`
    (over its socket, as scripts/lib/mariadb.sh does); the rows of the last
    answer, each a list of texts (tabs and newlines in values escaped)."""
    script = 'source "$1" && shift && brindlet_mariadb_root "$@"'
    done = subprocess.run(["bash", "-c", script, "mariadb.sh", str(MARIADB_SH), str(directory), "-N", "-e", statements],
                          check=True, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
    return [line.split("\t") for line in done.stdout.splitlines()]
