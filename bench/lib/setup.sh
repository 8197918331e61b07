# Packages, the release build, the private MariaDB, the server and nginx.
# Sourced by bench/run, which sets: root, work, build, server_cpus, db_cpus.

bench_install() {
  local extra=(wrk nginx-light gnuplot-nox curl procps util-linux iproute2 linux-perf)
  local missing
  missing=$(brindlet_missing_packages "${BRINDLET_PACKAGES[@]}" "${extra[@]}")
  [ -z "$missing" ] && return 0
  # Installing nginx must not start the system's own nginx on port 80.
  local guard=
  if [ "$(id -u)" -eq 0 ] && [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    guard=1
  fi
  local rc=0
  brindlet_install_packages "${extra[@]}" || rc=$?
  [ -n "$guard" ] && rm -f /usr/sbin/policy-rc.d
  return $rc
}

bench_build() {
  local jobs
  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  jobs=${BRINDLET_JOBS:-$jobs}
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
  cmake --build "$build" -j "$jobs" --target brindlet dblimit >&2
}

# Waits until GET http://127.0.0.1:PORT/ answers (30 s at most).
wait_http() {
  local port=$1 i
  for ((i = 0; i < 150; i++)); do
    curl -fs -o /dev/null "http://127.0.0.1:$port/" && return 0
    sleep 0.2
  done
  echo "nothing answers on 127.0.0.1:$port" >&2
  return 1
}

# Starts the private MariaDB on db_cpus, creates the database and user, and
# writes the server's settings. Sets db_port, db_password, admin_token.
start_database() {
  db_dir=$work/mariadb
  db_port=$(brindlet_free_port)
  (taskset -pc "$db_cpus" $BASHPID >/dev/null && brindlet_mariadb_start "$db_dir" "$db_port") || return 1
  # 256 load connections, the server's pool and dblimit's own connections.
  echo "SET GLOBAL max_connections = 2000;" | brindlet_mariadb_root "$db_dir"
  db_password=$(brindlet_random_hex 16)
  brindlet_mariadb_provision "$db_dir" brindlet brindlet "$db_password" || return 1
  admin_token=$(brindlet_random_hex 32)
  max_open=100
  (
    umask 077
    cat >"$work/secret.ini" <<INI
[mysql]
dbname=brindlet
user=brindlet
password=$db_password
ip=127.0.0.1
port=$db_port
max_idle=64
max_open=$max_open
[admin]
token_sha256=$(printf '%s' "$admin_token" | sha256sum | cut -d' ' -f1)
INI
    # The same with the blog's public pages.
    { cat "$work/secret.ini"; printf '[public]\n[feeds]\nfetch_minutes=1440\n'; } >"$work/secret-public.ini"
    # And with the avatars it keeps (nothing to fetch: the bench's links point nowhere).
    { cat "$work/secret-public.ini"; printf '[avatars]\n'; } >"$work/secret-avatars.ini"
  )
}

stop_database() {
  [ -n "${db_dir:-}" ] && brindlet_mariadb_stop "$db_dir"
}

db_sql() { brindlet_mariadb_root "$db_dir" "$@" brindlet; }

# Empties the tables (and those that refer to links) and fills them: TAGS tags, LINKS links with status 2.
seed() {
  local tags=$1 links=$2
  db_sql <<SQL
SET FOREIGN_KEY_CHECKS = 0;
TRUNCATE TABLE applicant_contacts;
TRUNCATE TABLE link_checks;
TRUNCATE TABLE avatars;
TRUNCATE TABLE avatar_fetches;
TRUNCATE TABLE link_places;
TRUNCATE TABLE link_groups;
TRUNCATE TABLE feed_posts;
TRUNCATE TABLE feeds;
TRUNCATE TABLE tags;
TRUNCATE TABLE friendship;
SET FOREIGN_KEY_CHECKS = 1;
INSERT INTO tags (name, create_time)
  SELECT CONCAT('tag', seq), NOW(6) - INTERVAL seq SECOND FROM seq_1_to_$tags;
INSERT INTO friendship (siteName, siteLink, imgLink, intro, status)
  SELECT CONCAT('site ', seq), CONCAT('https://site', seq, '.example/'),
         CONCAT('https://site', seq, '.example/logo.png'), 'A friendly site about things.', 2
  FROM seq_1_to_$links;
SQL
}

# The stored links placed in 5 groups, a tenth of them left ungrouped, each
# group's links in the order of their ids.
group_links() {
  db_sql <<SQL
INSERT INTO link_groups (name, description, position, shown)
  SELECT CONCAT('group ', seq), 'Sites of a kind.', seq - 1, 1 FROM seq_1_to_5;
INSERT INTO link_places (link_id, group_id, position)
  SELECT f.id, g.id, ROW_NUMBER() OVER (PARTITION BY f.id % 5 ORDER BY f.id) - 1
  FROM friendship f JOIN link_groups g ON g.position = f.id % 5
  WHERE f.id % 10 <> 0;
SQL
}

# Five posts of each stored link, newest first by link id, and a feed row
# of each link that never falls due while the bench runs (nothing is
# fetched; the server may have made the rows already).
seed_posts() {
  db_sql <<SQL
INSERT INTO feeds (link_id, outcome, fetched_at, due_at)
  SELECT id, 'ok', UNIX_TIMESTAMP() * 1000, 9000000000000000 FROM friendship
  ON DUPLICATE KEY UPDATE outcome = 'ok', fetched_at = VALUES(fetched_at), due_at = VALUES(due_at);
INSERT INTO feed_posts (link_id, post_key, key_hash, url, url_hash, title, summary, published_at, first_seen_at)
  SELECT f.id, CONCAT('post ', s.seq), SHA2(CONCAT('post ', s.seq), 256), CONCAT(f.siteLink, 'post/', s.seq),
         SHA2(CONCAT(f.siteLink, 'post/', s.seq), 256), CONCAT('Post ', s.seq, ' of ', f.siteName),
         'A short summary of what the post is about.', UNIX_TIMESTAMP() * 1000 - (f.id * 5 + s.seq) * 60000,
         UNIX_TIMESTAMP() * 1000
  FROM friendship f JOIN seq_1_to_5 s;
SQL
}

# The server in release mode, its access log in a file as in production;
# SETTINGS names its settings file (the usual one by default).
start_server() {
  local settings=${1:-$work/secret.ini}
  server_port=$(brindlet_free_port)
  BRINDLET_CONFIG=$settings PORT=$server_port BRINDLET_MODE=release \
    taskset -c "$server_cpus" "$build/brindlet" >"$work/access.log" 2>"$work/server.log" &
  server_pid=$!
  wait_http "$server_port"
}

stop_server() {
  if [ -n "${server_pid:-}" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
}

# The same build with share_reads=0 beside the first server, on the same cores.
start_unshared_server() {
  sed 's/^\[mysql\]$/[mysql]\nshare_reads=0/' "$work/secret.ini" >"$work/unshared.ini"
  unshared_port=$(brindlet_free_port)
  BRINDLET_CONFIG=$work/unshared.ini PORT=$unshared_port BRINDLET_MODE=release \
    taskset -c "$server_cpus" "$build/brindlet" >"$work/unshared-access.log" 2>"$work/unshared.log" &
  unshared_pid=$!
  wait_http "$unshared_port"
}

stop_unshared_server() {
  if [ -n "${unshared_pid:-}" ] && kill -0 "$unshared_pid" 2>/dev/null; then
    kill -TERM "$unshared_pid"
    wait "$unshared_pid" 2>/dev/null || true
  fi
  unshared_pid=
}

# nginx answering every GET with the server's banner, access log on,
# worker processes on the server's cores, as many as there are.
start_nginx() {
  local dir=$work/nginx workers
  mkdir -p "$dir/temp"
  curl -fs -D "$dir/banner.head" -o "$dir/banner.body" "http://127.0.0.1:$server_port/" || return 1
  local type body
  type=$(tr -d '\r' <"$dir/banner.head" | sed -n 's/^[Cc]ontent-[Tt]ype: *//p')
  if grep -q '\$' "$dir/banner.body"; then
    echo "the banner holds a \$, which nginx would read as a variable" >&2
    return 1
  fi
  # A double-quoted nginx string: backslash and quote escaped.
  body=$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$dir/banner.body"; printf x)
  body=${body%x}
  workers=$(taskset -c "$server_cpus" nproc)
  nginx_port=$(brindlet_free_port)
  cat >"$dir/nginx.conf" <<CONF
worker_processes $workers;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 16384; }
http {
  access_log $dir/access.log;
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
  keepalive_requests 1000000000;
  server_tokens off;
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      default_type "$type";
      return 200 "$body";
    }
  }
}
CONF
  taskset -c "$server_cpus" nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" -g 'daemon off;' \
    </dev/null >"$dir/stdout.log" 2>&1 &
  nginx_pid=$!
  wait_http "$nginx_port" || return 1
  # Same bytes as the server's banner?
  curl -fs "http://127.0.0.1:$nginx_port/" | cmp -s - "$dir/banner.body" || {
    echo "nginx does not answer the banner's bytes" >&2
    return 1
  }
}

stop_nginx() {
  if [ -n "${nginx_pid:-}" ] && kill -0 "$nginx_pid" 2>/dev/null; then
    kill -QUIT "$nginx_pid"
    wait "$nginx_pid" 2>/dev/null || true
  fi
}
