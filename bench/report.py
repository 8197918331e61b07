#!/usr/bin/python3
"""Turns the figures of one bench/run into the table and the chart's data.

report.py WORK_DIR RESULTS_DIR

Reads WORK_DIR/rows.tsv, idle.tsv and meta.tsv; writes RESULTS_DIR/latest.md
(and prints it), latest.dat (the chart's blocks) and latest.titles (their
names). Exits 1 when any run had errors, which makes the run invalid.
"""
import json
import sys
from collections import OrderedDict

DB_ENDPOINTS = ("tag_list", "tag_add", "friend_list", "public_links", "public_304", "application", "approval")
LISTS = ("tag_list", "friend_list")
WRITES = ("tag_add", "application", "approval")
# Kinds of run kept apart; every other limit (dblimit's same-statement runs, nginx) is "limit".
OWN_KINDS = ("server", "kept", "unshared", "fresh")
ROUTES = {
    "banner": "GET /",
    "tag_list": "POST /api/tag/list",
    "tag_add": "POST /api/tag/add",
    "friend_list": "POST /api/friendship/list/",
    "public_links": "GET /api/public/links",
    "public_304": "GET /api/public/links (304)",
    "application": "POST /api/friendship/application/",
    "approval": "POST /api/friendship/approval/",
    "public_posts": "GET /api/public/posts",
    "public_avatar": "GET /api/public/avatar",
    "public_avatar_304": "GET /api/public/avatar (304)",
}


def read_pairs(path):
    pairs = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            pairs[key] = value
    return pairs


def read_rows(path):
    names = ("kind", "endpoint", "dataset", "conns", "rate", "p50", "p99", "errors", "cpu", "peak")
    rows = []
    with open(path) as f:
        for line in f:
            row = dict(zip(names, line.rstrip("\n").split("\t")))
            row["conns"] = int(row["conns"])
            row["rate"] = float(row["rate"])
            row["p50"] = float(row["p50"])
            row["p99"] = float(row["p99"])
            row["errors"] = int(row["errors"])
            rows.append(row)
    return rows


def ms(micros):
    return f"{micros / 1000:.2f}"


def mib(kib):
    return "-" if kib in ("-", "") else f"{int(kib) / 1024:.1f}"


def mean(values):
    return sum(values) / len(values)


def combine(runs):
    """The runs of one figure as one: means, summed errors, the highest peak."""
    peaks = [int(r["peak"]) for r in runs if r["peak"] not in ("-", "")]
    cpus = [float(r["cpu"]) for r in runs if r["cpu"] not in ("-", "")]
    return {
        "rate": mean([r["rate"] for r in runs]),
        "p50": mean([r["p50"] for r in runs]),
        "p99": mean([r["p99"] for r in runs]),
        "errors": sum(r["errors"] for r in runs),
        "cpu": f"{mean(cpus):.4f}" if cpus else "-",
        "peak": str(max(peaks)) if peaks else "-",
        "runs": len(runs),
    }


def group(rows):
    """(endpoint, dataset) -> conns -> {"server": figure, "limit": figure}, in run order."""
    runs = OrderedDict()
    for row in rows:
        kind = row["kind"] if row["kind"] in OWN_KINDS else "limit"
        runs.setdefault((row["endpoint"], row["dataset"]), OrderedDict()).setdefault(row["conns"], {}).setdefault(
            kind, []).append(row)
    return OrderedDict(
        (key, OrderedDict((conns, {kind: combine(r) for kind, r in kinds.items()}) for conns, kinds in by.items()))
        for key, by in runs.items())


def pair_up(rows):
    return group([r for r in rows if not (r["endpoint"] == "banner" and r["dataset"] != "-")])


def rate_floor(endpoint, conns):
    """The least req/s ÷ same-statement limit: the shared lists at 256 connections
    at 3×, the writes (statements kept prepared) at 64 and 256 aiming at 1.2×."""
    if endpoint in LISTS and conns == 256:
        return 3.0
    if endpoint in WRITES and conns in (64, 256):
        return 1.2
    return 0.95


def goal_of(endpoint, conns, rate_ratio, p99_ratio, cpu_ratio, sum_ratio, hop_us):
    """The goal cell: empty where no goal applies, else met or the figures that miss."""
    missed = []
    if endpoint in DB_ENDPOINTS:
        if conns == 1:
            missed += ["latency"] if hop_us is not None and hop_us > 25 else []
        else:
            missed += ["req/s"] if rate_ratio < rate_floor(endpoint, conns) else []
            missed += ["CPU ÷ sum"] if sum_ratio is not None and sum_ratio > 1.25 else []
    elif endpoint == "banner":
        if conns == 1:
            missed += ["latency"] if hop_us is not None and hop_us > 25 else []
        else:
            missed += ["req/s"] if rate_ratio < 1.0 else []
            missed += ["p99"] if p99_ratio > 1.5 else []
            missed += ["CPU"] if cpu_ratio is not None and cpu_ratio > 1.15 else []
    else:
        return ""
    return "met" if not missed else "**missed**: " + ", ".join(missed)


def ratio(a, b):
    try:
        return float(a) / float(b) if float(b) else None
    except ValueError:
        return None


def main_table(series, out):
    out.append("| route | data | conns | server req/s | p50 ms | p99 ms | errors | CPU s / 1k req | peak RSS MiB "
               "| limit ops/s | limit p50 ms | limit p99 ms | limit CPU s / 1k | req/s ÷ limit | p99 ÷ limit | CPU ÷ limit "
               "| CPU ÷ (nginx + limit) | p50 − limits µs | goal |")
    out.append("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|")
    nginx = series.get(("banner", "-"), {})
    goals = []
    for (endpoint, dataset), by_conns in series.items():
        for conns, pair in by_conns.items():
            s, l = pair.get("server"), pair.get("limit")
            if s is None or l is None:
                continue
            rate_ratio = s["rate"] / l["rate"] if l["rate"] else 0
            p99_ratio = s["p99"] / l["p99"] if l["p99"] else 0
            cpu_ratio = ratio(s["cpu"], l["cpu"])
            banner = nginx.get(conns, {}).get("limit")
            sum_ratio, hop_us = None, None
            if endpoint == "banner":
                hop_us = s["p50"] - l["p50"]
            elif banner is not None:
                sum_ratio = ratio(s["cpu"], float(banner["cpu"]) + float(l["cpu"])) if l["cpu"] != "-" else None
                hop_us = s["p50"] - (banner["p50"] + l["p50"])
            goal = goal_of(endpoint, conns, rate_ratio, p99_ratio, cpu_ratio, sum_ratio, hop_us)
            if goal:
                goals.append(goal == "met")
            errors = "0" if s["errors"] + l["errors"] == 0 else f"**{s['errors']} / {l['errors']}**"
            out.append(f"| {ROUTES[endpoint]} | {dataset} | {conns} | {s['rate']:.0f} | {ms(s['p50'])} | "
                       f"{ms(s['p99'])} | {errors} | "
                       f"{s['cpu']} | {mib(s['peak'])} | {l['rate']:.0f} | {ms(l['p50'])} | {ms(l['p99'])} | {l['cpu']} | "
                       f"{rate_ratio:.2f} | {p99_ratio:.2f} | {'-' if cpu_ratio is None else f'{cpu_ratio:.2f}'} | "
                       f"{'-' if sum_ratio is None else f'{sum_ratio:.2f}'} | "
                       f"{'-' if hop_us is None or conns != 1 else f'{hop_us:.0f}'} | {goal} |")
    return goals


def server_only_section(series, out):
    """The routes measured without a limit of their own beside them."""
    lines = []
    for (endpoint, dataset), by_conns in series.items():
        for conns, pair in by_conns.items():
            s = pair.get("server")
            if s is None or pair.get("limit") is not None:
                continue
            lines.append(f"| {ROUTES[endpoint]} | {dataset} | {conns} | {s['rate']:.0f} | {ms(s['p50'])} | "
                         f"{ms(s['p99'])} | {s['errors']} | {s['cpu']} | {mib(s['peak'])} |")
    if not lines:
        return []
    out.append("")
    out.append("## Routes without a limit beside them")
    out.append("")
    out.append("| route | data | conns | server req/s | p50 ms | p99 ms | errors | CPU s / 1k req | peak RSS MiB |")
    out.append("|---|---|--:|--:|--:|--:|--:|--:|--:|")
    out.extend(lines)
    return []


def second_limit_section(series, out):
    """The writes against dblimit keeping its statements prepared, as the server does."""
    out.append("")
    out.append("## Writes against the second limit")
    out.append("")
    out.append("The second limit is dblimit with its statements kept prepared on each connection "
               "(`BENCH_KEEP_PREPARED=1`), as the server keeps them: the same statements less the prepare and close "
               "round trips. Goal: ≥ 0.95× at 64 and 256 connections (against the same-statement limit above the "
               "aim is ≥ 1.2×).")
    out.append("")
    out.append("| route | data | conns | server req/s | second limit ops/s | req/s ÷ second limit | p50 ms | "
               "second limit p50 ms | same-statement ops/s | second ÷ same-statement | goal |")
    out.append("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|---|")
    goals = []
    for (endpoint, dataset), by_conns in series.items():
        for conns, pair in by_conns.items():
            s, k, l = pair.get("server"), pair.get("kept"), pair.get("limit")
            if s is None or k is None:
                continue
            rate_ratio = s["rate"] / k["rate"] if k["rate"] else 0
            goal = ""
            if conns in (64, 256):
                goal = "met" if rate_ratio >= 0.95 else "**missed**: req/s"
                goals.append(goal == "met")
            same = f"{l['rate']:.0f}" if l else "-"
            gain = f"{k['rate'] / l['rate']:.2f}" if l and l["rate"] else "-"
            out.append(f"| {ROUTES[endpoint]} | {dataset} | {conns} | {s['rate']:.0f} | {k['rate']:.0f} | "
                       f"{rate_ratio:.2f} | {ms(s['p50'])} | {ms(k['p50'])} | {same} | {gain} | {goal} |")
    if not goals:
        out.append("| not measured | | | | | | | | | | |")
    return goals


def unshared_section(series, out):
    """A lone list request on the server beside the same build with share_reads=0."""
    out.append("")
    out.append("## A lone list request, shared reads on and off")
    out.append("")
    out.append("The lists at one connection on the server (share_reads=1, the default) and on a second server of the "
               "same build with share_reads=0, both fresh (before any other load), in the order on, off, off, on. "
               "Goal: p50 within 25 µs.")
    out.append("")
    out.append("| route | data | shared req/s | shared p50 ms | unshared req/s | unshared p50 ms | p50 difference µs | goal |")
    out.append("|---|---|--:|--:|--:|--:|--:|---|")
    goals = []
    for (endpoint, dataset), by_conns in series.items():
        pair = by_conns.get(1, {})
        s, u = pair.get("fresh"), pair.get("unshared")
        if s is None or u is None:
            continue
        diff = s["p50"] - u["p50"]
        met = diff <= 25
        goals.append(met)
        out.append(f"| {ROUTES[endpoint]} | {dataset} | {s['rate']:.0f} | {ms(s['p50'])} | {u['rate']:.0f} | "
                   f"{ms(u['p50'])} | {diff:.0f} | {'met' if met else '**missed**: latency'} |")
    if not goals:
        out.append("| not measured | | | | | | | |")
    return goals


def loops_section(work, out):
    """Per run of the server: the connections each loop carried halfway and its CPU per connection."""
    out.append("")
    out.append("## Connections and CPU per loop")
    out.append("")
    try:
        with open(f"{work}/loops.tsv") as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError:
        lines = []
    if not lines:
        out.append("- not measured")
        return []
    out.append("Connections each loop carried halfway through the run (from its epoll set), the loop thread's CPU "
               "seconds over the run, and CPU per connection (largest ÷ smallest); goal: counts differ by at most 1, "
               "CPU per connection within 20 %.")
    out.append("")
    out.append("| route | data | conns | per loop | CPU s per loop | CPU per connection, max ÷ min | goal |")
    out.append("|---|---|--:|---|---|--:|---|")
    goals = []
    for endpoint, dataset, conns, counts, cpus in lines:
        n = [int(c) for c in counts.split(",")]
        t = [float(c) for c in cpus.split(",")]
        per = [ti / ni for ti, ni in zip(t, n) if ni > 0]
        spread = max(per) / min(per) if per and min(per) > 0 else None
        missed = []
        missed += ["counts"] if max(n) - min(n) > 1 else []
        missed += ["CPU"] if spread is None or spread > 1.2 else []
        goals.append(not missed)
        goal = "met" if not missed else "**missed**: " + ", ".join(missed)
        out.append(f"| {ROUTES[endpoint]} | {dataset} | {conns} | {counts.replace(',', ' / ')} | "
                   f"{cpus.replace(',', ' / ')} | {'-' if spread is None else f'{spread:.2f}'} | {goal} |")
    return goals


def idle_section(rows, idle, meta, out):
    runs = group([r for r in rows if r["endpoint"] == "banner" and r["dataset"] != "-"])
    out.append("")
    out.append("## Idle connections")
    out.append("")
    held = int(idle.get("held", 0) or 0)
    before, after = int(idle.get("rss_before_kib", 0)), int(idle.get("rss_after_kib", 0))
    per = (after - before) / held if held else 0
    out.append(f"- held: {held} keep-alive connections, one GET each, then idle; server threads then: "
               f"{idle.get('threads', '?')}")
    out.append(f"- server RSS {before / 1024:.1f} MiB before, {after / 1024:.1f} MiB with them: "
               f"**{per:.2f} KiB per idle connection** (goal < 4 KiB)")
    wanted = int(meta.get("idle_wanted", held) or held)
    if held < wanted:
        out.append(f"- **{held} held, not {wanted}**: the descriptor limit here is {meta.get('nofile_hard')} "
                   "(hard, and the script may not raise it), so no process can hold more")
    goals = [held >= wanted and per < 4]
    without = runs.get(("banner", "no idle"), {}).get(64, {}).get("server")
    with_idle = runs.get(("banner", f"{held} idle"), {}).get(64, {}).get("server")
    if without and with_idle:
        change = with_idle["rate"] / without["rate"] - 1 if without["rate"] else 0
        out.append(f"- banner at 64 connections (runs without, with, with, without): {without['rate']:.0f} req/s "
                   f"without, {with_idle['rate']:.0f} req/s with them ({change * 100:+.1f} %, goal within 5 %); "
                   f"p99 {ms(without['p99'])} → {ms(with_idle['p99'])} ms; errors {without['errors']} / "
                   f"{with_idle['errors']}")
        goals.append(abs(change) <= 0.05)
    start, end = int(meta.get("idle_rss_start_kib", 0)), int(meta.get("idle_rss_end_kib", 0))
    out.append(f"- idle server RSS: {start / 1024:.1f} MiB after start (goal < 10 MiB), {end / 1024:.1f} MiB at rest "
               "after all the load")
    goals.append(start < 10 * 1024)
    return goals


def rounds_section(work, out):
    """The idle connections opened and closed three times: RSS 5 s after each round."""
    out.append("")
    out.append("## Idle connections, three rounds")
    out.append("")
    try:
        with open(f"{work}/rounds.tsv") as f:
            rounds = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError:
        rounds = []
    if len(rounds) < 3:
        out.append("- not run")
        return []
    for number, held, rss in rounds:
        out.append(f"- round {number}: {held} idle connections opened and closed; server RSS 5 s later "
                   f"{int(rss) / 1024:.1f} MiB")
    first, third = int(rounds[0][2]), int(rounds[2][2])
    change = third / first - 1 if first else 1
    met = abs(change) <= 0.10
    out.append(f"- third round against the first: {change * 100:+.1f} % "
               f"({'met' if met else '**missed**'}; goal within 10 %: the memory of the first round is reused)")
    return [met]


def spread_section(rows, out):
    """The banner at 64 connections: the banner series' runs against the idle phase's runs without them."""
    first = [r["rate"] for r in rows if r["kind"] == "server" and r["endpoint"] == "banner"
             and r["dataset"] == "-" and r["conns"] == 64]
    second = [r["rate"] for r in rows if r["kind"] == "server" and r["endpoint"] == "banner"
              and r["dataset"] == "no idle" and r["conns"] == 64]
    out.append("")
    out.append("## Spread")
    out.append("")
    if not first or not second:
        out.append("- no second round of the banner")
        return [False]
    a, b = mean(first), mean(second)
    spread = max(a, b) / min(a, b) - 1 if min(a, b) else 1
    runs = ", ".join(f"{r:.0f}" for r in first + second)
    out.append(f"- banner at 64 connections: round 1 {a:.0f} req/s, round 2 {b:.0f} req/s, "
               f"**{spread * 100:.1f} % apart** (goal within 10 %); single runs {runs}")
    return [spread <= 0.10]


def flood_section(flood, out):
    out.append("")
    out.append("## Concurrent applications")
    out.append("")
    if not flood:
        out.append("- not run")
        return [False]
    good = json.loads(flood.get("good") or "{}")
    acked, stored = int(flood.get("stored_answers", 0)), int(flood.get("stored_rows", 0))
    max_used, max_open = int(flood.get("max_used_connections", 0)), int(flood.get("max_open", 0))
    reads_ok = good.get("list_sent", 0) > 0 and good.get("list_ok") == good.get("list_sent")
    out.append(f"- {flood.get('connections')} connections posting fresh applications (the guard off): "
               f"{flood.get('requests')} requests in {int(flood.get('duration_us', 0)) / 1e6:.1f} s, "
               f"{acked} acknowledged, {flood.get('other')} other answers, {flood.get('socket_errors')} socket errors, "
               f"p99 {int(flood.get('p99_us', 0)) / 1000:.0f} ms")
    out.append(f"- another visitor's reads: {good.get('list_ok')}/{good.get('list_sent')} ok "
               f"(applications {good.get('apply_ok')}/{good.get('apply_sent')}), p50 {good.get('p50_ms')} ms, "
               f"p99 {good.get('p99_ms')} ms, max {good.get('max_ms')} ms: "
               f"{'met' if reads_ok else '**missed**'} (goal: no code 500)")
    out.append(f"- MariaDB's Max_used_connections {max_used}, max_open {max_open}: "
               f"{'met' if max_used <= max_open + 1 else '**missed**'} (goal at most max_open + 1)")
    out.append(f"- rows stored {stored} for {acked} acknowledged: "
               f"{'met' if stored >= acked else '**missed**'} (goal: every acknowledged application stored)")
    return [reads_ok, max_used <= max_open + 1, stored >= acked]


def header(meta, out):
    out.append("# Benchmarks: the release server beside its limits")
    out.append("")
    out.append(f"Run {meta.get('date')}, {meta.get('seconds')} s per run, on {meta.get('cores')} cores "
               f"({meta.get('cpu')}), total {meta.get('elapsed_s')} s.")
    if meta.get("shared_cores") == "yes":
        out.append(f"Fewer than 8 cores: wrk, the servers and MariaDB **share cores** {meta.get('wrk_cpus')}, "
                   "so the figures include their contention.")
    else:
        out.append(f"Pinned with taskset: wrk on cores {meta.get('wrk_cpus')}; the server, nginx and dblimit on "
                   f"{meta.get('server_cpus')}; MariaDB on {meta.get('db_cpus')}. Other work on the machine, if any, "
                   "can still be scheduled on these cores; the load average below includes the benchmark's own "
                   "threads.")
    if meta.get("load_start"):
        out.append(f"Load average (1 min) at start {meta.get('load_start')}, at the end {meta.get('load_end')}.")
    if meta.get("uptime_start"):
        out.append(f"`uptime` at start: `{meta.get('uptime_start').strip()}`; at the end: "
                   f"`{meta.get('uptime_end', '').strip()}`.")
    out.append("")
    out.append("Limits: for the database routes, `bench/dblimit` sends the same statements as one request, from as "
               "many threads as wrk has connections, each on a connection of its own; for GET, nginx answers the "
               "same banner bytes with its access log on. Latencies are wrk's (server, nginx) and dblimit's own. "
               "CPU and peak RSS (VmHWM, reset before each run) are the server's; the limit's CPU is nginx's "
               "(master and workers) or dblimit's own. "
               "Each figure is the mean of two runs, taken in the order server, limit, limit, server. "
               "The database limit here prepares and closes each statement on every call (the same-statement "
               "limit); the server keeps its statements prepared and shares the lists' reads, so its goals against "
               "this limit are ≥ 3× for the lists at 256 connections and an aim of ≥ 1.2× for the writes at 64 "
               "and 256 (≥ 0.95× elsewhere).")
    out.append("")


def chart_data(series, results):
    blocks, titles = [], []
    for (endpoint, dataset), by_conns in series.items():
        if endpoint in ALONE:
            continue
        lines = []
        for conns, pair in by_conns.items():
            if "server" in pair and "limit" in pair:
                lines.append(f"{conns} {pair['server']['rate']:.1f} {pair['limit']['rate']:.1f}")
        if not lines:
            continue  # a route without a limit has no curve
        blocks.append("\n".join(lines))
        titles.append(f"{endpoint}:{dataset}".replace(" ", "_"))
    with open(f"{results}/latest.dat", "w") as f:
        f.write("\n\n\n".join(blocks) + "\n")
    with open(f"{results}/latest.titles", "w") as f:
        f.write(" ".join(titles) + "\n")


# Routes measured alone: no limit of their own to stand beside.
ALONE = ("public_avatar", "public_avatar_304")


def alone_section(series, out):
    """The kept avatars' route and its 304, served from the table."""
    out.append("")
    out.append("## The avatar route")
    out.append("")
    out.append("A kept image (3 KiB) of one link, read from the database on every request, and its 304.")
    out.append("")
    out.append("| route | data | conns | server req/s | p50 ms | p99 ms | errors | CPU s / 1k req | peak RSS MiB |")
    out.append("|---|---|--:|--:|--:|--:|--:|--:|--:|")
    shown = False
    for (endpoint, dataset), by_conns in series.items():
        if endpoint not in ALONE:
            continue
        for conns, pair in by_conns.items():
            s = pair.get("server")
            if s is None:
                continue
            shown = True
            out.append(f"| {ROUTES[endpoint]} | {dataset} | {conns} | {s['rate']:.0f} | {ms(s['p50'])} | "
                       f"{ms(s['p99'])} | {s['errors']} | {s['cpu']} | {mib(s['peak'])} |")
    if not shown:
        out.append("| not measured | | | | | | | | |")


def main():
    work, results = sys.argv[1], sys.argv[2]
    rows = read_rows(f"{work}/rows.tsv")
    meta = read_pairs(f"{work}/meta.tsv")
    try:
        idle = read_pairs(f"{work}/idle.tsv")
    except OSError:
        idle = {}
    series = pair_up(rows)
    out = []
    header(meta, out)
    goals = main_table(series, out)
    goals += server_only_section(series, out)
    goals += second_limit_section(series, out)
    goals += unshared_section(series, out)
    alone_section(series, out)
    goals += loops_section(work, out)
    goals += idle_section(rows, idle, meta, out)
    goals += rounds_section(work, out)
    goals += spread_section(rows, out)
    try:
        flood = read_pairs(f"{work}/flood.tsv")
    except OSError:
        flood = {}
    goals += flood_section(flood, out)
    total_errors = sum(r["errors"] for r in rows)
    out.append("")
    out.append(f"Errors over all runs: {total_errors} ({'valid run' if total_errors == 0 else '**invalid run**'}); "
               f"goals met: {sum(goals)} of {len(goals)}.")
    text = "\n".join(out) + "\n"
    with open(f"{results}/latest.md", "w") as f:
        f.write(text)
    sys.stdout.write(text)
    chart_data(series, results)
    return 0 if total_errors == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
