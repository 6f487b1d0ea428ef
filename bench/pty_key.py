#!/usr/bin/env python3
"""A key's time to its redrawn screen on a pseudo-terminal.

Starts each program given on a pseudo-terminal of its own, waits for the
menu, then presses a key that is no menu choice ("x") and waits until the
whole menu has been drawn again, many times over; the rounds alternate
the programs, so they share the load of the moment. Prints the median and
the 90th percentile of the time from the key's write to the last byte of
its screen, per program, and, where strace is installed, the system calls
the program makes per key.

    python3 bench/pty_key.py PROGRAM [PROGRAM...] [--keys N] [--rounds R]

Needs Python 3.8 or later (standard library only); Linux for the pty.
"""

import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MENU_END = b"scelta = "


def start(argv):
    """The program on a new pseudo-terminal, its first menu read."""
    pid, master = pty.fork()
    if pid == 0:
        os.environ.update({"TERM": "xterm", "LC_ALL": "C"})
        os.execv(argv[0], argv)
    read_until(master, MENU_END)
    return pid, master


def read_until(master, end):
    data = b""
    while not data.endswith(end):
        select.select([master], [], [], 10)
        chunk = os.read(master, 65536)
        if not chunk:
            raise SystemExit("the program ended before %r" % end)
        data += chunk
    return data


def key_times(program, keys):
    """Seconds from each key's write to its whole screen."""
    pid, master = start([program])
    times = []
    try:
        for _ in range(keys):
            began = time.perf_counter()
            os.write(master, b"x")
            read_until(master, MENU_END)
            times.append(time.perf_counter() - began)
        os.write(master, b"e")
        os.waitpid(pid, 0)
    finally:
        os.close(master)
    return times


def calls_per_key(program, keys):
    """System calls the program makes per key, counted by strace -c over
    a run of keys minus a run without them."""
    if shutil.which("strace") is None:
        return None

    def calls(count):
        with tempfile.NamedTemporaryFile() as log:
            pid, master = start(["/usr/bin/strace", "-f", "-c", "-o", log.name, program])
            try:
                for _ in range(count):
                    os.write(master, b"x")
                    read_until(master, MENU_END)
                os.write(master, b"e")
                os.waitpid(pid, 0)
            finally:
                os.close(master)
            last = open(log.name).read().strip().splitlines()[-1].split()
            return int(last[3]) if last[-1] == "total" else None

    more, fewer = calls(keys), calls(0)
    return None if more is None or fewer is None else (more - fewer) / keys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--keys", type=int, default=500, help="keys a round")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    times = {program: [] for program in arguments.programs}
    for _ in range(arguments.rounds):
        for program in arguments.programs:
            times[program] += key_times(program, arguments.keys)
    print("%-40s %10s %10s %14s" % ("program", "median us", "p90 us", "calls per key"))
    for program, measured in times.items():
        deciles = statistics.quantiles(measured, n=10)
        calls = calls_per_key(program, 200)
        print("%-40s %10.1f %10.1f %14s" % (program, statistics.median(measured) * 1e6, deciles[8] * 1e6,
                                           "-" if calls is None else "%.1f" % calls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
