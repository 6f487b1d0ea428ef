#!/usr/bin/env python3
"""Counts the instructions per ticket of a scripted session, and fails when
they rise more than 3 % over the figure kept in bench/instructions.txt.

Builds a Release ese1 as bench/run.py does (in build-bench/ unless told
otherwise), writes the session of 10,000 tickets that bench/run.py times
and the empty session (v, a key, e), and counts both with callgrind: the
figure is the difference over the tickets, the start-up and the leaving
taken out. callgrind counts instructions, not time, so the figure is the
same however loaded the machine is; it moves only with the code, the
compiler and the C library.

    python3 bench/instructions.py [--build-dir DIR] [--no-build]

A change that costs instructions on purpose writes its new figure into
bench/instructions.txt in the same commit, and says why in its body.
"""

import argparse
import os
import shutil
import sys
import tempfile

import run

FIGURE = os.path.join(run.ROOT, "bench", "instructions.txt")
TICKETS = 10000
# How far over the kept figure a count may go.
MOST_RISE = 0.03


def kept_figure(path):
    """The figure of the file: its one line that is not a comment."""
    with open(path, encoding="utf-8") as figure:
        values = [line.strip() for line in figure if line.strip() and not line.startswith("#")]
    if len(values) != 1 or not values[0].isdigit():
        sys.exit("%s: one line with the instructions per ticket expected" % path)
    return int(values[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(run.ROOT, "build-bench"),
                        help="Release build directory (default %(default)s)")
    parser.add_argument("--no-build", action="store_true",
                        help="use the ese1 already built in the build directory")
    args = parser.parse_args()
    valgrind = shutil.which("valgrind")
    if valgrind is None:
        sys.exit("valgrind is not installed: apt-get install valgrind")
    if not args.no_build:
        run.build(args.build_dir)
    program = os.path.join(args.build_dir, "ese1")
    kept = kept_figure(FIGURE)
    with tempfile.TemporaryDirectory() as work:
        session = os.path.join(work, "session")
        empty = os.path.join(work, "empty")
        run.write_session(session, TICKETS)
        with open(empty, "w", encoding="ascii") as out:
            out.write("v e")
        full = run.count_instructions(valgrind, program, session)
        none = run.count_instructions(valgrind, program, empty)
    per_ticket = (full - none) / TICKETS
    most = kept * (1 + MOST_RISE)
    print("instructions per ticket: %.0f (%d in the session of %d tickets, %d in the empty one);"
          " kept in %s: %d, at most %.0f"
          % (per_ticket, full, TICKETS, none, os.path.relpath(FIGURE, run.ROOT), kept, most))
    if per_ticket > most:
        sys.exit("instructions per ticket rose %.1f %% over the kept figure: find the cost, or, if"
                 " it is meant, write the new figure into %s and say why in the commit"
                 % (100 * (per_ticket / kept - 1), os.path.relpath(FIGURE, run.ROOT)))
    if per_ticket < kept * (1 - MOST_RISE):
        print("the count is %.1f %% below the kept figure: write the new figure into %s, so that"
              " the check holds the gain" % (100 * (1 - per_ticket / kept), os.path.relpath(FIGURE, run.ROOT)))


if __name__ == "__main__":
    main()
