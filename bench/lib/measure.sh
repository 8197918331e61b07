# One measurement each: the server or nginx under wrk, or dblimit.
# Sourced by bench/run, which sets: bench, build, work, seconds, wrk_cpus,
# wrk_threads, server_cpus, rows (the TSV file the figures go to).
#
# A row: kind endpoint dataset conns rate p50_us p99_us errors cpu_s_per_1k peak_rss_kib

clk_tck=$(getconf CLK_TCK)
loop_tids=() loop_fds=()

# CPU ticks (user + system) of the given processes together.
cpu_ticks() {
  local pid total=0 ticks
  for pid in "$@"; do
    ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat") || return 1
    total=$((total + ticks))
  done
  echo "$total"
}

# A field of /proc/PID/status in KiB, summed over the given processes.
status_kib() {
  local field=$1 pid total=0 kib
  shift
  for pid in "$@"; do
    kib=$(awk -v f="$field:" '$1 == f { print $2 }' "/proc/$pid/status")
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

# Starts each process's peak RSS (VmHWM) afresh.
reset_peak() {
  local pid
  for pid in "$@"; do echo 5 >"/proc/$pid/clear_refs" 2>/dev/null || true; done
}

# A process and its children.
family() { echo "$1" $(ps -o pid= --ppid "$1"); }

# The server's loops, found while it is idle: loop_tids and loop_fds (the
# epoll descriptor each waits on), in the same order.
map_loops() {
  loop_tids=() loop_fds=()
  local tid fd
  while read -r tid fd; do
    loop_tids+=("$tid")
    loop_fds+=("$fd")
  done < <(/usr/bin/python3 "$bench/loop_split.py" map "$server_pid")
  echo "  loops: ${#loop_tids[@]} (threads ${loop_tids[*]})" >&2
}

# loop_ticks: "TICKS ..." of the loop threads, in loop order.
loop_ticks() { /usr/bin/python3 "$bench/loop_split.py" ticks "$server_pid" "${loop_tids[@]}" | cut -d' ' -f2 | tr '\n' ' '; }

# run_wrk SCRIPT URL CONNS: fills the associative array W from wrk's BENCH line.
declare -A W
run_wrk() {
  local script=$1 url=$2 conns=$3 threads out line kv
  threads=$((conns < wrk_threads ? conns : wrk_threads))
  out=$(BENCH_LUA=$bench/lua BENCH_ADMIN_TOKEN=$admin_token \
    BENCH_APPROVAL_FIRST=$approval_first BENCH_APPROVAL_LAST=$approval_last taskset -c "$wrk_cpus" \
    wrk -t"$threads" -c"$conns" -d"${seconds}s" --timeout 10s -s "$bench/lua/$script" "$url" 2>&1) || {
    echo "wrk failed: $out" >&2
    return 1
  }
  line=$(grep '^BENCH ' <<<"$out") || { echo "wrk printed no figures: $out" >&2; return 1; }
  W=()
  for kv in ${line#BENCH }; do W[${kv%%=*}]=${kv#*=}; done
}

# measure_http KIND ENDPOINT DATASET SCRIPT URL CONNS PID...
# One wrk run against the server or nginx (the PIDs whose CPU and RSS count).
measure_http() {
  local kind=$1 endpoint=$2 dataset=$3 script=$4 url=$5 conns=$6
  shift 6
  local pids=("$@") before after rate errors cpu peak split=no loops_before loops_after sampler counts
  [ "$kind" = server ] && [ "${#loop_tids[@]}" -gt 0 ] && [ "$conns" -gt 1 ] && split=yes
  reset_peak "${pids[@]}"
  if [ $split = yes ]; then
    loops_before=$(loop_ticks)
    counts=$work/loop_counts.$$
    # The connections each loop carries, halfway through the run.
    (sleep "$(awk -v s="$seconds" 'BEGIN { print s / 2 }')" &&
      /usr/bin/python3 "$bench/loop_split.py" count "$server_pid" "$server_port" "${loop_fds[@]}" >"$counts") &
    sampler=$!
  fi
  before=$(cpu_ticks "${pids[@]}")
  run_wrk "$script" "$url" "$conns" || return 1
  after=$(cpu_ticks "${pids[@]}")
  if [ $split = yes ]; then
    loops_after=$(loop_ticks)
    wait "$sampler" || true
    /usr/bin/python3 - "$endpoint" "$dataset" "$conns" "$clk_tck" "$loops_before" "$loops_after" "$counts" \
      >>"$work/loops.tsv" <<'PY'
import sys
endpoint, dataset, conns, hz, before, after, counts = sys.argv[1:]
n = [line.split()[1] for line in open(counts)]
ticks = [int(a) - int(b) for a, b in zip(after.split(), before.split())]
print("\t".join([endpoint, dataset, conns, ",".join(n), ",".join(f"{t / int(hz):.2f}" for t in ticks)]))
PY
    rm -f "$counts"
  fi
  peak=$(status_kib VmHWM "${pids[@]}")
  errors=$((W[socket_errors] + W[non2xx] + W[bad_body]))
  rate=$(awk -v n="${W[requests]}" -v us="${W[duration_us]}" 'BEGIN { printf "%.1f", n / (us / 1e6) }')
  cpu=$(awk -v t=$((after - before)) -v hz="$clk_tck" -v n="${W[requests]}" \
    'BEGIN { printf "%.4f", (n > 0 ? t / hz / n * 1000 : 0) }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$endpoint" "$dataset" "$conns" "$rate" \
    "${W[p50_us]}" "${W[p99_us]}" "$errors" "$cpu" "$peak" >>"$rows"
  printf '  %-7s %-12s %-11s c=%-4s %10s/s p50=%sus p99=%sus errors=%s\n' "$kind" "$endpoint" "$dataset" \
    "$conns" "$rate" "${W[p50_us]}" "${W[p99_us]}" "$errors" >&2
}

# measure_db ENDPOINT DATASET OPERATION THREADS [KIND]: dblimit on the server's
# cores; KIND limit (the default: each statement prepared and closed on every
# call) or kept (statements kept prepared per connection: the second limit).
measure_db() {
  local endpoint=$1 dataset=$2 op=$3 threads=$4 kind=${5:-limit} out kv keep=0
  [ "$kind" = kept ] && keep=1
  out=$(BENCH_MYSQL_HOST=127.0.0.1 BENCH_MYSQL_PORT=$db_port BENCH_MYSQL_USER=brindlet \
    BENCH_MYSQL_PASSWORD=$db_password BENCH_MYSQL_DB=brindlet BENCH_KEEP_PREPARED=$keep \
    BENCH_APPROVAL_FIRST=$approval_first BENCH_APPROVAL_LAST=$approval_last \
    taskset -c "$server_cpus" "$build/bench/dblimit" "$op" "$threads" "$seconds" 2>&1) || {
    echo "dblimit failed: $out" >&2
    # Its figures still count, errors and all, when it printed them.
  }
  local -A D=()
  for kv in $(grep '^ops=' <<<"$out"); do D[${kv%%=*}]=${kv#*=}; done
  [ -n "${D[ops_per_s]:-}" ] || return 1
  local cpu
  cpu=$(awk -v c="${D[cpu_s]}" -v n="${D[ops]}" 'BEGIN { printf "%.4f", (n > 0 ? c / n * 1000 : 0) }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$endpoint" "$dataset" "$threads" "${D[ops_per_s]}" \
    "${D[p50_us]}" "${D[p99_us]}" "${D[errors]}" "$cpu" - >>"$rows"
  printf '  %-7s %-12s %-11s c=%-4s %10s/s p50=%sus p99=%sus errors=%s\n' "$kind" "$endpoint" "$dataset" \
    "$threads" "${D[ops_per_s]}" "${D[p50_us]}" "${D[p99_us]}" "${D[errors]}" >&2
}
