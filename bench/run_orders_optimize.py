#!/usr/bin/env python3
"""Runs the realistic orders of bench/orders through `vedolan-cli calc`, once with the method alone
and once with the search for fewer sheets (`--optimize SECONDS`), and prints a Markdown table: the
sheets of both, the time the search took to its best plan, and the offcut area of one sheet of the
last pattern of both (the offcuts as the sheet search leaves them, in the grown sizes, mm²), which
is what the search raises when the sheets are equal."""
import argparse
import glob
import json
import subprocess
import sys
import tempfile
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent


def calc(cli, order, out, extra):
    out.unlink(missing_ok=True)
    subprocess.run([cli, "calc", order, "--json", str(out), *extra], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return json.loads(out.read_text(encoding="utf-8")) if out.exists() else None


def last_offcut_area(result):
    last = result["patterns"][-1]
    return sum((r[2] - r[0] + 1) * (r[3] - r[1] + 1) for r in last["offcuts"])


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--cli", default=str(ROOT / "build" / "cli" / "vedolan-cli"))
    ap.add_argument("--orders", default=str(BENCH / "orders" / "*.json"))
    ap.add_argument("--seconds", type=int, default=5)
    ap.add_argument("--threads", type=int, default=2)
    args = ap.parse_args()
    print(f"`--optimize {args.seconds}`, {args.threads} threads.\n")
    print("| order | sheets method | sheets search | time to best | restarts | last-sheet offcut method "
          "| last-sheet offcut search |")
    print("|---|---|---|---|---|---|---|")
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "result.json"
        for order in sorted(glob.glob(args.orders)):
            plain = calc(args.cli, order, out, ["--threads", str(args.threads)])
            best = calc(args.cli, order, out, ["--threads", str(args.threads), "--optimize", str(args.seconds)])
            if not plain or not best:
                print(f"| {Path(order).stem} | failed | | | | | |")
                failed = True
                continue
            o = best["optimize"]
            worse = best["totals"]["sheets"] > plain["totals"]["sheets"]
            failed |= worse
            print(f"| {Path(order).stem} | {plain['totals']['sheets']} | {best['totals']['sheets']} "
                  f"| {o['seconds_to_best']:.2f} s | {o['restarts']:,} | {last_offcut_area(plain):,} "
                  f"| {last_offcut_area(best):,} |", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
