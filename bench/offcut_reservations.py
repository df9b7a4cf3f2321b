#!/usr/bin/env python3
"""Two workstations calculating against one offcut base at the same time.

Two processes calculate 50 stored orders each (`vedolan-cli calc --order KEY` with the offcut
base) against one base of 20 offcuts, one piece each under its own article, and apply each
order's ledger ("--ledger consume"). Every order is calculated twice: first alone, after which the
order's reservation rows are read from the database and compared with the offcuts its plan laid
out, then with the ledger, whose plan is what the order consumes. At the end the base is checked:

  * no offcut consumed twice (the plans with the ledger took each article at most once),
  * no count below zero and none clamped (the ledger never found fewer pieces than it took),
  * the base holds the 20 pieces less those consumed, and no reservation is left,
  * every plan used only offcuts it had reserved.

A benchmark, not a timed test: it prints the figures and exits 1 when a check failed.

  bench/offcut_reservations.py [--cli build/cli/vedolan-cli] [--server ADMIN_URI] [--orders 50]

Without --server it runs on a database folder in a temporary directory; with it (the URI of a
server's maintenance database, as scripts/test-server.sh exports it in VEDOLAN_TEST_PG) it runs on
a new database of that server as well.
"""

import argparse
import glob
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

MATERIAL = "ЛДСП Белый"
OFFCUTS = 20
CLAMP_TEXT = "было меньше листов"


def run(cli, db, *args, check=True):
    p = subprocess.run([cli, "--db", db, *args], capture_output=True, text=True)
    if check and p.returncode != 0:
        sys.exit(f"{' '.join(args)}: exit {p.returncode}\n{p.stderr}")
    return p


def psql():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/psql"))
    return found[-1] if found else "psql"


def server_database(admin_uri, name):
    subprocess.run([psql(), "-q", admin_uri, "-c", f"DROP DATABASE IF EXISTS {name}"],
                   check=True, capture_output=True)
    subprocess.run([psql(), "-q", admin_uri, "-c", f"CREATE DATABASE {name}"],
                   check=True, capture_output=True)
    u = urllib.parse.urlsplit(admin_uri)
    return urllib.parse.urlunsplit((u.scheme, u.netloc, "/" + name, u.query, u.fragment))


def reserved_of(db, zakaz_no):
    """The order's reservation rows as {article: count}, read from the tables themselves."""
    if db.startswith("postgresql:"):
        out = subprocess.run(
            [psql(), "-At", "-F", "\t", db, "-c",
             f"SELECT res_articul, res_count FROM offres WHERE res_zakaz = {int(zakaz_no)}"],
            check=True, capture_output=True, text=True).stdout
        rows = [line.split("\t") for line in out.splitlines() if line]
    else:
        con = sqlite3.connect(f"file:{os.path.join(db, 'addoth.db')}?mode=ro", uri=True,
                              timeout=30)
        rows = con.execute("SELECT Res_Articul, Res_Count FROM offres WHERE Res_Zakaz = ?",
                           (int(zakaz_no),)).fetchall()
        con.close()
    return {a.strip(): int(c) for a, c in rows}


def used_of(result):
    """The base offcuts a plan laid out, as {article: sheets}."""
    used = {}
    for p in result.get("patterns", []):
        if p["source"] >= 1:
            used[p["name"].strip()] = used.get(p["name"].strip(), 0) + p["repetitions"]
    return used


def prepare(cli, db, work, orders):
    run(cli, db, "material", "add", MATERIAL)
    for i in range(OFFCUTS):
        run(cli, db, "offcut", "add", MATERIAL, "600", "400", "1", f"R{i + 1:02d}")
    keys = []
    for i in range(orders):
        order = os.path.join(work, f"order{i}.json")
        with open(order, "w", encoding="utf-8") as f:
            json.dump({"Name": "Тумба", "Number": str(i + 1), "Date": "2025-01-20",
                       "Matherial": MATERIAL, "ListHeight": 2800, "ListWidth": 2070,
                       "ListDopusk": 2, "Details": [
                           {"Name": "Полка", "Height": 550, "Width": 350, "Number": 2}]},
                      f, ensure_ascii=False)
        keys.append(run(cli, db, "order", "import", order).stdout.strip())
    method = os.path.join(work, "method.json")
    with open(method, "w", encoding="utf-8") as f:
        json.dump({"use_offcut_base": True}, f)
    return keys, method


def workstation(cli, db, work, keys, method, name):
    figures = {"runs": 0, "failed": [], "unreserved": [], "clamped": [], "consumed": {},
               "seconds": []}
    for key in keys:
        out = os.path.join(work, f"{name}-{key}.json")
        for ledger in (False, True):
            start = time.monotonic()
            args = ["calc", "--order", key, "--method", method, "--json", out]
            p = run(cli, db, *(args + (["--ledger", "consume"] if ledger else [])), check=False)
            figures["seconds"].append(time.monotonic() - start)
            figures["runs"] += 1
            if p.returncode != 0:
                figures["failed"].append((key, p.returncode, p.stderr.strip()))
                continue
            with open(out, encoding="utf-8") as f:
                used = used_of(json.load(f))
            if CLAMP_TEXT in p.stderr:
                figures["clamped"].append((key, p.stderr.strip()))
            if ledger:
                for article, n in used.items():
                    figures["consumed"][article] = figures["consumed"].get(article, 0) + n
            else:
                reserved = reserved_of(db, key)
                if any(n > reserved.get(a, 0) for a, n in used.items()):
                    figures["unreserved"].append((key, used, reserved))
    return figures


def bench(cli, db, label, orders):
    with tempfile.TemporaryDirectory(prefix="offres-") as work:
        keys, method = prepare(cli, db, work, 2 * orders)
        start = time.monotonic()
        with ThreadPoolExecutor(2) as pool:
            a = pool.submit(workstation, cli, db, work, keys[:orders], method, "a")
            b = pool.submit(workstation, cli, db, work, keys[orders:], method, "b")
            results = [a.result(), b.result()]
        elapsed = time.monotonic() - start

        consumed = {}
        for r in results:
            for article, n in r["consumed"].items():
                consumed[article] = consumed.get(article, 0) + n
        listed = json.loads(run(cli, db, "offcut", "list", MATERIAL).stdout)
        stock = {row["Add_Articul"].strip(): row["Add_Count"] for row in listed}
        leftover_reservations = sum(row.get("Reserved", 0) for row in listed)

        twice = {a: n for a, n in consumed.items() if n > 1}
        negative = {a: n for a, n in stock.items() if n < 0}
        expected = {f"R{i + 1:02d}": 1 - consumed.get(f"R{i + 1:02d}", 0) for i in range(OFFCUTS)}
        expected = {a: n for a, n in expected.items() if n > 0}
        failed = [f for r in results for f in r["failed"]]
        unreserved = [u for r in results for u in r["unreserved"]]
        clamped = [c for r in results for c in r["clamped"]]
        seconds = sorted(s for r in results for s in r["seconds"])
        ok = not (twice or negative or failed or unreserved or clamped or leftover_reservations
                  or stock != expected)

        print(f"{label}: 2 processes x {orders} orders, {sum(r['runs'] for r in results)} "
              f"calculations in {elapsed:.1f} s (median {seconds[len(seconds) // 2]:.2f} s, "
              f"slowest {seconds[-1]:.2f} s)")
        print(f"  offcuts consumed {sum(consumed.values())} of {OFFCUTS}, by workstation "
              f"{[sum(r['consumed'].values()) for r in results]}; consumed twice {len(twice)}; "
              f"counts below zero {len(negative)}; ledgers clamped {len(clamped)}")
        print(f"  plans using an offcut they had not reserved {len(unreserved)}; failed runs "
              f"{len(failed)}; reservations left {leftover_reservations}; base as expected "
              f"{stock == expected}")
        for f in failed[:5]:
            print("  failed:", f)
        for u in unreserved[:5]:
            print("  unreserved:", u)
        return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                       "cli", "vedolan-cli"))
    parser.add_argument("--server", default=None, help="the URI of a server's maintenance "
                        "database; a new database of it is used besides a folder")
    parser.add_argument("--orders", type=int, default=50, help="orders per process")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    # The settings and the user's files of the runs stay in a folder of their own.
    home = tempfile.mkdtemp(prefix="offres-home-")
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    ok = True
    with tempfile.TemporaryDirectory(prefix="offres-db-") as folder:
        ok = bench(cli, os.path.join(folder, "db"), "folder", args.orders) and ok
    if args.server:
        ok = bench(cli, server_database(args.server, f"offres_{os.getpid()}"), "server",
                   args.orders) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
