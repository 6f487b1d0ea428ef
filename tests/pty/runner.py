"""The runner of a driver's cases: the Cases registry, and run(), which
lists them or runs them and reports each with what it showed."""

import os
import sys
import time

from terminal import TERMINALS, Failure, Skip


# ---------------------------------------------------------------- the cases

class Case:
    """One case: its name, the function and the arguments it is called
    with, whether it starts its own terminals, and the options of the
    terminal the runner starts for it."""

    def __init__(self, name, function, arguments, starts_itself, options):
        self.name = name
        self.function = function
        self.arguments = arguments
        self.starts_itself = starts_itself
        self.options = options


class Cases:
    """The cases of a driver, in the order they are declared.

    @cases, or @cases(OPTIONS), declares the function as one case named
    after it; @cases.table(COLUMNS, ROWS) declares one case a row. OPTIONS
    are the Terminal's options, or starts_itself=True for a case that is
    given the program and starts its terminals itself."""

    def __init__(self):
        self.by_name = {}

    def __call__(self, function=None, *, starts_itself=False, **options):
        def declare(function):
            self._add(Case(function.__name__, function, {}, starts_itself, options))
            return function

        return declare(function) if function is not None else declare

    def table(self, columns, rows, *, starts_itself=False, options=None, **shared_options):
        """Each row is a case name followed by one value a column; the
        function gets the values as keyword arguments. options, when
        given, computes a row's Terminal options from its values."""
        columns = columns.split()

        def declare(function):
            for name, *values in rows:
                if len(values) != len(columns):
                    raise ValueError("case %s: %d values for %d columns" % (name, len(values), len(columns)))
                arguments = dict(zip(columns, values))
                row_options = dict(shared_options, **(options(**arguments) if options else {}))
                self._add(Case(name, function, arguments, starts_itself, row_options))
            return function

        return declare

    def _add(self, declared):
        if declared.name in self.by_name:
            raise ValueError("two cases named %s" % declared.name)
        self.by_name[declared.name] = declared

    def names(self):
        return list(self.by_name)


# ---------------------------------------------------------------- runner

USAGE = """Usage:
    %(script)s --list                the case names, one a line
    %(script)s PROGRAM [CASE...]     runs the cases (all when none named)

Exit status: 0 when every case passed, 1 when one failed, 77 when every
case run was skipped (CTest's SKIP_RETURN_CODE), 2 for a wrong call."""


def run_case(declared, program, start, ready):
    if declared.starts_itself:
        return declared.function(program, **declared.arguments)
    terminal = start(program, **declared.options)
    try:
        ready(terminal)
        return declared.function(terminal, **declared.arguments)
    finally:
        terminal.finish()


def show_screens(terminals):
    for terminal in terminals:
        print("  the screen of %d, whole:" % terminal.pid)
        for line in bytes(terminal.output).split(b"\n"):
            print("    %r" % line)


def run(argv, cases, start, ready, show=show_screens):
    """The driver's main: lists or runs the cases. start(program, **options)
    gives the Terminal of a case; ready(terminal) waits for its first
    screen; show(terminals) prints the screens of a failed case."""
    if argv[1:] == ["--list"]:
        for name in cases.names():
            print(name)
        return 0
    if len(argv) < 2:
        print(USAGE % {"script": os.path.basename(argv[0])}, file=sys.stderr)
        return 2
    program = os.path.abspath(argv[1])
    wanted = argv[2:] or cases.names()
    failed = skipped = passed = 0
    for name in wanted:
        declared = cases.by_name.get(name)
        if declared is None:
            print("unknown case %s" % name, file=sys.stderr)
            return 2
        began = time.monotonic()
        del TERMINALS[:]
        try:
            shown = run_case(declared, program, start, ready)
            passed += 1
            print("PASS %-45s %5.2f s  %s" % (name, time.monotonic() - began, shown))
        except Skip as reason:
            skipped += 1
            print("SKIP %-45s %s" % (name, reason))
        except Failure as failure:
            failed += 1
            print("FAIL %-45s %s" % (name, failure))
            show(TERMINALS[-2:])
        sys.stdout.flush()
    if len(wanted) > 1:
        print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed:
        return 1
    return 77 if skipped and not passed else 0
