#!/usr/bin/env python3
"""The built program on a pseudo-terminal, driven as a user would drive it.

Each case starts the program (or an interactive bash that starts it) on a
new pseudo-terminal, types at it, reads what the screen shows, and checks
how the program ended and that the terminal settings (termios) after the
run are exactly the ones before it. Waits are for expected output, each
with a deadline; no case sleeps to let the program catch up.

Usage:
    pty_test.py --list                the case names, one a line
    pty_test.py PROGRAM [CASE...]     runs the cases (all when none named)

Exit status: 0 when every case passed, 1 when one failed, 77 when every
case run was skipped (CTest's SKIP_RETURN_CODE).
"""

import errno
import fcntl
import os
import random
import re
import resource
import select
import shutil
import signal
import struct
import sys
import termios
import time

DEADLINE = 10.0  # seconds to wait for expected output
MENU = b"scelta = "
NAME_PROMPT = b"Inserisci il nome del passeggero : "
PRICE_PROMPT = b"prezzo : "
TAXES_PROMPT = b"tasse : "
EMPTY_NOTICE = b" Lista gia' vuota!!"

# Signals the child must start with at their default action, whatever the
# test runner left ignored or blocked.
DEFAULT_SIGNALS = (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP, signal.SIGTSTP,
                   signal.SIGCONT, signal.SIGPIPE, signal.SIGTTIN, signal.SIGTTOU)


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def describe_status(status):
    if status is None:
        return "still running"
    if os.WIFEXITED(status):
        return "exit %d" % os.WEXITSTATUS(status)
    if os.WIFSIGNALED(status):
        return "killed by %s" % signal.Signals(os.WTERMSIG(status)).name
    return "status %#x" % status


def key_read_mode(settings):
    """True when line editing and echo are both off, as in a key read."""
    return settings[3] & (termios.ICANON | termios.ECHO) == 0


def describe_settings_difference(before, after):
    names = ["iflag", "oflag", "cflag", "lflag", "ispeed", "ospeed"]
    parts = []
    for i, name in enumerate(names):
        if before[i] != after[i]:
            parts.append("%s %#o -> %#o" % (name, before[i], after[i]))
    for i, (b, a) in enumerate(zip(before[6], after[6])):
        if b != a:
            parts.append("cc[%d] %r -> %r" % (i, b, a))
    return ", ".join(parts) or "none"


def reset_signals(ignored=()):
    """In a child about to exec: default actions, nothing blocked."""
    for number in DEFAULT_SIGNALS:
        signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def child_environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
    env.update({"TERM": "xterm", "LC_ALL": "C", "PS1": "@@$ ", "PS2": "", "HISTFILE": "/dev/null"})
    env.pop("PROMPT_COMMAND", None)
    return env


# The terminals of the case that runs, for the transcript of a failure.
TERMINALS = []


class Terminal:
    """A new pseudo-terminal, with argv started on it as session leader
    (as a terminal emulator starts a shell). Reads the master side only
    while a case waits for something."""

    def __init__(self, argv, ignored=(), job_control=False, output_closed_pipe=False):
        TERMINALS.append(self)
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.before = termios.tcgetattr(self.master)
        self.output = bytearray()
        self.mark = 0
        self.status = None
        self.closed = False
        self.events = None
        if job_control:
            events_read, events_write = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(self.master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                if job_control:
                    os.close(events_read)
                    self._job_control_leader(argv, slave, events_write, ignored)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                if output_closed_pipe:
                    # Standard output a pipe nobody reads any more.
                    reading, writing = os.pipe()
                    os.close(reading)
                    os.dup2(writing, 1)
                    os.close(writing)
                reset_signals(ignored)
                os.execve(argv[0], argv, child_environment())
            except BaseException as error:  # noqa: BLE001 - the child must not return
                os.write(2, ("cannot start %s: %s\n" % (argv[0], error)).encode())
            finally:
                os._exit(127)
        os.close(slave)
        self.pid = pid
        if job_control:
            os.close(events_write)
            self.events = os.fdopen(events_read, "r")
            self.job = int(self.events.readline())

    @staticmethod
    def _job_control_leader(argv, slave, events, ignored):
        """The session leader of a tiny job-control shell: it runs argv as a
        foreground job in its own process group (not orphaned, so Ctrl-Z
        stops it) and reports each change of the job's state on events.
        Unlike a real shell it never touches the terminal settings, so what
        the test sees while the job is stopped is the job's own doing."""
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        job = os.fork()
        if job == 0:
            os.setpgid(0, 0)
            os.tcsetpgrp(slave, os.getpgrp())
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            if slave > 2:
                os.close(slave)
            os.close(events)
            reset_signals(ignored)
            os.execve(argv[0], argv, child_environment())
        try:
            os.setpgid(job, job)
        except OSError:
            pass  # already done by the job itself
        os.tcsetpgrp(slave, job)
        os.write(events, b"%d\n" % job)
        while True:
            _, status = os.waitpid(job, os.WUNTRACED | os.WCONTINUED)
            if os.WIFSTOPPED(status):
                os.write(events, b"stopped\n")
            elif os.WIFCONTINUED(status):
                os.write(events, b"continued\n")
            else:
                os.write(events, ("ended %s\n" % describe_status(status)).encode())
                os._exit(0)

    # ------------------------------------------------------------ reading

    def pump(self, timeout):
        """Reads what the master side has, waiting at most timeout seconds."""
        if self.closed:
            time.sleep(timeout)
            return
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.master, 65536)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            data = b""
        if data:
            self.output += data
        else:
            # Every slave descriptor is closed: nothing more will come.
            self.closed = True

    def expect(self, text, timeout=DEADLINE):
        """Waits until text appears after the mark; returns what came
        between the mark and it, and moves the mark past it."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.output.find(text, self.mark)
            if found >= 0:
                before = bytes(self.output[self.mark:found])
                self.mark = found + len(text)
                return before
            remaining = deadline - time.monotonic()
            if remaining <= 0 or (self.closed and self.reap()):
                raise Failure("waited for %r; the screen showed after the last match: %r; the program: %s"
                              % (text, bytes(self.output[self.mark:])[-300:], describe_status(self.status)))
            self.pump(min(remaining, 0.1))

    def rest(self):
        """What came after the mark so far; moves the mark to the end."""
        text = bytes(self.output[self.mark:])
        self.mark = len(self.output)
        return text

    def send(self, data):
        os.write(self.master, data)

    def settings(self):
        return termios.tcgetattr(self.master)

    def wait_for_settings(self, wanted, what, timeout=DEADLINE):
        """Waits until the terminal settings satisfy wanted."""
        deadline = time.monotonic() + timeout
        while True:
            current = self.settings()
            if wanted(current):
                return current
            if time.monotonic() >= deadline:
                raise Failure("the terminal never became %s: lflag %#o" % (what, current[3]))
            self.pump(0.01)

    def next_event(self, timeout=DEADLINE):
        """The next change of the job's state, from the job-control leader."""
        ready, _, _ = select.select([self.events], [], [], timeout)
        check(ready, "the job-control leader reported nothing in %g s" % timeout)
        return self.events.readline().strip()

    # ------------------------------------------------------------ ending

    def reap(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status is not None

    def wait(self, timeout=DEADLINE):
        """Waits for the program to end, reading its output meanwhile."""
        deadline = time.monotonic() + timeout
        while not self.reap():
            if time.monotonic() >= deadline:
                raise Failure("the program was still running %g s later" % timeout)
            self.pump(0.02)
        # Whatever it wrote last.
        while not self.closed:
            self.pump(0.05)
            if not select.select([self.master], [], [], 0)[0]:
                break
        return self.status

    def close_master(self):
        os.close(self.master)
        self.closed = True

    def finish(self):
        if not self.reap():
            for target in (self.pid, getattr(self, "job", None)):
                if target:
                    try:
                        os.kill(target, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            os.waitpid(self.pid, 0)
        if not self.closed:
            os.close(self.master)
        if self.events is not None:
            self.events.close()

    def check_restored(self):
        after = self.settings()
        check(after == self.before,
              "terminal settings differ after the run: " + describe_settings_difference(self.before, after))
        return "settings restored"


# ---------------------------------------------------------------- the cases

CASES = []


def case(function):
    CASES.append(function)
    return function


def ended(terminal, expected, timeout=DEADLINE):
    """Checks how the program ended and gives it in words."""
    status = terminal.wait(timeout)
    check(describe_status(status) == expected,
          "the program ended with %s, expected %s" % (describe_status(status), expected))
    return describe_status(status)


def into_numeric_entry(terminal):
    """From the menu to the middle of the fare entry, "10" typed."""
    terminal.send(b"a")
    terminal.expect(NAME_PROMPT)
    terminal.send(b"Mario Rossi\n")
    terminal.expect(PRICE_PROMPT)
    terminal.send(b"1")
    terminal.expect(b"1")
    terminal.send(b"0")
    terminal.expect(b"0")
    terminal.wait_for_settings(key_read_mode, "key-read mode")


@case
def menu_key_acts_without_enter_unechoed(t):
    t.send(b"d")
    shown = t.expect(b"\r\n" + EMPTY_NOTICE)
    check(shown == b"", "between the menu and the notice the screen showed %r" % shown)
    t.send(b"x")
    t.expect(MENU)
    t.send(b"e")
    return "'d' shown nothing before the notice; " + ended(t, "exit 0") + ", " + t.check_restored()


@case
def numeric_entry_echoed_once_by_the_program(t):
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.send(b"Mario Rossi\n")
    t.expect(PRICE_PROMPT)
    for key in b"100":
        # The program must be waiting in key-read mode as the prompt shows.
        check(key_read_mode(t.settings()), "the prompt showed before key-read mode was set")
        t.send(bytes([key]))
        t.expect(bytes([key]))
    t.send(b"\r")
    shown = t.expect(TAXES_PROMPT)
    check(t.output.count(b"prezzo : 100\r\n") == 1, "fare echo: %r" % shown)
    check(shown == b"\r\n", "after the fare the screen showed %r" % shown)
    t.send(b"\x03")
    return "screen showed 'prezzo : 100' once; " + ended(t, "killed by SIGINT") + ", " + t.check_restored()


@case
def text_field_echoed_by_the_terminal(t):
    t.send(b"a")
    t.expect(NAME_PROMPT)
    check(not key_read_mode(t.settings()), "key-read mode held during a text field")
    t.send(b"Mario Rossi\n")
    shown = t.expect(b"costo biglietto")
    check(shown == b"Mario Rossi\r\n\r\n", "after the name prompt the screen showed %r" % shown)
    t.send(b"\x03")
    return "name shown once, by the terminal; " + ended(t, "killed by SIGINT") + ", " + t.check_restored()


@case
def type_ahead_in_one_write_is_all_used(t):
    t.send(b"aMario Rossi\n100\r20\rFCO\n")
    t.expect(b"prezzo totale : 120")
    t.expect(b"giorno : ")
    t.send(b"\x03")
    return "'a', name, fare, taxes, airport in one write: total 120 shown, date asked; " + \
        ended(t, "killed by SIGINT") + ", " + t.check_restored()


@case
def split_arrow_is_one_key(t):
    t.send(b"\x1b")
    time.sleep(0.005)  # the split itself, well inside the 50 ms timeout
    t.send(b"[A")
    t.expect(MENU)
    t.send(b"e")
    status = ended(t, "exit 0")
    check(t.output.count(MENU) == 2 and NAME_PROMPT not in t.output,
          "menus drawn %d (expected 2), dialogue started: %s" % (t.output.count(MENU), NAME_PROMPT in t.output))
    return "ESC, 5 ms, '[A': one redraw, no dialogue; " + status + ", " + t.check_restored()


@case
def lone_escape_is_one_key(t):
    start = time.monotonic()
    t.send(b"\x1b")
    t.expect(MENU)
    waited = time.monotonic() - start
    check(0.045 <= waited < 2.0, "the lone Escape was taken after %.3f s" % waited)
    t.send(b"e")
    status = ended(t, "exit 0")
    check(t.output.count(MENU) == 2, "menus drawn: %d, expected 2" % t.output.count(MENU))
    return "one redraw %.0f ms after ESC; %s, %s" % (waited * 1000, status, t.check_restored())


@case
def leave_with_e(t):
    t.send(b"E")
    return ended(t, "exit 0") + ", " + t.check_restored()


@case
def end_of_input_in_a_text_field(t):
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.send(b"\x04")  # Ctrl-D on an empty line: end of input
    return "Ctrl-D at the name: " + ended(t, "exit 1") + ", " + t.check_restored()


def signal_case(where, how):
    """A case that ends the program with a signal at the menu or in the
    middle of a numeric entry, by a key or by kill."""

    def run(t):
        if where == "numeric_entry":
            into_numeric_entry(t)
        else:
            t.wait_for_settings(key_read_mode, "key-read mode")
        if isinstance(how, bytes):
            t.send(how)
            signame = {b"\x03": "SIGINT", b"\x1c": "SIGQUIT"}[how]
        else:
            os.kill(t.pid, how)
            signame = how.name
        return ended(t, "killed by " + signame) + ", " + t.check_restored()

    label = {b"\x03": "ctrl_c", b"\x1c": "ctrl_backslash"}.get(how) if isinstance(how, bytes) else how.name.lower()
    run.__name__ = "%s_at_%s" % (label, where)
    return run


for _where in ("menu", "numeric_entry"):
    for _how in (b"\x03", b"\x1c", signal.SIGTERM, signal.SIGHUP):
        case(signal_case(_where, _how))


@case
def sigterm_in_a_text_field(t):
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.send(b"Mar")
    t.expect(b"Mar")
    os.kill(t.pid, signal.SIGTERM)
    return ended(t, "killed by SIGTERM") + ", " + t.check_restored()


@case
def output_to_a_closed_pipe(t):
    """Standard output a closed pipe, input the terminal: the first prompt
    is written while key-read mode is held, and SIGPIPE follows."""
    t = Terminal([t.program], output_closed_pipe=True)
    try:
        return ended(t, "killed by SIGPIPE") + ", " + t.check_restored()
    finally:
        t.finish()


output_to_a_closed_pipe.starts_itself = True


@case
def sigterm_at_random_moments(t):
    """Twenty runs, each flooded with keys that switch the terminal in and
    out of key-read mode, each ended by SIGTERM after a random delay."""
    t.send(b"e")
    ended(t, "exit 0")
    t.check_restored()
    generator = random.Random(5)
    for _ in range(20):
        run = Terminal([t.program])
        try:
            run.send(b"dx" * 200)
            time.sleep(generator.uniform(0.0, 0.03))
            os.kill(run.pid, signal.SIGTERM)
            ended(run, "killed by SIGTERM")
            run.check_restored()
        finally:
            run.finish()
    return "20 runs killed at random moments: each killed by SIGTERM, settings restored"


def closed_master_case(where, ignored):
    def run(t):
        if where == "numeric_entry":
            into_numeric_entry(t)
        else:
            t.wait_for_settings(key_read_mode, "key-read mode")
        start = time.monotonic()
        t.close_master()
        status = t.wait(timeout=3.0)
        took = time.monotonic() - start
        expected = ("exit 0" if where == "menu" else "exit 1") if ignored else "killed by SIGHUP"
        check(describe_status(status) == expected, "ended with %s, expected %s"
              % (describe_status(status), expected))
        return "%s after %.0f ms (the terminal is gone: no settings to compare)" % (
            describe_status(status), took * 1000)

    run.__name__ = "closed_master_at_%s%s" % (where, "_sighup_ignored" if ignored else "")
    run.options = {"ignored": (signal.SIGHUP,)} if ignored else {}
    return run


for _where in ("menu", "numeric_entry"):
    for _ignored in (False, True):
        case(closed_master_case(_where, _ignored))


@case
def ctrl_z_then_sigcont_without_shell(t):
    """Under a job-control leader that leaves the terminal settings alone:
    what the terminal shows while stopped is the program's own doing."""
    t.wait_for_settings(key_read_mode, "key-read mode")
    t.send(b"\x1a")
    check(t.next_event() == "stopped", "Ctrl-Z did not stop the program")
    stopped = t.settings()
    check(stopped == t.before, "while stopped the settings differ: "
          + describe_settings_difference(t.before, stopped))
    os.kill(t.job, signal.SIGCONT)
    check(t.next_event() == "continued", "SIGCONT did not continue the program")
    t.wait_for_settings(key_read_mode, "key-read mode after SIGCONT")
    t.send(b"d")
    shown = t.expect(b"\r\n" + EMPTY_NOTICE)
    check(shown == b"", "after continuing, 'd' showed %r" % shown)
    t.send(b"xe")
    event = t.next_event()
    check(event == "ended exit 0", "the program " + event)
    return "stopped with the settings restored; after SIGCONT key-read mode again, 'd' acted unechoed; " \
        + event[6:] + ", " + t.check_restored()


ctrl_z_then_sigcont_without_shell.options = {"job_control": True}


# ------------------------------------------------------- under bash -i
#
# A program started straight on a pseudo-terminal is in an orphaned process
# group, where the terminal's Ctrl-Z is dropped: job control needs a shell.
# bash itself puts back its own terminal settings when a job stops or ends,
# which would hide what the program left behind; so the job is a pipeline,
#     { exec PROGRAM; } 3>&1 >/dev/tty | { cat >/dev/null; echo "after=$(stty -g </dev/tty)"; }
# whose second part shows the settings the moment the program has ended (its
# descriptor 3 closes), before bash touches them. bash follows each part of
# a pipeline, so "Stopped" means the program itself has stopped: a program
# still running after that could take the shell's input.

SETTINGS = rb"[0-9a-f]+(?::[0-9a-f]+){16,}"  # as stty -g shows them
PROMPT = b"@@$ "


def bash_session(readline):
    bash = shutil.which("bash")
    if bash is None:
        raise Skip("no bash")
    argv = [bash, "--norc", "--noprofile", "-i"]
    if not readline:
        argv.insert(2, "--noediting")
    terminal = Terminal(argv)
    terminal.expect(PROMPT)
    return terminal


def shell(t, command):
    """Runs a command line at the shell's prompt and waits for the next
    prompt (what is typed before it may be lost); returns what it wrote."""
    # The marker the shell writes differs from the command line echoed.
    t.send(command + b"; echo :$((6*7)):\n")
    shown = t.expect(b":42:")
    t.expect(PROMPT)
    return shown


def shell_settings(t):
    """The settings as a command started by the shell sees them."""
    shown = shell(t, b"stty -g")
    found = re.findall(SETTINGS, shown)
    check(len(found) == 1, "stty -g showed %r" % shown)
    return found[0]


def wait_until_job_stopped(t, state=b"Stopped", timeout=DEADLINE):
    """Asks the shell for its job until the program shows in the given
    state (an asynchronous notice may wait for the next command line)."""
    deadline = time.monotonic() + timeout
    while True:
        shown = shell(t, b"jobs -l")
        program_line = [line for line in shown.split(b"\r\n") if b"[1]" in line]
        if program_line and state in program_line[0]:
            return
        check(time.monotonic() < deadline, "the program never showed as %r: %r" % (state, shown))
        t.pump(0.05)


def stop_with_ctrl_z(t):
    t.send(b"\x1a")
    t.expect(b"Stopped")
    t.expect(PROMPT)


def start_job(t, program, prefix=b"", suffix=b""):
    t.send(b"{ " + prefix + b"exec " + program.encode() + b"; } 3>&1 >/dev/tty | "
           b"{ cat >/dev/null; echo \"after=$(stty -g </dev/tty)\"; }" + suffix + b"\n")


def settings_after(t):
    """What the subshell's stty showed once the program had ended."""
    shown = t.expect(PROMPT)
    found = re.findall(b"after=(" + SETTINGS + b")", shown)
    check(len(found) == 1, "no settings after the program: %r" % shown[-300:])
    return found[0]


def leave_bash(t):
    t.send(b"exit\n")
    t.wait()


def fg_then_d_acts_unechoed(t):
    """Brings the stopped job back with fg: key-read mode must come back,
    and "d" must act at once, unechoed."""
    t.send(b"fg\n")
    t.expect(b"fg\r\n")
    t.expect(b"; }\r\n")  # the job's command line, as bash shows it
    t.wait_for_settings(key_read_mode, "key-read mode after fg")
    t.send(b"d")
    shown = t.expect(b"\r\n" + EMPTY_NOTICE)
    check(shown == b"", "after fg, 'd' showed %r" % shown)


def ctrl_z_fg_case(readline):
    def run(t):
        program = t.program
        t = bash_session(readline)
        try:
            outside = shell_settings(t)
            start_job(t, program)
            t.expect(MENU)
            t.wait_for_settings(key_read_mode, "key-read mode")
            stop_with_ctrl_z(t)
            stopped = shell_settings(t)
            check(stopped == outside, "while stopped: %r, before: %r" % (stopped, outside))
            fg_then_d_acts_unechoed(t)
            t.send(b"x")
            t.expect(MENU)
            t.send(b"e")
            after = settings_after(t)
            check(after == outside, "after the run: %r, before: %r" % (after, outside))
            leave_bash(t)
            return "Ctrl-Z: Stopped, shell's settings; fg: key-read mode again, 'd' acted unechoed; " \
                "after 'e' the settings of before"
        finally:
            t.finish()

    run.__name__ = "ctrl_z_then_fg_under_bash" + ("_readline" if readline else "_noediting")
    run.starts_itself = True
    return run


case(ctrl_z_fg_case(readline=True))
case(ctrl_z_fg_case(readline=False))


@case
def ctrl_z_bg_then_fg_under_bash(t):
    """Continued in the background, the program must not take the
    terminal from the shell; it stops on its read, and after fg the key
    read works as before."""
    program = t.program
    t = bash_session(readline=False)
    try:
        outside = shell_settings(t)
        start_job(t, program)
        t.expect(MENU)
        stop_with_ctrl_z(t)
        t.send(b"bg\n")
        t.expect(b"&\r\n")
        t.expect(PROMPT)
        wait_until_job_stopped(t, b"Stopped (tty input)")  # on its read of the terminal
        background = shell_settings(t)
        check(background == outside, "after bg the shell's terminal is %r, was %r" % (background, outside))
        fg_then_d_acts_unechoed(t)
        t.send(b"xe")
        after = settings_after(t)
        check(after == outside, "after the run: %r, before: %r" % (after, outside))
        leave_bash(t)
        return "bg: stopped on its read, shell's settings untouched; fg: key-read mode, 'd' acted unechoed; " \
            "after 'e' the settings of before"
    finally:
        t.finish()


ctrl_z_bg_then_fg_under_bash.starts_itself = True


@case
def started_in_background_then_fg_under_bash(t):
    """Started with "&" while readline holds the terminal in its own mode:
    the settings the program keeps must be the ones it gets in the
    foreground, not readline's."""
    program = t.program
    t = bash_session(readline=True)
    try:
        outside = shell_settings(t)
        # The program starts once readline holds the terminal for the next
        # command line.
        start_job(t, program, prefix=b"until stty -a | grep -q -- -icanon; do sleep 0.01; done; ",
                  suffix=b" &")
        t.expect(b"[1] ")
        t.expect(PROMPT)
        wait_until_job_stopped(t, b"Stopped (tty output)")  # at its first key read
        t.send(b"fg\n")
        t.expect(b"fg\r\n")
        t.wait_for_settings(key_read_mode, "key-read mode after fg")
        t.send(b"e")
        after = settings_after(t)
        check(after == outside, "after the run: %r, before: %r" % (after, outside))
        leave_bash(t)
        return "stopped until fg, then key read; after 'e' the settings of before, not readline's"
    finally:
        t.finish()


started_in_background_then_fg_under_bash.starts_itself = True


# ---------------------------------------------------------------- driver

def run_case(function, program):
    if getattr(function, "starts_itself", False):
        holder = type("Holder", (), {})()
        holder.program = program
        return function(holder)
    terminal = Terminal([program], **getattr(function, "options", {}))
    terminal.program = program
    try:
        terminal.expect(MENU)
        return function(terminal)
    finally:
        terminal.finish()


def main(argv):
    if argv[1:] == ["--list"]:
        for function in CASES:
            print(function.__name__)
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(argv[1])
    wanted = argv[2:] or [function.__name__ for function in CASES]
    by_name = {function.__name__: function for function in CASES}
    failed = skipped = passed = 0
    for name in wanted:
        function = by_name.get(name)
        if function is None:
            print("unknown case %s" % name, file=sys.stderr)
            return 2
        start = time.monotonic()
        del TERMINALS[:]
        try:
            shown = run_case(function, program)
            passed += 1
            print("PASS %-45s %5.2f s  %s" % (name, time.monotonic() - start, shown))
        except Skip as reason:
            skipped += 1
            print("SKIP %-45s %s" % (name, reason))
        except Failure as failure:
            failed += 1
            print("FAIL %-45s %s" % (name, failure))
            for terminal in TERMINALS[-2:]:
                print("  the screen of %d, whole:" % terminal.pid)
                for line in bytes(terminal.output).split(b"\n"):
                    print("    %r" % line)
        sys.stdout.flush()
    if len(wanted) > 1:
        print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed:
        return 1
    return 77 if skipped and not passed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
