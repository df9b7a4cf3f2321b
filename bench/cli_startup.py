#!/usr/bin/env python3
"""What a short run of `vedolan-cli` costs: the CPU time (user + system, steadier than the wall
time on a shared machine) and the peak resident memory of each command, the median of --runs
fresh processes (the peak through GNU time, /usr/bin/time), and the shared libraries the run loads (from the dynamic loader's own record,
LD_DEBUG=files, which also names what is opened later with dlopen). It builds nothing.

    python3 bench/cli_startup.py --cli build/cli/vedolan-cli [--runs 20] [ORDER.json ...]
    python3 bench/cli_startup.py --cli /tmp/old/vedolan-cli --cli build/cli/vedolan-cli

With several --cli the programs run in turn, run by run, so that each sees the same state of the
machine.

The default order is the kitchen (bench/orders/kitchen.json, 94 pieces). Every run gets a
temporary home, so that no user's settings or database take part. Exit status 1 when a run
failed."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

BENCH = Path(__file__).resolve().parent
TIME = "/usr/bin/time"  # GNU time, for the peak memory
WATCHED = ("libQt6Gui", "libQt6Sql", "libQt6DBus", "libdbus")
LOADED = re.compile(r"file=(\S+) \[0\];\s+(?:needed|dynamically loaded) by", re.M)


def commands(order, scratch):
    result = scratch / "result.json"
    return [
        ("calc ORDER --json FILE", ["calc", str(order), "--json", str(result)]),
        ("calc ORDER (stdout)", ["calc", str(order)]),
        ("--help", ["--help"]),
    ]


def measure(cli, args, env, scratch):
    """CPU seconds and peak resident kB of one run each. The peak comes from /usr/bin/time, whose
    own is small: a child started by this script would count the script's own resident pages,
    which it shares until it runs the program (and the kernel keeps that peak)."""
    proc = subprocess.Popen([cli] + args, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{cli} {' '.join(args)} ended with {status}")
    peak = scratch / "peak.txt"
    subprocess.run([TIME, "-f", "%M", "-o", str(peak), cli] + args, env=env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return usage.ru_utime + usage.ru_stime, int(peak.read_text().split()[-1])


def libraries(cli, args, env):
    """The shared objects the run loads, by name."""
    env = dict(env, LD_DEBUG="files")
    proc = subprocess.run([cli] + args, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return sorted({os.path.basename(name) for name in LOADED.findall(proc.stderr)})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", action="append", help="the program (repeat to compare)")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("orders", nargs="*", default=[str(BENCH / "orders" / "kitchen.json")])
    options = parser.parse_args()
    programs = [str(Path(cli).resolve()) for cli in options.cli or ["build/cli/vedolan-cli"]]

    print("| order | command | program | CPU ms (median) | peak MB (median) | libraries | "
          "Qt Gui / Sql / DBus |")
    print("|---|---|---|---|---|---|---|")
    failed = False
    for order in options.orders:
        with tempfile.TemporaryDirectory() as scratch:
            scratch = Path(scratch)
            home = scratch / "home"
            (home / ".config").mkdir(parents=True)
            env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_DATA_HOME=str(home / ".local/share"),
                       XDG_CONFIG_DIRS=str(scratch / "etc"))
            env.pop("VEDOLAN_DB", None)
            for label, args in commands(Path(order).resolve(), scratch):
                runs = {cli: [] for cli in programs}
                try:
                    for _ in range(options.runs):
                        for cli in programs:
                            runs[cli].append(measure(cli, args, env, scratch))
                except RuntimeError as error:
                    print(error, file=sys.stderr)
                    failed = True
                    continue
                for cli in programs:
                    cpu = statistics.median(r[0] for r in runs[cli]) * 1000
                    rss = statistics.median(r[1] for r in runs[cli]) / 1024
                    loaded = libraries(cli, args, env)
                    watched = [w for w in WATCHED if any(name.startswith(w) for name in loaded)]
                    print(f"| {Path(order).stem} | `{label}` | {cli} | {cpu:.1f} | {rss:.1f} | "
                          f"{len(loaded)} | {', '.join(watched) or 'none'} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
