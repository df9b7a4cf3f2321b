#!/usr/bin/env python3
"""Two workstations editing the same orders at once: do lost updates still happen silently?

Two processes each run --rounds rounds of load -> change -> save on the same --orders orders of one
database, in the same sequence so that they meet on every order: a round lists the orders, reads
the order of its turn with `order export` (which writes the stored save counter as "Revision"),
changes its operator and stores the file again with `order import --replace`. A save that finds
the order saved meanwhile by the other process is refused (exit 2) and counted as a detected
conflict; every other exit status is an error.

Afterwards every saved file's counter is compared: two successful saves of one order that read
the same counter mean that the second overwrote the first unseen (a silent overwrite), and the
order's final counter must be its first plus the number of successful saves. A benchmark, not a
test: it prints its figures and exits 1 when anything was lost or failed.

    python3 bench/save_conflicts.py --cli build/cli/vedolan-cli [--rounds 100] [--orders 10]
        [--server URI]

With --force every save overwrites whatever it finds (the behaviour before the counters): the
control, whose silent overwrites the comparison must find.

Without --server only a temporary folder is measured; with it (a maintenance database's URI, as
scripts/test-server.sh exports it in VEDOLAN_TEST_PG) a fresh database on that server as well.
Every process gets a temporary home, so that no user's settings take part."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse
from multiprocessing import Process, Queue
from pathlib import Path

NAME = "Конфликт {}"


def run(cli, env, database, *args):
    p = subprocess.run([cli, "--db", database, *args], env=env, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def keys_by_name(cli, env, database):
    code, out, err = run(cli, env, database, "order", "list")
    if code != 0:
        raise RuntimeError(err)
    keys = {}
    for line in out.splitlines():
        fields = line.split("\t")
        keys[fields[3]] = fields[0]
    return keys


def worker(cli, env, database, rounds, orders, who, scratch, results, force):
    saves = []  # (order, counter read) of every successful save
    counts = {"saved": 0, "conflicts": 0, "vanished": 0, "errors": 0}
    messages = []
    for r in range(rounds):
        name = NAME.format(r % orders)
        path = Path(scratch) / f"{who}-{r}.json"
        key = keys_by_name(cli, env, database).get(name)
        code, _, err = run(cli, env, database, "order", "export", key or "0", str(path))
        if code != 0:
            # The other process replaced the order (a new key) between the list and the read.
            counts["vanished"] += 1
            continue
        order = json.loads(path.read_text(encoding="utf-8"))
        order["Oper"] = f"{who}{r}"[:15]
        path.write_text(json.dumps(order, ensure_ascii=False), encoding="utf-8")
        code, _, err = run(cli, env, database, "order", "import", str(path), "--replace",
                           *(["--force"] if force else []))
        if code == 0:
            counts["saved"] += 1
            saves.append((name, order["Revision"]))
        elif code == 2 and "изменен на другом рабочем месте" in err:
            counts["conflicts"] += 1
        else:
            counts["errors"] += 1
            messages.append(err.strip())
    results.put((who, counts, saves, messages[:3]))


def measure(cli, database, rounds, orders, home, force):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
               XDG_DATA_HOME=home + "/data", XDG_CONFIG_DIRS=home + "/etc")
    with tempfile.TemporaryDirectory() as scratch:
        for i in range(orders):
            seed = Path(scratch) / f"seed{i}.json"
            seed.write_text(json.dumps({
                "Name": NAME.format(i), "Number": str(i + 1), "Date": "2026-01-15",
                "Details": [{"Name": "Дверь", "Height": 716, "Width": 396, "Number": 2}],
            }, ensure_ascii=False), encoding="utf-8")
            code, _, err = run(cli, env, database, "order", "import", str(seed))
            if code != 0:
                raise RuntimeError(err)
        first = {}
        for name, key in keys_by_name(cli, env, database).items():
            path = Path(scratch) / "first.json"
            run(cli, env, database, "order", "export", key, str(path))
            first[name] = json.loads(path.read_text(encoding="utf-8"))["Revision"]

        results = Queue()
        started = time.monotonic()
        workers = [Process(target=worker,
                           args=(cli, env, database, rounds, orders, who, scratch, results,
                                 force))
                   for who in ("a", "b")]
        for w in workers:
            w.start()
        outcome = [results.get() for _ in workers]
        for w in workers:
            w.join()
        seconds = time.monotonic() - started

        final = {}
        for name, key in keys_by_name(cli, env, database).items():
            path = Path(scratch) / "final.json"
            run(cli, env, database, "order", "export", key, str(path))
            final[name] = json.loads(path.read_text(encoding="utf-8"))["Revision"]

    totals = {"saved": 0, "conflicts": 0, "vanished": 0, "errors": 0}
    reads = {}
    for _, counts, saves, messages in outcome:
        for k, v in counts.items():
            totals[k] += v
        for name, read in saves:
            reads.setdefault(name, []).append(read)
        for m in messages:
            print("  error:", m)
    silent = sum(len(r) - len(set(r)) for r in reads.values())
    unaccounted = sum(1 for name in first
                      if final.get(name) != first[name] + len(reads.get(name, [])))
    return totals, silent, unaccounted, len(final), seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--orders", type=int, default=10)
    parser.add_argument("--server", default=os.environ.get("VEDOLAN_TEST_PG", ""))
    # The control: every save forced, as before the counters; the silent overwrites must show.
    parser.add_argument("--force", action="store_true")
    args = parser.parse_args()
    cli = str(Path(args.cli).resolve())

    failed = False
    with tempfile.TemporaryDirectory() as home:
        kinds = [("folder", home + "/db")]
        if args.server:
            name = f"save_conflicts_{os.getpid()}"
            subprocess.run(["psql", "-q", args.server, "-c", f"CREATE DATABASE {name}"],
                           check=True)
            parts = urllib.parse.urlsplit(args.server)
            kinds.append(("server", urllib.parse.urlunsplit(parts._replace(path="/" + name))))
        for kind, database in kinds:
            totals, silent, unaccounted, listed, seconds = measure(
                cli, database, args.rounds, args.orders, home, args.force)
            print(f"{kind}: 2 processes x {args.rounds} rounds on {args.orders} orders, "
                  f"{seconds:.1f} s: saved {totals['saved']}, conflicts detected "
                  f"{totals['conflicts']}, read after a replacement {totals['vanished']}, "
                  f"errors {totals['errors']}; silent overwrites {silent}, orders whose counter "
                  f"does not add up {unaccounted}, orders stored {listed}")
            failed |= bool(silent or unaccounted or totals["errors"] or listed != args.orders)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
