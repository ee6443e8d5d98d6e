"""Prints the figures a bench run recorded (BENCH_SUMMARY, or the file given) as one table."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import print_summary  # noqa: E402

if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("BENCH_SUMMARY")
    if not path:
        sys.exit("usage: summary.py FILE (or set BENCH_SUMMARY)")
    print_summary(path)
