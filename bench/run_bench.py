#!/usr/bin/env python3
"""Runs the benchmark orders through `vedolan-cli calc --stats`, once on one thread and once on N,
and prints a Markdown table of wall time, peak memory, search nodes and the cutting result.

Every run is a fresh process; its peak resident memory comes from wait4(). A run shorter than a
second is repeated (--repeat) and the best time is kept. Results are compared with
bench/baseline.json (sheets used and detail/material yield per order); --write-baseline stores
the current ones. Exit status 1 when a result got worse, the two thread counts disagree or a run
did not place every detail."""
import argparse
import glob
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent
STATS = re.compile(r"nodes=(\d+) pool_peak_bytes=(\d+) node_bytes=(\d+) patterns=(\d+)")


def run_once(cli, order, threads, timeout, workdir):
    """One calc run in a fresh process: wall seconds, peak RSS in KB, exit code, result, stats."""
    out = Path(workdir) / "result.json"
    err = Path(workdir) / "stderr.txt"
    out.unlink(missing_ok=True)
    with open(err, "wb") as errf:
        start = time.perf_counter()
        proc = subprocess.Popen([cli, "calc", order, "--json", str(out), "--threads", str(threads), "--stats"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errf)
        timed_out = threading.Event()

        def kill():
            timed_out.set()
            proc.send_signal(signal.SIGKILL)

        timer = threading.Timer(timeout, kill)
        timer.start()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)
    run = {"wall": wall, "rss_kb": usage.ru_maxrss, "code": proc.returncode, "timeout": timed_out.is_set(),
           "result": None, "stats": None, "stderr": err.read_text(encoding="utf-8", errors="replace").strip()}
    if not run["timeout"] and out.exists():
        run["result"] = json.loads(out.read_text(encoding="utf-8"))
    m = STATS.search(run["stderr"])
    if m:
        run["stats"] = dict(zip(("nodes", "pool_peak_bytes", "node_bytes", "patterns"), map(int, m.groups())))
    return run


def measure(cli, order, threads, timeout, repeat, workdir):
    best = run_once(cli, order, threads, timeout, workdir)
    peak = best["rss_kb"]
    for _ in range(repeat - 1):
        if best["timeout"] or best["wall"] >= 1.0:
            break
        again = run_once(cli, order, threads, timeout, workdir)
        peak = max(peak, again["rss_kb"])
        if again["wall"] < best["wall"]:
            best = again
    best["rss_kb"] = peak
    return best


def figures(run):
    """Sheets and yield of a finished run, or None."""
    res = run["result"]
    if not res or not res.get("totals"):
        return None
    t = res["totals"]
    return {"sheets": t["sheets"], "yield": round(t["detail_area"] / t["material_area"], 6) if t["material_area"] else 0.0,
            "complete": bool(res["complete"])}


def fmt_time(run, timeout):
    return f"> {timeout:g} s (killed)" if run["timeout"] else f"{run['wall']:.3f} s"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--orders", default=str(BENCH / "orders" / "*.json"), help="glob of order files")
    ap.add_argument("--cli", default=str(ROOT / "build" / "cli" / "vedolan-cli"), help="path of vedolan-cli")
    ap.add_argument("--threads", type=int, default=os.cpu_count() or 1, help="thread count of the second run")
    ap.add_argument("--timeout", type=float, default=300, help="seconds before a run is killed (default 300)")
    ap.add_argument("--repeat", type=int, default=3, help="runs of an order shorter than 1 s; best time kept")
    ap.add_argument("--baseline", default=str(BENCH / "baseline.json"))
    ap.add_argument("--write-baseline", action="store_true", help="store the current sheets and yields")
    args = ap.parse_args()

    orders = sorted(glob.glob(args.orders))
    if not orders:
        sys.exit(f"no orders match {args.orders}")
    if not os.access(args.cli, os.X_OK):
        sys.exit(f"{args.cli} not found; build it with scripts/build.sh")
    baseline_path = Path(args.baseline)
    baseline = json.loads(baseline_path.read_text(encoding="utf-8")) if baseline_path.exists() else {}
    N = args.threads

    header = ["order", "kinds", "pieces", "1 thread", f"{N} threads", "speed-up", "peak MB", "nodes",
              "bytes/node", "sheets", "yield", "complete", "bounded", "1 = N", "baseline"]
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join(["---"] * len(header)) + "|", flush=True)

    failed = False
    new_baseline = dict(baseline)
    notes = []
    with tempfile.TemporaryDirectory() as workdir:
        for order in orders:
            name = Path(order).stem
            data = json.loads(Path(order).read_text(encoding="utf-8"))
            details = data.get("Details", [])
            pieces = sum(d.get("Number", 0) for d in details) * data.get("ComplNum", 1)
            one = measure(args.cli, order, 1, args.timeout, args.repeat, workdir)
            many = measure(args.cli, order, N, args.timeout, args.repeat, workdir)

            speedup = "—" if one["timeout"] or many["timeout"] else f"{one['wall'] / many['wall']:.2f}"
            peak = max(one["rss_kb"], many["rss_kb"]) / 1024
            st1, stn = one["stats"], many["stats"]
            nodes = "—"
            node_bytes = "—"
            if st1 or stn:
                nodes = f"{st1['nodes']:,}" if st1 else "—"
                if st1 and stn and stn["nodes"] != st1["nodes"]:
                    nodes += f" / {stn['nodes']:,}"
                node_bytes = str((st1 or stn)["node_bytes"])

            f1, fn = figures(one), figures(many)
            fig = f1 or fn
            refused = (one["result"] or {}).get("refused") or (many["result"] or {}).get("refused")
            if refused:
                notes.append(f"{name}: refused — {refused.get('message', '').replace(chr(13), ' ')}")
                failed = True
            elif one["timeout"] or many["timeout"]:
                killed = " and ".join(f"{t} thread(s)" for t, r in ((1, one), (N, many)) if r["timeout"])
                notes.append(f"{name}: killed after {args.timeout:g} s on {killed}")
            elif not fig:
                notes.append(f"{name}: no result — {(one['stderr'] or many['stderr'])[-300:]}")
            sheets = str(fig["sheets"]) if fig else "—"
            yld = f"{fig['yield'] * 100:.2f} %" if fig else "—"
            complete = ("yes" if fig["complete"] else "**no**") if fig else "—"
            if fig and not fig["complete"]:
                failed = True
            if any(r["timeout"] for r in (one, many)):
                failed = True
            bounded_runs = [any(p.get("bounded") for p in r["result"]["patterns"]) for r in (one, many) if r["result"]]
            bounded = ("yes" if any(bounded_runs) else "no") if bounded_runs else "—"

            if one["result"] and many["result"]:
                same = all(one["result"].get(k) == many["result"].get(k) for k in ("complete", "patterns", "totals"))
                identical = "yes" if same else "**DIFFER**"
                failed |= not same
            else:
                identical = "—"

            base = baseline.get(name)
            if not fig:
                verdict = "—"
            elif not base:
                verdict = "new"
            else:
                worse = []
                if fig["sheets"] > base["sheets"]:
                    worse.append(f"sheets {base['sheets']}→{fig['sheets']}")
                if fig["yield"] < base["yield"] - 1e-6:
                    worse.append(f"yield {base['yield'] * 100:.2f}→{fig['yield'] * 100:.2f} %")
                if base.get("complete", True) and not fig["complete"]:
                    worse.append("incomplete")
                if worse:
                    verdict = "**WORSE** " + ", ".join(worse)
                    failed = True
                elif fig["sheets"] < base["sheets"] or fig["yield"] > base["yield"] + 1e-6:
                    verdict = "better"
                else:
                    verdict = "same"
            if f1:
                new_baseline[name] = f1

            row = [name, str(len(details)), str(pieces), fmt_time(one, args.timeout), fmt_time(many, args.timeout),
                   speedup, f"{peak:.1f}", nodes, node_bytes, sheets, yld, complete, bounded, identical, verdict]
            print("| " + " | ".join(row) + " |", flush=True)

    for note in notes:
        print(f"\n- {note}")
    if args.write_baseline:
        baseline_path.write_text(json.dumps(dict(sorted(new_baseline.items())), ensure_ascii=False, indent=1) + "\n",
                                 encoding="utf-8")
        print(f"\nbaseline written to {baseline_path}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
