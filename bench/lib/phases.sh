# The measured phases: each endpoint beside its limit, in the order server,
# limit, limit, server for every connection count, so that a steady drift of
# the machine touches both alike (the report takes the mean of each pair).
# Sourced by bench/run.

# A short unrecorded run, so that the first figure is not a cold one.
warm_up() {
  local seconds=1
  run_wrk "$1" "$2" 16 >/dev/null || true
}

# db_series ENDPOINT DATASET SCRIPT PATH OPERATION [kept]
# With "kept", the second limit (statements kept prepared) runs beside the first.
db_series() {
  local endpoint=$1 dataset=$2 script=$3 path=$4 op=$5 kept=${6:-} conns
  local url=http://127.0.0.1:$server_port$path
  warm_up "$script" "$url"
  for conns in $connections; do
    measure_http server "$endpoint" "$dataset" "$script" "$url" "$conns" "$server_pid"
    measure_db "$endpoint" "$dataset" "$op" "$conns"
    [ -n "$kept" ] && measure_db "$endpoint" "$dataset" "$op" "$conns" kept
    [ -n "$kept" ] && measure_db "$endpoint" "$dataset" "$op" "$conns" kept
    measure_db "$endpoint" "$dataset" "$op" "$conns"
    measure_http server "$endpoint" "$dataset" "$script" "$url" "$conns" "$server_pid"
  done
}

# The lists at one connection on a second server of the same build with
# share_reads=0, beside the first one (both fresh, kind "fresh" for the first
# one's runs): what sharing costs a lone request.
unshared_series() {
  local endpoint=$1 dataset=$2 script=$3 path=$4
  local shared=http://127.0.0.1:$server_port$path unshared=http://127.0.0.1:$unshared_port$path
  warm_up "$script" "$shared"
  warm_up "$script" "$unshared"
  measure_http fresh "$endpoint" "$dataset" "$script" "$shared" 1 "$server_pid"
  measure_http unshared "$endpoint" "$dataset" "$script" "$unshared" 1 "$unshared_pid"
  measure_http unshared "$endpoint" "$dataset" "$script" "$unshared" 1 "$unshared_pid"
  measure_http fresh "$endpoint" "$dataset" "$script" "$shared" 1 "$server_pid"
}

# The public list and its 304 (the tag of the current body sent back) beside
# the list's two reads, with 50 and with 1000 links in groups, on a server
# started with [public]; then the usual server again.
public_phase() {
  local links url
  stop_server
  start_server "$work/secret-public.ini"
  map_loops
  url=http://127.0.0.1:$server_port/api/public/links
  for links in 50 1000; do
    seed 20 "$links"
    group_links
    db_series public_links "$links links" public_links.lua /api/public/links public_links
    BENCH_ETAG=$(curl -fs -D - -o /dev/null "$url" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: *//p')
    export BENCH_ETAG
    db_series public_304 "$links links" public_304.lua /api/public/links public_links
  done
  seed_posts
  posts_series "1000 links"
  stop_server
  start_server
  map_loops
}

# The public posts (the cap of 150 of five posts of each link) under load.
posts_series() {
  local conns url=http://127.0.0.1:$server_port/api/public/posts
  warm_up public_posts.lua "$url"
  for conns in 64 256; do
    measure_http server public_posts "$1" public_posts.lua "$url" "$conns" "$server_pid"
  done
}

# The avatar route serving a kept image (3 KiB, as a 128-pixel WebP is) and
# its 304, at 64 and 256 connections, on a server with [public] and
# [avatars]; the images are written straight into the table.
avatar_phase() {
  local conns url
  stop_server
  seed 20 50
  db_sql <<SQL
INSERT INTO avatars (link_id, size, sha256, bytes, source_url, fetched_at)
  SELECT f.id, 128, SHA2(REPEAT('w', 3072), 256), REPEAT('w', 3072), f.imgLink, 0 FROM friendship f;
INSERT INTO avatar_fetches (link_id, source_url, fetched_at, outcome, due_at)
  SELECT f.id, f.imgLink, 0, 'ok', UNIX_TIMESTAMP() * 1000 + 86400000 FROM friendship f;
SQL
  start_server "$work/secret-avatars.ini"
  map_loops
  local id
  id=$(db_sql -N -e "SELECT MIN(id) FROM friendship")
  url="http://127.0.0.1:$server_port/api/public/avatar?id=$id&size=128"
  BENCH_ETAG=$(curl -fs -D - -o /dev/null "$url" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: *//p')
  export BENCH_ETAG
  warm_up public_avatar.lua "$url"
  for conns in 64 256; do
    measure_http server public_avatar "50 links" public_avatar.lua "$url" "$conns" "$server_pid"
    measure_http server public_avatar_304 "50 links" public_304.lua "$url" "$conns" "$server_pid"
  done
  stop_server
  start_server
  map_loops
}

banner_series() {
  local conns
  warm_up banner.lua "http://127.0.0.1:$server_port/"
  warm_up banner.lua "http://127.0.0.1:$nginx_port/"
  local nginx_pids
  nginx_pids=$(family "$nginx_pid")
  for conns in $connections; do
    measure_http server banner - banner.lua "http://127.0.0.1:$server_port/" "$conns" "$server_pid"
    # shellcheck disable=SC2086
    measure_http nginx banner - banner.lua "http://127.0.0.1:$nginx_port/" "$conns" $nginx_pids
    # shellcheck disable=SC2086
    measure_http nginx banner - banner.lua "http://127.0.0.1:$nginx_port/" "$conns" $nginx_pids
    measure_http server banner - banner.lua "http://127.0.0.1:$server_port/" "$conns" "$server_pid"
  done
}

stop_idle_clients() {
  if [ -n "${idle_pid:-}" ] && kill -0 "$idle_pid" 2>/dev/null; then
    kill -TERM "$idle_pid"
    wait "$idle_pid" 2>/dev/null || true
  fi
  idle_pid=
}

# Source addresses for COUNT connections to one port: about 28,000 ports each.
idle_sources() {
  local count=$1 n i list=
  n=$(((count + 24999) / 25000))
  for ((i = 2; i < n + 2; i++)); do list+=${list:+,}127.0.0.$i; done
  echo "$list"
}

# The banner at 64 connections without, with, and again without idle_count
# idle keep-alive connections held open, and the RSS those cost. The runs
# without them are the banner's second round (the spread against the first).
idle_phase() {
  local url=http://127.0.0.1:$server_port/ before after threads held i
  measure_http server banner "no idle" banner.lua "$url" 64 "$server_pid"
  before=$(status_kib VmRSS "$server_pid")
  : >"$work/idle.log"
  hold_idle_clients
  held=$idle_held
  sleep 1
  after=$(status_kib VmRSS "$server_pid")
  threads=$(status_kib Threads "$server_pid")
  measure_http server banner "$held idle" banner.lua "$url" 64 "$server_pid"
  measure_http server banner "$held idle" banner.lua "$url" 64 "$server_pid"
  stop_idle_clients
  # Their threads end as the connections close.
  for ((i = 0; i < 150; i++)); do
    [ "$(status_kib Threads "$server_pid")" -lt 100 ] && break
    sleep 0.2
  done
  measure_http server banner "no idle" banner.lua "$url" 64 "$server_pid"
  printf 'held\t%s\nrss_before_kib\t%s\nrss_after_kib\t%s\nthreads\t%s\n' "$held" "$before" "$after" \
    "$threads" >"$work/idle.tsv"
  echo "  idle: $held held, RSS $before -> $after KiB, $threads threads" >&2
}

# Opens idle_count idle keep-alive connections (idle_pid holds them) and
# waits until they are all open, or their holder has ended. Sets idle_held.
hold_idle_clients() {
  local ready=$work/idle.ready i
  rm -f "$ready"
  taskset -c "$wrk_cpus" /usr/bin/python3 "$bench/idle_clients.py" 127.0.0.1 "$server_port" "$idle_count" \
    "$ready" $((300 + 4 * seconds)) "$(idle_sources "$idle_count")" >/dev/null 2>>"$work/idle.log" &
  idle_pid=$!
  for ((i = 0; i < 1500; i++)); do
    [ -s "$ready" ] && break
    kill -0 "$idle_pid" 2>/dev/null || break
    sleep 0.2
  done
  idle_held=$(cat "$ready" 2>/dev/null || echo 0)
}

# Holds idle_count idle connections until ready, then closes them: one
# round. Sets round_held.
idle_round() {
  hold_idle_clients
  round_held=$idle_held
  stop_idle_clients
}

# The idle connections opened and closed three times: the server's RSS 5 s
# after each round, so that the high-water mark of the per-socket state is
# seen reused rather than grown (goal: the third within 10 % of the first).
idle_rounds_phase() {
  local round rss
  : >"$work/rounds.tsv"
  for round in 1 2 3; do
    idle_round
    sleep 5
    rss=$(status_kib VmRSS "$server_pid")
    printf '%s\t%s\t%s\n' "$round" "$round_held" "$rss" >>"$work/rounds.tsv"
    echo "  idle round $round: $round_held held, RSS 5 s after closing $rss KiB" >&2
  done
}

# flood_count concurrent applications (fresh links, the guard off) while a
# good visitor on 127.0.0.2 reads the list ten times a second: its reads must
# not fail, MariaDB must see at most max_open + 1 connections (the + 1 is
# this script's own), and every acknowledged application must be stored.
flood_phase() {
  local url=http://127.0.0.1:$server_port/api/friendship/application/ out line kv good
  local flood_seconds=$((seconds * 3))
  db_sql <<<"DELETE FROM friendship WHERE siteName = 'flood'"
  brindlet_mariadb_root "$db_dir" <<<"FLUSH STATUS" # Max_used_connections from now on
  taskset -c "$wrk_cpus" /usr/bin/python3 "$bench/good_client.py" "$server_port" $((flood_seconds + 2)) 127.0.0.2 \
    >"$work/good.out" 2>"$work/good.log" &
  good=$!
  sleep 1
  out=$(taskset -c "$wrk_cpus" wrk -t"$wrk_threads" -c"$flood_count" -d"${flood_seconds}s" --timeout 30s \
    -s "$bench/lua/application_flood.lua" "$url" 2>&1) || echo "wrk failed: $out" >&2
  wait "$good" || true
  line=$(grep '^FLOOD ' <<<"$out") || { echo "wrk printed no figures: $out" >&2; return 1; }
  {
    for kv in ${line#FLOOD }; do printf '%s\t%s\n' "${kv%%=*}" "${kv#*=}"; done
    printf 'connections\t%s\nmax_open\t%s\n' "$flood_count" "$max_open"
    printf 'stored_rows\t%s\n' "$(db_sql -N <<<"SELECT COUNT(*) FROM friendship WHERE siteName = 'flood'")"
    printf 'max_used_connections\t%s\n' \
      "$(brindlet_mariadb_root "$db_dir" -N <<<"SHOW GLOBAL STATUS LIKE 'Max_used_connections'" | cut -f2)"
    printf 'good\t%s\n' "$(head -n1 "$work/good.out")"
  } >"$work/flood.tsv"
  echo "  flood: $(tr '\n' ' ' <"$work/flood.tsv")" >&2
}
