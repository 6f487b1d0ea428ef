#!/usr/bin/env python3
"""A key's time to its redrawn screen on a pseudo-terminal.

Starts each program given on a pseudo-terminal of its own, waits for the
menu, then presses a key that is no menu choice ("x") and waits until the
whole menu has been drawn again, many times over; the rounds alternate
the programs, so they share the load of the moment. Prints the median and
the 90th percentile of the time from the key's write to the last byte of
its screen, per program, and, where strace is installed, the system calls
the program makes per key. With --line the keys are typed in a name
instead: after "a" at the menu, each "x" until it is echoed, then Enter
(the name is too long) and the end-of-file character.

    python3 bench/pty_key.py PROGRAM [PROGRAM...] [--keys N] [--rounds R] [--line]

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
NAME_PROMPT = b"Inserisci il nome del passeggero : "
LENGTH_REFUSED = b"Ripeti!!\r\n"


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


class AtTheMenu:
    """Keys at the menu, each answered by the whole menu."""
    answer = MENU_END

    @staticmethod
    def begin(master):
        pass

    @staticmethod
    def end(master):
        os.write(master, b"e")


class InAName:
    """Keys typed in a name, each answered by its echo."""
    answer = b"x"

    @staticmethod
    def begin(master):
        os.write(master, b"a")
        read_until(master, NAME_PROMPT)

    @staticmethod
    def end(master):
        os.write(master, b"\r")
        read_until(master, LENGTH_REFUSED)
        os.write(master, b"\x04")


def type_keys(pid, master, where, keys, times=None):
    """Types keys where asked, each once the answer to the one before has
    come, and ends the program; times gets the seconds of each."""
    try:
        where.begin(master)
        for _ in range(keys):
            began = time.perf_counter()
            os.write(master, b"x")
            read_until(master, where.answer)
            if times is not None:
                times.append(time.perf_counter() - began)
        where.end(master)
        os.waitpid(pid, 0)
    finally:
        os.close(master)


def key_times(program, where, keys):
    """Seconds from each key's write to its whole answer."""
    pid, master = start([program])
    times = []
    type_keys(pid, master, where, keys, times)
    return times


def calls_per_key(program, where, keys):
    """System calls the program makes per key, counted by strace -c over
    a run of keys minus a run without them."""
    if shutil.which("strace") is None:
        return None

    def calls(count):
        with tempfile.NamedTemporaryFile() as log:
            pid, master = start(["/usr/bin/strace", "-f", "-c", "-o", log.name, program])
            type_keys(pid, master, where, count)
            last = open(log.name).read().strip().splitlines()[-1].split()
            return int(last[3]) if last[-1] == "total" else None

    more, fewer = calls(keys), calls(0)
    return None if more is None or fewer is None else (more - fewer) / keys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--keys", type=int, default=500, help="keys a round")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--line", action="store_true", help="keys typed in a name, not at the menu")
    arguments = parser.parse_args()
    where = InAName if arguments.line else AtTheMenu
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    times = {program: [] for program in arguments.programs}
    for _ in range(arguments.rounds):
        for program in arguments.programs:
            times[program] += key_times(program, where, arguments.keys)
    print("%-40s %10s %10s %14s" % ("program", "median us", "p90 us", "calls per key"))
    for program, measured in times.items():
        deciles = statistics.quantiles(measured, n=10)
        calls = calls_per_key(program, where, 200)
        print("%-40s %10.1f %10.1f %14s" % (program, statistics.median(measured) * 1e6, deciles[8] * 1e6,
                                           "-" if calls is None else "%.1f" % calls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
