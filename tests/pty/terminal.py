"""A pseudo-terminal with a program on it, typed into and read as a user
would: the terminal and its settings, the waits for what it shows, each
with a deadline, and the helpers for a session under an interactive bash."""

import errno
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import struct
import termios
import time

from screen import Screen

DEADLINE = 10.0  # seconds to wait for expected output
# A UTF-8 terminal's input flag (Linux's value where termios does not name it).
IUTF8 = getattr(termios, "IUTF8", 0o40000)

# Signals the child must start with at their default action, whatever the
# test runner left ignored or blocked.
DEFAULT_SIGNALS = (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP, signal.SIGTSTP,
                   signal.SIGCONT, signal.SIGPIPE, signal.SIGTTIN, signal.SIGTTOU, signal.SIGXFSZ)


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


def program_mode(settings):
    """True when the terminal is in the one mode the program holds from
    its first read to its end: no line editing and no echo (the program
    edits and echoes its lines itself), no CR or NL changed or dropped on
    input, output processed with NL sent as CR NL, and a read returns once
    one byte has come."""
    iflag, oflag, cc = settings[0], settings[1], settings[6]

    def number(value):
        return value if isinstance(value, int) else ord(value)

    return (key_read_mode(settings) and not iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR)
            and oflag & (termios.OPOST | termios.ONLCR) == termios.OPOST | termios.ONLCR
            and number(cc[termios.VMIN]) == 1 and number(cc[termios.VTIME]) == 0)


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


def child_environment(extra=None):
    """The caller's environment in the C locale, with a known TERM and
    prompt, plus extra."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
    env.update({"TERM": "xterm", "LC_ALL": "C", "PS1": "@@$ ", "PS2": "", "HISTFILE": "/dev/null"})
    env.pop("PROMPT_COMMAND", None)
    env.update(extra or {})
    return env


# The terminals of the case that runs, for the transcript of a failure.
TERMINALS = []


class Terminal:
    """A new pseudo-terminal, with argv started on it as session leader
    (as a terminal emulator starts a shell). Reads the master side only
    while a case waits for something.

    Options: ignored, signals the program starts with ignored; job_control,
    argv run as the foreground job of a tiny job-control leader; orphaned,
    argv run in the foreground in an orphaned process group that is not the
    session's (self.job is then its pid, and its status the leader's own);
    output_closed_pipe, standard output a pipe nobody reads; output_pipe,
    standard output a pipe whose reading end the case has, self.pipe (its
    screen shows what goes to standard error only); environment,
    variables added to child_environment(); disabled, control characters
    (termios.VSUSP and the like) switched off on the terminal before argv
    starts; found, a function that changes the settings (a list, as
    termios.tcgetattr gives them) the program will find the terminal in;
    columns, the width of the window; utf8, the terminal a UTF-8 one (its
    settings with IUTF8, its screen showing UTF-8 characters)."""

    def __init__(self, argv, ignored=(), job_control=False, orphaned=False, output_closed_pipe=False,
                 output_pipe=False, environment=None, disabled=(), found=None, columns=80, utf8=False):
        TERMINALS.append(self)
        self.argv = list(argv)
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        if utf8:
            settings = termios.tcgetattr(slave)
            settings[0] |= IUTF8
            termios.tcsetattr(slave, termios.TCSANOW, settings)
        if disabled:
            settings = termios.tcgetattr(slave)
            off = os.fpathconf(slave, "PC_VDISABLE")
            for index in disabled:
                settings[6][index] = bytes([off])
            termios.tcsetattr(slave, termios.TCSANOW, settings)
        if found:
            settings = termios.tcgetattr(slave)
            found(settings)
            termios.tcsetattr(slave, termios.TCSANOW, settings)
        self.before = termios.tcgetattr(self.master)
        self.output = bytearray()
        self.screen = Screen(24, columns, utf8)
        self.mark = 0
        self.status = None
        self.closed = False
        self.events = None
        env = child_environment(environment)
        if job_control or orphaned:
            events_read, events_write = os.pipe()
        self.pipe = None
        if output_pipe:
            self.pipe, pipe_write = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(self.master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                if job_control:
                    os.close(events_read)
                    self._job_control_leader(self.argv, slave, events_write, ignored, env)
                if orphaned:
                    os.close(events_read)
                    self._orphaned_job_leader(self.argv, slave, events_write, ignored, env)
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
                if output_pipe:
                    os.close(self.pipe)
                    os.dup2(pipe_write, 1)
                    os.close(pipe_write)
                reset_signals(ignored)
                os.execve(self.argv[0], self.argv, env)
            except BaseException as error:  # noqa: BLE001 - the child must not return
                os.write(2, ("cannot start %s: %s\n" % (self.argv[0], error)).encode())
            finally:
                os._exit(127)
        os.close(slave)
        if output_pipe:
            os.close(pipe_write)
        self.pid = pid
        if job_control or orphaned:
            os.close(events_write)
            self.events = os.fdopen(events_read, "r")
            self.job = int(self.events.readline())

    @staticmethod
    def _job_control_leader(argv, slave, events, ignored, env):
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
            os.execve(argv[0], argv, env)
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

    @staticmethod
    def _orphaned_job_leader(argv, slave, events, ignored, env):
        """The session leader of a program whose process group is orphaned
        without being the session's, as a job whose shell has died is: the
        group's first process is a child of a process that ends at once, and
        runs argv as its own child in the foreground. The leader reports the
        program's pid on events and ends the way the program ended."""
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        statuses, status_write = os.pipe()
        middle = os.fork()
        if middle == 0:
            if os.fork() != 0:
                os._exit(0)
            # The group's first process, a child of init once middle ends.
            os.close(statuses)
            os.setpgid(0, 0)
            os.tcsetpgrp(slave, os.getpgrp())
            program = os.fork()
            if program == 0:
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.close(events)
                os.close(status_write)
                reset_signals(ignored)
                os.execve(argv[0], argv, env)
            os.write(events, b"%d\n" % program)
            _, status = os.waitpid(program, 0)
            os.write(status_write, b"%d\n" % status)
            os._exit(0)
        os.close(status_write)
        os.waitpid(middle, 0)
        status = int(os.fdopen(statuses).readline() or "-1")
        if os.WIFSIGNALED(status):
            signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
            signal.pthread_sigmask(signal.SIG_SETMASK, [])
            os.kill(os.getpid(), os.WTERMSIG(status))
        os._exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 127)

    def handled_since(self, switches, what, timeout=DEADLINE, pid=None):
        """Waits until the program, having slept at least once since it had
        made `switches` voluntary context switches (see voluntary_switches),
        sleeps again with no signal pending: whatever woke it has been
        handled, and it waits once more. pid: the program's, when it is
        not the terminal's first process (or the job's)."""
        deadline = time.monotonic() + timeout
        pid = pid or (self.job if self.events is not None else self.pid)
        while True:
            with open("/proc/%d/status" % pid) as status:
                fields = dict(line.split(":", 1) for line in status)
            pending = int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)
            if (int(fields["voluntary_ctxt_switches"]) > switches and fields["State"].split()[0] == "S"
                    and pending == 0):
                return
            check(time.monotonic() < deadline, "the program never settled after " + what)
            self.pump(0.01)

    def wait_for_blocking_read(self, what, timeout=DEADLINE, pid=None):
        """Waits until the program sleeps in a read that waits as long as it
        takes: not running, and not in a poll (the wait of a key read for
        the rest of a sequence, which has a timeout). pid: as for
        handled_since."""
        deadline = time.monotonic() + timeout
        pid = pid or (self.job if self.events is not None else self.pid)
        while True:
            with open("/proc/%d/wchan" % pid) as wchan:
                waiting_in = wchan.read().strip()
            if waiting_in not in ("", "0") and "poll" not in waiting_in:
                return
            check(time.monotonic() < deadline, "the program never waited in a read after " + what)
            self.pump(0.005)

    def voluntary_switches(self, pid=None):
        pid = pid or (self.job if self.events is not None else self.pid)
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split(":")[1])
        raise Failure("no context switches in /proc/%d/status" % pid)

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
            self.screen.feed(data)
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

    def wait_for_screen(self, wanted, what, timeout=DEADLINE):
        """Waits until the screen satisfies wanted; returns the screen."""
        deadline = time.monotonic() + timeout
        while True:
            if wanted(self.screen):
                return self.screen
            if time.monotonic() >= deadline or (self.closed and self.reap()):
                raise Failure("the screen never showed %s; it shows:\n%s"
                              % (what, "\n".join("    |" + line for line in self.screen.transcript())))
            self.pump(min(deadline - time.monotonic(), 0.05))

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
                raise Failure("the terminal never became %s: iflag %#o, oflag %#o, lflag %#o"
                              % (what, current[0], current[1], current[3]))
            self.pump(0.01)

    def wait_for_settings_in_the_foreground(self, wanted, what, timeout=DEADLINE):
        """Waits until a job of the shell that leads this terminal holds it
        in the foreground, the settings satisfying wanted: after fg, for
        settings only the job can have made. Until the shell has given the
        terminal to the job its own line editing may hold the terminal in a
        mode of its own (readline's has no line editing and no echo either),
        and keys typed then meet the shell's settings, not the job's; so
        the settings count only while the foreground process group is not
        the shell's, before and after they are read."""
        deadline = time.monotonic() + timeout
        while True:
            before = os.tcgetpgrp(self.master)
            current = self.settings()
            after = os.tcgetpgrp(self.master)
            if before == after != self.pid and wanted(current):
                return current
            if time.monotonic() >= deadline:
                raise Failure("the terminal never became %s with the job in the foreground: foreground group %d "
                              "(the shell's is %d), iflag %#o, oflag %#o, lflag %#o"
                              % (what, after, self.pid, current[0], current[1], current[3]))
            self.pump(0.01)

    def keeps_settings(self, wanted, what, duration):
        """Checks that the terminal settings satisfy wanted all through
        the next duration seconds: for what must not change."""
        deadline = time.monotonic() + duration
        while time.monotonic() < deadline:
            current = self.settings()
            if not wanted(current):
                raise Failure("the terminal stopped being %s: lflag %#o" % (what, current[3]))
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

    def read_pipe(self, text, timeout=DEADLINE):
        """Reads standard output's pipe until text has come; returns what
        came."""
        deadline = time.monotonic() + timeout
        data = b""
        while text not in data:
            remaining = deadline - time.monotonic()
            check(remaining > 0, "waited for %r on standard output; it showed %r" % (text, data[-300:]))
            if select.select([self.pipe], [], [], min(remaining, 0.1))[0]:
                chunk = os.read(self.pipe, 65536)
                check(chunk, "standard output ended before %r: %r" % (text, data[-300:]))
                data += chunk
        return data

    def close_pipe(self):
        """Closes the reading end of standard output's pipe: nobody reads
        what the program writes any more."""
        if self.pipe is not None:
            os.close(self.pipe)
            self.pipe = None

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
        self.close_pipe()
        if self.events is not None:
            self.events.close()

    def check_restored(self):
        after = self.settings()
        check(after == self.before,
              "terminal settings differ after the run: " + describe_settings_difference(self.before, after))
        return "settings restored"


def ended(terminal, expected, timeout=DEADLINE):
    """Checks how the program ended and gives it in words."""
    status = terminal.wait(timeout)
    check(describe_status(status) == expected,
          "the program ended with %s, expected %s" % (describe_status(status), expected))
    return describe_status(status)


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
