#!/usr/bin/env python3
"""Compares two builds of `vedolan-cli` on the design's method: runs every order with one and then
the other, --rounds times in turn (so that both see the same state of the machine), and prints a
Markdown table of the median CPU time (user + system: the machine is shared, so the CPU a run
takes is steadier than its wall time), the peak resident memory, the search nodes and the bytes
a node of the largest search tree costs, with the ratios, and whether the two results are the
same byte for byte.

Bytes per node: (peak memory - the memory of a run with a trivial order) / the nodes of the
largest tree. The largest tree comes from --stats of the build that prints it.

    python3 bench/compare_cli.py --before /tmp/old/vedolan-cli --after build/cli/vedolan-cli \\
        bench/orders/small-40.json bench/orders/small-60.json --instance t7a:fixed

With --restarts N the search for fewer sheets runs N restarts of seed 1 on every order (the result
is then compared without the times the search records; on more than one thread also without its
nodes and its list of better plans, which depend on how the threads ran).

Exit status 1 when a result differs or a run failed."""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
import run_instances  # noqa: E402

STATS = re.compile(r"nodes=(\d+).*?(?:largest_tree=(\d+))?$", re.M)


def comparable(result, restarts, threads):
    """The result without the times of the search, which differ from run to run, and on more than
    one thread without its nodes and the list of better plans: a restart is dropped once the best
    plan's bound rules it out, and which plans were better when they came in depends on how the
    threads ran (the best plan does not)."""
    if not restarts or not result:
        return result
    data = json.loads(result)
    opt = data.get("optimize", {})
    for key in ("seconds", "seconds_to_best") + (("nodes", "improvements") if threads > 1 else ()):
        opt.pop(key, None)
    if "improvements" in opt:
        opt["improvements"] = [step[1:] for step in opt["improvements"]]
    return json.dumps(data, sort_keys=True).encode()


def within(old, new):
    """`new` cut down to the keys of `old`, at every depth: what a newer build adds is left out."""
    if isinstance(old, dict) and isinstance(new, dict):
        return {k: within(old[k], new[k]) for k in old if k in new}
    if isinstance(old, list) and isinstance(new, list) and len(old) == len(new):
        return [within(a, b) for a, b in zip(old, new)]
    return new


def run(cli, order, threads, out, restarts=0):
    out.unlink(missing_ok=True)
    start = time.perf_counter()
    command = [cli, "calc", str(order), "--json", str(out), "--threads", str(threads), "--stats"]
    env = dict(os.environ)
    if restarts:
        command += ["--optimize", "600"]
        env.update(VEDOLAN_SEED="1", VEDOLAN_RESTARTS=str(restarts))
    proc = subprocess.Popen(command, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode("utf-8", "replace")
    m = STATS.search(err)
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss_mb": usage.ru_maxrss / 1024, "ok": os.waitstatus_to_exitcode(status) == 0 and out.exists(),
            "nodes": int(m.group(1)) if m else None,
            "largest": int(m.group(2)) if m and m.group(2) else None,
            "result": comparable(out.read_bytes(), restarts, threads) if out.exists() else b""}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("orders", nargs="*", help="order files")
    ap.add_argument("--instance", action="append", default=[],
                    help="a benchmark instance as NAME:fixed or NAME:rotatable (see run_instances.py)")
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", required=True)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--restarts", type=int, default=0,
                    help="run the search for fewer sheets with this many restarts of seed 1")
    ap.add_argument("--ignore-added", action="store_true",
                    help="compare the results without the keys that only the after build writes")
    args = ap.parse_intermixed_args()

    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        orders = [(Path(o).stem, Path(o)) for o in args.orders]
        for spec in args.instance:
            name, _, kind = spec.partition(":")
            prefix = next(p for n, p, *_ in run_instances.RUNS if n == name)
            path = tmp / f"{name}-{kind}.json"
            path.write_text(json.dumps(run_instances.order_of(prefix, kind == "rotatable")), encoding="utf-8")
            orders.append((f"{name} ({kind})", path))
        trivial = BENCH / "orders" / "bathroom.json"
        base = {side: min(run(cli, trivial, 1, tmp / "base.json")["rss_mb"] for _ in range(3))
                for side, cli in (("before", args.before), ("after", args.after))}

        print(f"Median CPU time of {args.rounds} runs in turn, {args.threads} thread(s); memory of a trivial order: "
              f"{base['before']:.0f} MB before, {base['after']:.0f} MB after.\n")
        print("| order | nodes | largest tree | before | after | speed-up | peak before | peak after "
              "| bytes/node before | bytes/node after | leaner | same result |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|")
        failed = False
        for name, path in orders:
            runs = {"before": [], "after": []}
            for _ in range(args.rounds):
                for side, cli in (("before", args.before), ("after", args.after)):
                    runs[side].append(run(cli, path, args.threads, tmp / f"{side}.json", args.restarts))
            ok = all(r["ok"] for side in runs for r in runs[side])
            if ok and args.ignore_added:
                first = json.loads(runs["before"][0]["result"])
                same = all(json.loads(r["result"]) == first for r in runs["before"]) and all(
                    within(first, json.loads(r["result"])) == first for r in runs["after"])
            else:
                same = ok and len({r["result"] for side in runs for r in runs[side]}) == 1
            failed |= not same
            b = statistics.median(r["cpu"] for r in runs["before"])
            a = statistics.median(r["cpu"] for r in runs["after"])
            pb = max(r["rss_mb"] for r in runs["before"])
            pa = max(r["rss_mb"] for r in runs["after"])
            largest = next((r["largest"] for side in runs for r in runs[side] if r["largest"]), None)
            nodes = runs["after"][0]["nodes"]
            big = largest and largest >= 100_000  # smaller trees are lost in the noise
            nb = (pb - base["before"]) * 1048576 / largest if big else 0
            na = (pa - base["after"]) * 1048576 / largest if big else 0
            if nb > 0 and na > 0:
                per_node = f"{nb:.0f} | {na:.0f} | {nb / na:.2f}"
            else:  # a small tree: no more memory than the trivial order
                per_node = "— | — | —"
            print(f"| {name} | {nodes:,} | {largest or 0:,} | {b:.2f} s | {a:.2f} s | {b / a:.2f} | {pb:.0f} MB "
                  f"| {pa:.0f} MB | {per_node} | {'yes' if same else 'NO'} |", flush=True)
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
