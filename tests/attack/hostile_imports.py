"""Hostile files handed to `brindletctl import` (with --dry-run, and the
last of each kind for real, on the attack run's database): nesting a million
deep, an 8 MiB field of invalid UTF-8, a 64 MB string, numbers past 64 bits,
100,000 repeats of one key, a document cut short, and as a theme's link list
(--from-link-yml) an alias bomb and nesting 100,000 deep. Each run is bounded
by IMPORT_TIMEOUT; recorded: its exit status, time, peak RSS (from wait4)
and first line of diagnostics. The goals: every one ends by itself with a
status (no signal, no time-out), one refused changes no row, and each
peaks at most 3x its file plus 64 MiB."""

import json
import os
import subprocess
import sys
import time

from side_server import database, wanted

ENV = os.environ
MiB = 1 << 20
IMPORT_TIMEOUT = 60.0


def document(links):
    return json.dumps({"format": 1, "exportedAt": "2027-01-01T00:00:00Z", "tags": [], "links": links}).encode()


def link(intro="x", **more):
    return {"siteName": "hostile import", "siteLink": "https://hostile.example/", "imgLink": "", "intro": intro,
            "status": 2, **more}


def invalid_utf8():
    head = document([link("INTRO")]).split(b"INTRO")
    return head[0] + b"\xff\xfe\xc3" * (8 * MiB // 3) + head[1]


def repeated_key():
    one = b'"siteName":"k",'
    return b'{"format":1,"tags":[],"links":[{' + one * 100_000 + b'"siteLink":"https://k.example/","status":2}]}'


def alias_bomb():
    lines = ['a0: &a0 ["lol","lol","lol","lol","lol","lol","lol","lol","lol","lol"]']
    for i in range(1, 10):
        refs = ",".join([f"*a{i - 1}"] * 10)
        lines.append(f"a{i}: &a{i} [{refs}]")
    lines.append("- class_name: bomb\n  link_list: *a9")
    return ("\n".join(lines) + "\n").encode()


CASES = [
    ("nesting 1,000,000 deep", lambda: b"[" * 1_000_000 + b"]" * 1_000_000, []),
    ("an 8 MiB field of invalid UTF-8", invalid_utf8, []),
    ("a 64 MB string", lambda: document([link("s" * (64 * 1_000_000))]), []),
    ("numbers past 64 bits", lambda: document([link(status=10 ** 30)]).replace(b"1" + b"0" * 30, b"9" * 400), []),
    ("100,000 repeats of one key", repeated_key, []),
    ("a document cut short", lambda: document([link(f"{i}") for i in range(100_000)])[:-12345], []),
    ("a link list: an alias bomb", alias_bomb, ["--from-link-yml"]),
    ("a link list: nesting 100,000 deep", lambda: b"- " * 100_000 + b"x\n", ["--from-link-yml"]),
]


def run_import(path, args):
    """(exit status, or "timed out"; seconds; peak RSS in MiB, from
    /usr/bin/time; the diagnostic's last line)."""
    env = {k: v for k, v in ENV.items() if not k.startswith("BRINDLET_")} | {"BRINDLET_CONFIG": ENV["ATTACK_MYSQL_INI"]}
    ctl = os.path.join(os.path.dirname(ENV["ATTACK_BINARY"]), "brindletctl")
    err_path, peak_path = path + ".err", path + ".peak"
    start = time.monotonic()
    with open(err_path, "w") as err:
        try:
            status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_path, ctl, "import", *args, path],
                                    env=env, stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                                    timeout=IMPORT_TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            status = "timed out"
    seconds = time.monotonic() - start
    with open(err_path, errors="replace") as f:
        lines = [line.strip() for line in f if line.strip()]
    try:
        with open(peak_path) as f:
            peak = int(f.read().split()[-1]) / 1024
    except (OSError, ValueError, IndexError):
        peak = float("nan")
    # The reason, before the closing "nothing written"; past the settings line.
    reasons = [line for line in lines if not line.startswith("settings file:")]
    return status, seconds, peak, (reasons[0][:160] if reasons else "")


def row_count(db):
    with db.cursor() as cur:
        cur.execute("SELECT (SELECT COUNT(*) FROM friendship) + (SELECT COUNT(*) FROM tags)")
        return cur.fetchone()[0]


def main():
    if not wanted("hostile imports"):
        return 0
    print("attack: hostile files for brindletctl import", file=sys.stderr, flush=True)
    db = database()
    rows = []
    try:
        for name, make, args in CASES:
            path = os.path.join(ENV["ATTACK_WORK"], "hostile-import")
            data = make()
            with open(path, "wb") as f:
                f.write(data)
            del data
            size_mib = os.path.getsize(path) / MiB
            for dry in (True, False):
                before = row_count(db)
                status, seconds, peak, first = run_import(path, (["--dry-run"] if dry else []) + args)
                rows.append({"case": name, "dry_run": dry, "file_mib": size_mib, "status": status,
                             "seconds": seconds, "peak_mib": peak, "diagnostic": first,
                             "rows_changed": row_count(db) - before})
    finally:
        with db.cursor() as cur:
            cur.execute("DELETE FROM friendship WHERE siteLink IN ('https://k.example/', 'https://hostile.example/')")
        db.close()
    print("| file | --dry-run | size (MiB) | exit status | time (s) | peak RSS (MiB) | rows changed | diagnostic |")
    print("|" + "---|" * 8)
    for r in rows:
        print(f"| {r['case']} | {'yes' if r['dry_run'] else 'no'} | {r['file_mib']:.1f} | {r['status']} "
              f"| {r['seconds']:.1f} | {r['peak_mib']:.1f} | {r['rows_changed']} | `{r['diagnostic']}` |")
    if ENV.get("ATTACK_RESULTS"):
        with open(ENV["ATTACK_RESULTS"], "w") as out:
            json.dump(rows, out, indent=1)
    met = all(isinstance(r["status"], int) and r["status"] >= 0 and (r["status"] == 0 or r["rows_changed"] == 0)
              and r["peak_mib"] <= 3 * r["file_mib"] + 64 for r in rows)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
