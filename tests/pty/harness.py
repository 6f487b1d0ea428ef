"""Drives a program on a pseudo-terminal as a user would. A driver imports
everything from here; it lives in three modules, one a job: screen.py, the
screen a terminal draws; terminal.py, the terminal, its waits and the
helpers for a session under an interactive bash; runner.py, the registry
and the runner of a driver's cases.

A driver declares its cases with a Cases registry, each with its options
where it is written:

    case = Cases()

    @case
    def leave_with_e(t): ...                # t: the Terminal, first screen shown

    @case(job_control=True)                 # options of the Terminal
    def stopped(t): ...

    @case(starts_itself=True)               # gets the program, starts its own
    def under_bash(program): ...

    @case.table("where how", [              # one case a row, the columns as
        ("ctrl_c_at_menu", "menu", b"\\x03"),  # the function's arguments
    ])
    def ended_by(t, where, how): ...

and ends with sys.exit(run(sys.argv, case, ...)). Waits are for expected
output, each with a deadline; no case sleeps to let the program catch up.
"""

from runner import Case, Cases, run, run_case, show_screens
from screen import Screen
from terminal import (DEADLINE, PROMPT, SETTINGS, TERMINALS, Failure, Skip, Terminal, bash_session, check,
                      child_environment, describe_settings_difference, describe_status, ended, key_read_mode,
                      leave_bash, program_mode, reset_signals, settings_after, shell, shell_settings, start_job,
                      stop_with_ctrl_z, wait_until_job_stopped)
