"""What every script that drives the server shares: free ports, the private
MariaDB, a process's /proc figures, clocks and bounded waits, raw HTTP reads,
and the server's fixed answers. The folder above this one is on PYTHONPATH
(scripts/test, bench/run and each tests/*/run put it there)."""

from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
