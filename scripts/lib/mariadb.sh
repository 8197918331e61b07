# A private MariaDB instance in a directory of its own, on a loopback port.
# Sourced. Layout of an instance directory DIR:
#   DIR/data  DIR/mysqld.sock  DIR/mysqld.pid  DIR/mysqld.log

_brindlet_mariadb_root_dir() {
  (cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
}

# The server runs as root when started by root, or as BRINDLET_MARIADB_USER
# when that is set (a cluster node: its rsync state transfer refuses root).
_brindlet_mariadb_user_args() {
  if [ "$(id -u)" -ne 0 ]; then return 0; fi
  echo "--user=${BRINDLET_MARIADB_USER:-root}"
}

# Prints a TCP port that nothing holds right now on any interface, below the
# kernel's ephemeral range (the rule of tests/support/ports.py).
brindlet_free_port() {
  PYTHONPATH="$(_brindlet_mariadb_root_dir)/tests" /usr/bin/python3 -c \
    'from support.ports import free_port; print(free_port())'
}

# brindlet_mariadb_running DIR: true when the instance's server process is alive.
brindlet_mariadb_running() {
  local dir=$1 pid
  [ -f "$dir/mysqld.pid" ] || return 1
  pid=$(cat "$dir/mysqld.pid" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

# The administrator account that mariadb-install-db made for the current
# OS user (socket authentication): root, or the user's own name.
_brindlet_mariadb_admin() {
  if [ "$(id -u)" -eq 0 ]; then echo root; else id -un; fi
}

_brindlet_mariadb_answers() {
  local dir=$1
  mariadb-admin --no-defaults --protocol=socket --socket="$dir/mysqld.sock" -u"$(_brindlet_mariadb_admin)" \
    --connect-timeout=2 ping >/dev/null 2>&1
}

# brindlet_mariadb_start DIR PORT [mariadbd options...]
# The options go last on the server's command line (it reads no option file).
brindlet_mariadb_start() {
  local dir=$1 port=$2
  if [ -z "$dir" ] || [ -z "$port" ]; then
    echo "usage: brindlet_mariadb_start DIR PORT [mariadbd options...]" >&2
    return 2
  fi
  shift 2
  mkdir -p "$dir" && chmod 0700 "$dir" || return 1
  if [ -n "${BRINDLET_MARIADB_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
    chown "$BRINDLET_MARIADB_USER" "$dir" || return 1
  fi
  dir=$(cd "$dir" && pwd)
  local user_args
  user_args=$(_brindlet_mariadb_user_args)
  if brindlet_mariadb_running "$dir"; then
    :  # already started: only wait for it below
  else
    _brindlet_mariadb_launch "$dir" "$port" "$user_args" "$@" || return 1
  fi
  local i
  for ((i = 0; i < 120; i++)); do
    if [ -f "$dir/mysqld.pid" ] && _brindlet_mariadb_answers "$dir"; then
      return 0
    fi
    sleep 0.5
  done
  echo "MariaDB in $dir did not answer within 60 s; log tail:" >&2
  tail -n 30 "$dir/mysqld.log" >&2
  return 1
}

_brindlet_mariadb_launch() {
  local dir=$1 port=$2 user_args=$3
  shift 3
  if [ ! -d "$dir/data/mysql" ]; then
    # shellcheck disable=SC2086
    mariadb-install-db --no-defaults --datadir="$dir/data" $user_args \
      --auth-root-authentication-method=socket --skip-test-db \
      </dev/null >"$dir/install.log" 2>&1 || {
      echo "mariadb-install-db failed:" >&2
      tail -n 30 "$dir/install.log" >&2
      return 1
    }
  fi
  rm -f "$dir/mysqld.sock" "$dir/mysqld.pid"
  # shellcheck disable=SC2086
  setsid mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" \
    --log-error="$dir/mysqld.log" $user_args --skip-name-resolve \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M "$@" \
    </dev/null >/dev/null 2>&1 &
}

# brindlet_mariadb_stop DIR
brindlet_mariadb_stop() {
  local dir=$1 pid i
  [ -f "$dir/mysqld.pid" ] || return 0
  pid=$(cat "$dir/mysqld.pid" 2>/dev/null)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for ((i = 0; i < 120; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null
      while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    fi
  fi
  rm -f "$dir/mysqld.pid"
}

# brindlet_mariadb_root DIR [client options...]  (SQL on standard input)
brindlet_mariadb_root() {
  local dir=$1
  shift
  mariadb --no-defaults --protocol=socket --socket="$dir/mysqld.sock" \
    -u"$(_brindlet_mariadb_admin)" --batch "$@"
}

_brindlet_sql_quote() {
  # A single-quoted SQL string literal: backslashes and quotes doubled.
  local s=${1//\\/\\\\}
  s=${s//\'/\'\'}
  printf "'%s'" "$s"
}

_brindlet_sql_ident() {
  local s=${1//\`/\`\`}
  printf '`%s`' "$s"
}

# brindlet_mariadb_provision DIR DBNAME USER PASSWORD
brindlet_mariadb_provision() {
  local dir=$1 db=$2 user=$3 password=$4
  if [ -z "$dir" ] || [ -z "$db" ] || [ -z "$user" ]; then
    echo "usage: brindlet_mariadb_provision DIR DBNAME USER PASSWORD" >&2
    return 2
  fi
  local qdb qu qp schema
  qdb=$(_brindlet_sql_ident "$db")
  qu=$(_brindlet_sql_quote "$user")
  qp=$(_brindlet_sql_quote "$password")
  schema="$(_brindlet_mariadb_root_dir)/db/schema.sql"
  [ -f "$schema" ] || { echo "missing $schema" >&2; return 1; }
  {
    echo "CREATE DATABASE IF NOT EXISTS $qdb CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
    local host
    for host in 127.0.0.1 localhost; do
      echo "CREATE USER IF NOT EXISTS $qu@'$host' IDENTIFIED BY $qp;"
      echo "ALTER USER $qu@'$host' IDENTIFIED BY $qp;"
      echo "GRANT ALL PRIVILEGES ON $qdb.* TO $qu@'$host';"
    done
    echo "FLUSH PRIVILEGES;"
    echo "USE $qdb;"
    cat "$schema"
  } | brindlet_mariadb_root "$dir"
}
