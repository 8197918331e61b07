"""Per-request figures from one callgrind dump: instructions, calls of
malloc (and who makes them), and the functions with the largest own cost.

usage: callgrind_summary.py DUMP REQUESTS [TOP]
"""

import re
import subprocess
import sys

LINE = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(<|\*|>)?\s*(.*?)(?: \(([\d,]+)x\))?(?: \[(.*)\])?$")


def entries(dump, tree):
    args = ["callgrind_annotate", "--threshold=100", f"--tree={tree}", dump]
    text = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    for line in text.splitlines():
        m = LINE.match(line)
        if m:
            cost, mark, name, calls, _ = m.groups()
            yield int(cost.replace(",", "")), mark, name, int((calls or "0").replace(",", ""))


def short(name, width=110):
    name = re.sub(r"^(\?\?\?|[^ :]+):", "", name, count=1)
    return name if len(name) <= width else name[: width - 1] + "…"


def main():
    dump, requests = sys.argv[1], int(sys.argv[2])
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 12
    total, own, callers, pending = 0, [], {}, []
    for cost, mark, name, calls in entries(dump, "caller"):
        if mark == "<":
            pending.append((name, calls))
        elif mark == "*":
            own.append((cost, name))
            total += cost  # the sum of own costs: the dump's total is wrong after a thread switch
            callers.setdefault(short(name, 10_000), []).extend(pending)
            pending = []
        else:
            pending = []
    mallocs = callers.get("malloc", [])
    print(f"  {total / requests:9.0f} instructions per request, "
          f"{sum(c for _, c in mallocs) / requests:.1f} malloc calls per request")
    print("  largest own cost (instructions per request):")
    for cost, name in sorted(own, reverse=True)[:top]:
        print(f"    {cost / requests:8.0f}  {short(name)}")
    news = callers.get("operator new(unsigned long)", [])
    if news:
        print("  operator new per request, by caller:")
        for name, calls in sorted(news, key=lambda e: -e[1])[:top]:
            if calls >= requests / 2:
                print(f"    {calls / requests:5.2f}  {short(name)}")


if __name__ == "__main__":
    main()
