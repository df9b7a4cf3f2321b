#!/usr/bin/env python3
"""Runs the ten benchmark instances (CSV: one sheet, parts with counts) with parts of fixed
orientation and with parts that may turn, through `vedolan-cli calc --optimize SECONDS`, and prints
a Markdown table: the sheets of the method without the search, the sheets of the search after
--early seconds and at the end, the lower bound the program proves and the best-known value, with
the totals. A run whose plan meets the lower bound ends early (the plan is optimal).

Sizes are scaled ×10 (mm), kerf 0, trim 0, no offcut rule. Fixed orientation: every part has
texture on a sheet with grain. One process a run: the search reports the time of each better plan,
so one run of SECONDS gives both columns."""
import argparse
import csv
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent
INSTANCES = ROOT.parent / "shared" / "bench-instances"
SCALE = 10

# name, file prefix, best-known sheets (fixed, rotatable): the published 3-stage values, which are
# guillotine plans; t4a and t7a: 2 (no guillotine plan of one sheet is known).
RUNS = [
    ("Class_01_40_1", "berkey1987/Class_01.2bp_40_1", 10, 9),
    ("Class_05_100_1", "berkey1987/Class_05.2bp_100_1", 24, 24),
    ("Class_07_100_1", "martello1998/Class_07.2bp_100_1", 27, 25),
    ("Class_10_100_1", "martello1998/Class_10.2bp_100_1", 15, 14),
    ("gcut1d", "cintra2008_1bintype/gcut1d", 294, 294),
    ("gcut9d", "cintra2008_1bintype/gcut9d", 131, 131),
    ("t4a", "hopper2000/t4a", 2, 2),
    ("t7a", "hopper2000/t7a", 2, 2),
    ("CW1", "fayard1998/CW1", 9, 9),
    ("STS2", "tschoke1995/STS2", 12, 12),
]


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def order_of(prefix, rotatable):
    base = INSTANCES / prefix
    sheet = read_csv(f"{base}_bins.csv")[0]
    details = []
    for row in read_csv(f"{base}_items.csv"):
        details.append({"Name": f"P{row['ID']}", "Height": int(row["HEIGHT"]) * SCALE,
                        "Width": int(row["WIDTH"]) * SCALE, "Number": int(row.get("COPIES") or 1),
                        "Texture": 0 if rotatable else 1})
    height, width = int(sheet["HEIGHT"]) * SCALE, int(sheet["WIDTH"]) * SCALE
    return {"Name": Path(prefix).name, "Date": "2026-01-01", "Matherial": "bench", "ListHeight": height,
            "ListWidth": width, "ListDopusk": 0, "DopuskList": 0, "MaxRez": max(height, width),
            "ListTexture": 0 if rotatable else 1, "OthodH": 0, "OthodW": 0, "OthodS": 0,
            "ComplNum": 1, "Details": details}


def run(cli, order, seconds, threads, workdir):
    path = Path(workdir) / "order.json"
    out = Path(workdir) / "result.json"
    path.write_text(json.dumps(order), encoding="utf-8")
    out.unlink(missing_ok=True)
    proc = subprocess.run([cli, "calc", str(path), "--json", str(out), "--optimize", str(seconds),
                           "--threads", str(threads)], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if not out.exists():
        return None, proc.stderr.strip()[-300:]
    return json.loads(out.read_text(encoding="utf-8")), ""


def sheets_by(result, seconds):
    """The best plan's sheets once the search had run `seconds`."""
    opt = result["optimize"]
    best = opt["start_sheets"]
    for t, sheets in opt["improvements"]:
        if t <= seconds:
            best = sheets
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cli", default=str(ROOT / "build" / "cli" / "vedolan-cli"))
    ap.add_argument("--seconds", type=int, default=30, help="time limit of the search")
    ap.add_argument("--early", type=int, default=10, help="the earlier column, seconds")
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--only", default="", help="run only instances whose name contains this")
    args = ap.parse_args()
    if not os.access(args.cli, os.X_OK):
        sys.exit(f"{args.cli} not found")

    header = ["instance", "parts", "method", f"search {args.early} s", f"search {args.seconds} s",
              "lower bound", "best-known", "restarts", "seconds to best"]
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join(["---"] * len(header)) + "|", flush=True)
    totals = [0, 0, 0, 0]
    bound_total = 0
    worse = []
    above = []
    with tempfile.TemporaryDirectory() as workdir:
        for name, prefix, fixed, turned in RUNS:
            if args.only not in name:
                continue
            for rotatable, known in ((False, fixed), (True, turned)):
                label = f"{name} {'R' if rotatable else 'O'}"
                order = order_of(prefix, rotatable)
                parts = sum(d["Number"] for d in order["Details"])
                result, error = run(args.cli, order, args.seconds, args.threads, workdir)
                if not result or not result.get("complete"):
                    print(f"| {label} | {parts} | — | — | — | — | {known} | — | {error or 'incomplete'} |",
                          flush=True)
                    continue
                opt = result["optimize"]
                row = [opt["start_sheets"], sheets_by(result, args.early), opt["sheets"], known]
                if row[2] > row[0]:
                    worse.append(label)
                bound = opt.get("lower_bound", 0)
                if bound > known or bound > row[2]:
                    above.append(label)
                bound_total += bound
                totals = [a + b for a, b in zip(totals, row)]
                print(f"| {label} | {parts} | {row[0]} | {row[1]} | {row[2]} | {bound} | {known} | "
                      f"{opt['restarts']:,} | {opt['seconds_to_best']:.1f} s |", flush=True)
    gap = (totals[2] - totals[3]) / totals[3] * 100 if totals[3] else 0.0
    print(f"| **total** | | {totals[0]} | {totals[1]} | {totals[2]} | {bound_total} | {totals[3]} | | |")
    print(f"\nsearch at {args.seconds} s: {gap:+.2f} % against the best-known total")
    if worse:
        print("worse than the method: " + ", ".join(worse))
    if above:
        print("lower bound above a plan or the best-known value: " + ", ".join(above))
    sys.exit(1 if worse or above else 0)


if __name__ == "__main__":
    main()
