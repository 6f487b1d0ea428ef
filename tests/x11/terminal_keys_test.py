#!/usr/bin/env python3
"""The built program inside real terminal emulators, typed at with real key
presses: one key press must be one key, whatever bytes the terminal makes
of it.

Each case starts an X server of its own (Xvfb, on a free display), starts
a terminal emulator there (xterm, urxvt or st) running

    script -qf -I IN -O OUT -c PROGRAM

gives the terminal the input focus (there is no window manager) and presses
keys with xdotool. xdotool goes through XTEST, so the server takes the
presses as a keyboard's and the terminal itself makes the bytes it sends,
as for a person at the keyboard. script logs what the program wrote (OUT),
which the case reads, and what the terminal sent (IN), which a failure
shows.

At the menu each key press must redraw the menu exactly once and do
nothing else: the key is followed by "d" (on the empty list, a notice that
waits for a key) and the program must write one whole menu and then the
notice. Inside a number each key is pressed between two digits, 1, the key,
2, Enter, and the program must echo 12 and take it: the key is refused,
and the digits around it are kept. The numbers fill whole tickets, which
are listed at the end: every field holds 12.

The keys of one typing (at the menu the key, "d" and a key at the
notice; inside a number 1, the key, 2 and Enter) are pressed at once, at
the speed xdotool gives: the program holds its key-read mode from its
first read to its end, so keys that come between two reads are neither
echoed nor held back by the terminal.

In a name, TERMINAL.line_editing_keys presses Up, Left, BackSpace, Home,
Delete, End and Insert to mend a name refused for its hyphen: the ticket
listed must have the mended name.

A key that goes wrong does not stop its case: the failure is noted, the
program is started again in a new terminal, and the case goes on with the
next key; the case fails with the list of the keys that went wrong.

Usage:
    terminal_keys_test.py --list                the case names, one a line
    terminal_keys_test.py PROGRAM [CASE...]     runs the cases (all when none named)

A case is named TERMINAL.PLACE_GROUP, as in xterm.menu_function_keys.
Exit status: 0 when every case passed, 1 when one failed, 77 when every
case run was skipped (a tool missing), 2 for a wrong call.
"""

import collections
import ctypes
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pty"))

from harness import DEADLINE, Cases, Failure, Skip, check, reset_signals, run  # noqa: E402

# ---------------------------------------------------------------- the keys

# A key as it is pressed: the name a failure shows, the keysym given to
# xdotool, and the Num Lock state it needs (None: either).
Key = collections.namedtuple("Key", "name keysym numlock")


def keys(names):
    return [Key(name, name, None) for name in names]


# The terminals that the cases run in, and the programs that start each,
# the first found: Debian names st's stterm, and st too.
TERMINALS = ("xterm", "urxvt", "st")
PROGRAMS = {"st": ("stterm", "st")}


def program_of(terminal):
    """The program that starts the terminal, or None where none is found."""
    return next((program for program in PROGRAMS.get(terminal, (terminal,)) if shutil.which(program)), None)


# Keys that a terminal keeps for itself by default and sends nothing for:
# in all three Shift+Insert pastes the selection; in xterm and urxvt
# Shift+Page Up and Down scroll back and forth.
KEPT_BY_THE_TERMINAL = {
    "xterm": {"shift+Insert", "shift+Prior", "shift+Next"},
    "urxvt": {"shift+Insert", "shift+Prior", "shift+Next"},
    "st": {"shift+Insert"},
}
# Keys whose bytes begin something longer than a key from a keyboard, so
# that the keys pressed at once after them are taken into it: st's
# Ctrl+Delete is ESC [ M, which begins a mouse click.
NOT_ALONE = {
    "xterm": set(),
    "urxvt": set(),
    "st": {"ctrl+Delete"},
}

FUNCTION_KEYS = keys(modifier + "F%d" % number for modifier in ("", "shift+", "ctrl+") for number in range(1, 13))

EDITING_KEYS = keys(modifier + key for modifier in ("", "shift+", "ctrl+")
                    for key in ("Insert", "Delete", "Home", "End", "Prior", "Next"))

ARROWS = keys(modifier + key for modifier in ("", "shift+", "ctrl+", "alt+", "ctrl+shift+")
              for key in ("Up", "Down", "Right", "Left"))

# The keypad with Num Lock off: its cursor and editing keys.
KEYPAD_CURSOR = [Key(name, name, False) for name in ("KP_Home", "KP_Up", "KP_Prior", "KP_Left", "KP_Begin", "KP_Right",
                                                     "KP_End", "KP_Down", "KP_Next", "KP_Insert", "KP_Delete")]
KEYPAD_OPERATORS = keys(("KP_Add", "KP_Subtract", "KP_Multiply", "KP_Divide"))
# With Num Lock on, the same keys are the digits and the point. They are
# pressed by their Num Lock off keysym: asked for KP_7, xdotool would press
# Num Lock itself and leave the lock changed.
KEYPAD_DIGIT = {name: Key(name, keysym, True) for name, keysym in (
    ("KP_7", "KP_Home"), ("KP_8", "KP_Up"), ("KP_9", "KP_Prior"), ("KP_4", "KP_Left"), ("KP_5", "KP_Begin"),
    ("KP_6", "KP_Right"), ("KP_1", "KP_End"), ("KP_2", "KP_Down"), ("KP_3", "KP_Next"), ("KP_0", "KP_Insert"),
    ("KP_Decimal", "KP_Delete"))}
KP_ENTER = Key("KP_Enter", "KP_Enter", None)

# Keys that a terminal sends nothing for, by terminal.
SILENT = {
    "xterm": set(),
    "urxvt": {"KP_Begin"},  # with Num Lock off
    "st": set(),
}

# The keys of each group, at the menu and inside a number. Inside a number
# a group leaves out what a number admits or what ends it (the keypad's
# digits, point and Enter) and types one number on the keypad instead.
MENU_GROUPS = {
    "function_keys": FUNCTION_KEYS,
    "editing_keys": EDITING_KEYS,
    "arrows": ARROWS,
    "keypad": KEYPAD_CURSOR + KEYPAD_OPERATORS + list(KEYPAD_DIGIT.values()) + [KP_ENTER],
}
NUMBER_GROUPS = {
    "function_keys": FUNCTION_KEYS,
    "editing_keys": EDITING_KEYS,
    "arrows": ARROWS,
    "keypad": KEYPAD_CURSOR + KEYPAD_OPERATORS,
}

ONE, TWO, ENTER, D, X, BACKSPACE = keys(("1", "2", "Return", "d", "x", "BackSpace"))
# The digits that the numbers are typed with, and their echo.
DIGIT_ECHO = {ONE: b"1", TWO: b"2", KEYPAD_DIGIT["KP_1"]: b"1", KEYPAD_DIGIT["KP_2"]: b"2"}

# ---------------------------------------------------------------- the screens
#
# What the program writes on a terminal, byte for byte: its line ends are
# the terminal's CR LF, and it echoes and edits the lines typed for names
# and airport codes itself.

CLEAR = b"\x1b[H\x1b[2J\x1b[3J"
TITLE = CLEAR + b"\r\n\t\tbiglietto aereo\r\n\r\n"
MENU_SCREEN = TITLE + (b"\r\n\ta - aggiungi biglietto\r\n\tv - visualizza lista\r\n\td - elimina primo"
                       b"\r\n\te - esci\r\n\r\n\tscelta = ")
EMPTY_NOTICE = b"\r\n Lista gia' vuota!!\r\n"
PAUSE_PROMPT = b"Premere un tasto per continuare . . . "

# One ticket's dialogue from the menu back to the menu: what is typed at
# each step and what the program writes for it, up to the next prompt.
# ("number", AFTER): a number is typed, 12, and echoed; then AFTER.
DATE = [("number", b"mese : "), ("number", b"anno : "), ("number", b"ora : ")]
TICKET_DIALOGUE = [
    ("key", "a", TITLE + b"Inserisci il nome del passeggero : "),
    ("line", "mario rossi", b"\r\ncosto biglietto\r\nprezzo : "),
    ("number", b"tasse : "),
    ("number", b"prezzo totale : 24\r\n\r\nareoporto di partenza (max 3 caratteri) : "),
    ("line", "fco", b"\r\n\r\ndata partenza\r\ngiorno : "),
    *DATE,
    ("number", b"minuti : "),
    ("number", b"\r\naeroporto di arrivo (max 3 caratteri) : "),
    ("line", "lin", b"\r\n\r\ndata ritorno\r\ngiorno : "),
    *DATE,
    ("number", b"minuti : "),
    ("number", b"\r\n\r\ndati inseriti!!"),
    ("key", "x", MENU_SCREEN),
]
# A ticket of that dialogue in the list.
TICKET_SHOWN = (b"nome passeggero : mario rossi\r\nPartenza : fco - 12/12/12 - ore : 12:12\r\n"
                b"Ritorno : lin - 12/12/12 - ore : 12:12\r\n\r\n"
                b"prezzo : 12\r\ntasse : 12\r\nprezzo totale : 24\r\n\r\n")

# The last line of script's logs once the program has ended with status 0.
SCRIPT_DONE = re.compile(rb'\nScript done on [^\n]*\[COMMAND_EXIT_CODE="0"\]\n')


def readable(data):
    """Output or input bytes in words: the screens the program draws by
    name, control bytes by name or number."""
    named = [(MENU_SCREEN, "<menu>"), (TITLE, "<title>"), (EMPTY_NOTICE, "<empty-list notice>"), (b"\x1b", "ESC ")]
    text = bytes(data)
    for screen, name in named:
        text = text.replace(screen, name.encode())
    return "".join(chr(b) if 0x20 <= b < 0x7f else {0x0d: "\\r", 0x0a: "\\n", 0x09: "\\t"}.get(b, "<%02x>" % b)
                   for b in text)


# ---------------------------------------------------------------- processes

def as_started_by_a_user():
    """In a child about to exec: default signal actions, whatever the test
    runner left ignored or blocked; and killed when the test's process
    ends, even by SIGKILL, so that no X server or terminal outlives it."""
    reset_signals()
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGKILL)


def end_child(process, timeout=DEADLINE):
    """Ends a process this one started: SIGTERM, then SIGKILL if it is
    still there after the timeout."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def process_status(pid):
    """The state and the parent of a process (from "pid (command) state
    ppid ...", the command perhaps with spaces), or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[1])
    except (OSError, IndexError, ValueError):
        return None


def parent_of(pid):
    """The parent of a process, or None when it is gone."""
    status = process_status(pid)
    return status[1] if status else None


def end_grandchild(pid, parent):
    """Kills a process that another one started, as long as that one is
    still its parent (so the number is not another process's by now)."""
    if pid is not None and parent_of(pid) == parent:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def xdotool(*arguments, timeout=DEADLINE):
    """Runs xdotool on the display of DISPLAY; returns its output, or None
    when it failed."""
    try:
        done = subprocess.run(["xdotool", *arguments], capture_output=True, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.decode(errors="replace").strip() if done.returncode == 0 else None


class Display:
    """An Xvfb server on a display that no one else uses, for one case."""

    def __init__(self, directory):
        self.log_path = os.path.join(directory, "xvfb.log")
        reading, writing = os.pipe()
        try:
            with open(self.log_path, "wb") as log:
                # -displayfd: the server picks a free display and writes its
                # number once it accepts clients; -noreset: no reset between
                # two terminals, when no client is connected.
                self.process = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(writing), "-nolisten", "tcp", "-noreset"],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, pass_fds=(writing,),
                    preexec_fn=as_started_by_a_user)
            os.close(writing)
            writing = None
            number = b""
            deadline = time.monotonic() + DEADLINE
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                check(remaining > 0, "Xvfb gave no display number in %g s" % DEADLINE)
                if select.select([reading], [], [], remaining)[0]:
                    data = os.read(reading, 16)
                    check(data, "Xvfb ended before it gave a display: %s" % self.log())
                    number += data
        finally:
            os.close(reading)
            if writing is not None:
                os.close(writing)
        self.name = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.name
        # A fresh server starts with Num Lock off.
        self.numlock = False

    def log(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace").strip()

    def press(self, *pressed):
        """Presses the keys, one after the other, with Num Lock as each
        needs it."""
        for key in pressed:
            if key.numlock is not None and key.numlock != self.numlock:
                check(xdotool("key", "Num_Lock") is not None, "xdotool could not press Num Lock")
                self.numlock = key.numlock
        check(xdotool("key", *(key.keysym for key in pressed)) is not None,
              "xdotool could not press %s" % " ".join(key.name for key in pressed))

    def finish(self):
        end_child(self.process)


class Log:
    """A log that script writes, read as it grows; its first line, script's
    own, is not part of it."""

    def __init__(self, path):
        self.path = path
        self.data = b""
        self.start = None
        self.mark = 0

    def read(self):
        try:
            with open(self.path, "rb") as log:
                self.data = log.read()
        except FileNotFoundError:
            return
        if self.start is None and b"\n" in self.data:
            self.start = self.mark = self.data.index(b"\n") + 1

    def rest(self):
        """What came after the mark."""
        self.read()
        return self.data[self.mark:] if self.start is not None else b""

    def skip(self):
        """Moves the mark to the end; returns what it passed."""
        rest = self.rest()
        self.mark += len(rest)
        return rest

    def expect(self, expected, timeout=DEADLINE):
        """Waits until the log shows exactly expected after the mark and
        moves the mark past it. Returns None, or what it showed instead:
        at once when what came cannot become expected, else at the
        deadline."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.rest()
            if shown[:len(expected)] != expected[:len(shown)]:
                return shown
            if len(shown) >= len(expected):
                self.mark += len(expected)
                return None
            if time.monotonic() >= deadline:
                return shown
            time.sleep(0.01)


class Session:
    """The program under script in one terminal window on the display,
    with the input focus. Its first screen, the menu, is shown."""

    def __init__(self, display, terminal, program, directory):
        self.display = display
        self.script = self.program = None
        for name in ("pids", "in", "out"):
            path = os.path.join(directory, name)
            if os.path.exists(path):
                os.unlink(path)
        pids = os.path.join(directory, "pids")
        self.output = Log(os.path.join(directory, "out"))
        self.input = Log(os.path.join(directory, "in"))
        # The shell that the terminal starts notes its own number (script's,
        # after exec) and the window's; the shell that script starts notes
        # its own (the program's, after exec).
        inner = "echo $$ >> %s && exec %s" % (shlex.quote(pids), shlex.quote(program))
        outer = 'echo $$ "$WINDOWID" > %s && exec script -qf -I %s -O %s -c %s' % (
            shlex.quote(pids), shlex.quote(self.input.path), shlex.quote(self.output.path), shlex.quote(inner))
        # A home of its own, so that no resource file of the user's changes
        # what the keys send; the C locale and a known shell for script.
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith(("LC_", "LANG", "XENVIRONMENT", "XAPPLRESDIR", "XUSERFILESEARCHPATH"))}
        environment.update({"HOME": directory, "LC_ALL": "C", "SHELL": "/bin/sh"})
        with open(os.path.join(directory, "terminal.log"), "ab") as log:
            self.terminal = subprocess.Popen([program_of(terminal), "-e", "/bin/sh", "-c", outer], env=environment,
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                             preexec_fn=as_started_by_a_user)
        try:
            self.script, self.window, self.program = self._numbers(pids)
            check(self.output.expect(MENU_SCREEN) is None,
                  "the first screen was not the menu: %s" % readable(self.output.rest()))
            self._focus()
        except BaseException:
            self.finish()
            raise

    def _numbers(self, path):
        deadline = time.monotonic() + DEADLINE
        while True:
            try:
                with open(path) as pids:
                    words = pids.read().split()
            except FileNotFoundError:
                words = []
            if len(words) == 3:
                return int(words[0]), words[1], int(words[2])
            check(self.terminal.poll() is None, "the terminal ended before the program started")
            check(time.monotonic() < deadline, "the program had not started after %g s" % DEADLINE)
            time.sleep(0.01)

    def _focus(self):
        deadline = time.monotonic() + DEADLINE
        while True:
            xdotool("windowfocus", "--sync", self.window, timeout=1)
            if xdotool("getwindowfocus") == self.window:
                return
            check(time.monotonic() < deadline, "the terminal's window %s never had the focus" % self.window)
            time.sleep(0.05)

    def press(self, *pressed):
        """Presses the keys; returns a function that tells what the
        terminal has sent for them so far."""
        self.input.skip()
        self.display.press(*pressed)
        return lambda: readable(self.input.rest()) or "nothing"

    def leave(self):
        """Presses "e" at the menu; the program must end with status 0 and
        write nothing more."""
        self.press(Key("e", "e", None))
        deadline = time.monotonic() + DEADLINE
        while not SCRIPT_DONE.fullmatch(self.output.rest()):
            check(time.monotonic() < deadline, "after 'e' the program wrote %s and had not ended with status 0"
                  % readable(self.output.rest()))
            time.sleep(0.01)
        try:
            self.terminal.wait(DEADLINE)
        except subprocess.TimeoutExpired as expired:
            raise Failure("the terminal was still open %g s after the program ended" % DEADLINE) from expired

    def finish(self):
        end_grandchild(self.program, self.script)
        end_grandchild(self.script, self.terminal.pid)
        end_child(self.terminal)


# ---------------------------------------------------------------- the cases

class KeyWentWrong(Exception):
    pass


def expect(session, expected, sent, what):
    shown = session.output.expect(expected)
    if shown is not None:
        raise KeyWentWrong("%s: the terminal sent %s; expected %s, the program wrote %s"
                           % (what, sent(), readable(expected), readable(shown) or "nothing"))


def press_and_expect(session, pressed, expected, what):
    """Presses the keys; the program must write expected for them."""
    sent = session.press(*pressed)
    expect(session, expected, sent, what)


def at_the_menu(session, key):
    """The key: one menu; then "d": the empty list's notice; then a key at
    the notice: the menu."""
    press_and_expect(session, [key, D, X], MENU_SCREEN + EMPTY_NOTICE + MENU_SCREEN, key.name + ", d, x")


class Tickets:
    """The program in the ticket dialogue: numbers are typed as they come,
    with the other steps in between, ticket after ticket."""

    def __init__(self, session):
        self.session = session
        self.step = 0
        self.tickets = 0

    def _advance(self, until_number):
        """Goes through the steps that are not numbers (and, without
        until_number, through the numbers too, as 12) until the next number
        or the menu."""
        while True:
            step = TICKET_DIALOGUE[self.step]
            if step[0] == "number":
                if until_number:
                    return
                self.number([ONE, TWO, ENTER], "12")
                continue
            kind, typed, after = step
            what = "%s %r in the dialogue" % (kind, typed)
            if kind == "line":
                # A line is echoed and edited by the program: it is typed
                # at once, its last letter first mistyped as "x" and erased
                # with the terminal's own BackSpace, whatever byte it sends.
                pressed = [Key(c, "space" if c == " " else c, None) for c in typed[:-1] + "x"]
                pressed += [BACKSPACE, Key(typed[-1], typed[-1], None), ENTER]
                sent = self.session.press(*pressed)
                echo = typed[:-1].encode() + b"x\b \b" + typed[-1:].encode()
                expect(self.session, echo + b"\r\n" + after, sent, what)
            else:
                press_and_expect(self.session, [Key(typed, typed, None)], after, what)
            self.step = (self.step + 1) % len(TICKET_DIALOGUE)
            if self.step == 0:
                self.tickets += 1
                if not until_number:
                    return

    def number(self, pressed, what):
        """Types a number with the keys, digits, refused keys and Enter: it
        must be echoed as 12 and taken."""
        self._advance(until_number=True)
        after = TICKET_DIALOGUE[self.step][1]
        echo = b"".join(DIGIT_ECHO.get(key, b"") for key in pressed)
        press_and_expect(self.session, pressed, echo + b"\r\n" + after, what)
        self.step += 1

    def finish(self):
        """Completes the ticket under way, then lists the tickets: each
        must show 12 in every field."""
        if self.step:
            self._advance(until_number=False)
        if not self.tickets:
            return
        press_and_expect(self.session, [Key("v", "v", None)] + [X] * (self.tickets + 1),
                         TITLE + TITLE + TICKET_SHOWN * self.tickets + PAUSE_PROMPT + b"\r\n" + MENU_SCREEN,
                         "the list")


def typings(place, group, terminal):
    """What a case types, one entry per key press under test: its name and
    the keys pressed for it (the key alone at the menu; inside a number, 1,
    the key, 2 and Enter)."""
    left_out = KEPT_BY_THE_TERMINAL[terminal] | NOT_ALONE[terminal] | SILENT[terminal]
    tested = [key for key in (MENU_GROUPS if place == "menu" else NUMBER_GROUPS)[group] if key.name not in left_out]
    if place == "menu":
        return [(key.name, [key]) for key in tested]
    typed = [("1, %s, 2, Enter" % key.name, [ONE, key, TWO, ENTER]) for key in tested]
    if group == "keypad":
        # The keypad's own number first: its digits and Enter, Num Lock on.
        digits = [KEYPAD_DIGIT["KP_1"], KEYPAD_DIGIT["KP_2"], KP_ENTER]
        typed.insert(0, ("the keypad's 1, 2, Enter", digits))
    return typed


# Each case: the terminal, the place and the group of keys.
ROWS = [("%s.%s_%s" % (terminal, place, group), terminal, place, group)
        for terminal in TERMINALS
        for place, groups in (("menu", MENU_GROUPS), ("number", NUMBER_GROUPS))
        for group in groups]

case = Cases()


def needs_tools(terminal):
    """Skips the case where the X server, the key presses, script or the
    terminal are missing."""
    for tool in ("Xvfb", "xdotool", "script"):
        if shutil.which(tool) is None:
            raise Skip("no %s" % tool)
    if program_of(terminal) is None:
        raise Skip("no %s" % " or ".join(PROGRAMS.get(terminal, (terminal,))))


def finish_run(session, display, directory):
    """Ends the session and the X server that were started (None for one
    that was not) and removes their folder."""
    if session is not None:
        session.finish()
    if display is not None:
        display.finish()
    shutil.rmtree(directory, ignore_errors=True)


@case.table("terminal place group", ROWS, starts_itself=True)
def terminal_keys(program, terminal, place, group):
    needs_tools(terminal)
    typed = typings(place, group, terminal)
    directory = tempfile.mkdtemp(prefix="ese1-x11-")
    display = session = None
    went_wrong = []
    try:
        display = Display(directory)
        session = Session(display, terminal, program, directory)
        tickets = Tickets(session)
        for what, pressed in typed:
            try:
                if place == "menu":
                    at_the_menu(session, pressed[0])
                else:
                    tickets.number(pressed, what)
            except KeyWentWrong as wrong:
                went_wrong.append(str(wrong))
                session.finish()
                session = Session(display, terminal, program, directory)
                tickets = Tickets(session)
        try:
            if place == "number":
                tickets.finish()
            session.leave()
        except KeyWentWrong as wrong:
            went_wrong.append(str(wrong))
    except Failure as failure:
        # The case cannot go on: it fails with what went wrong before.
        went_wrong.append(str(failure))
    finally:
        finish_run(session, display, directory)
    if went_wrong:
        raise Failure("%d of %d typings went wrong:\n  %s"
                      % (len(went_wrong), len(typed), "\n  ".join(went_wrong)))
    if place == "menu":
        return "%d keys, each one redraw of the menu; exit 0" % len(typed)
    return "%d numbers typed, each 12; %d tickets listed with 12 in every field; exit 0" % (
        len(typed), tickets.tickets)


def letters(text):
    return [Key(c, {" ": "space", "-": "minus"}.get(c, c), None) for c in text]


def wait_for(session, marker, sent, what):
    """Waits until the program has written marker; moves the mark past it."""
    deadline = time.monotonic() + DEADLINE
    while marker not in session.output.rest():
        if time.monotonic() >= deadline:
            raise KeyWentWrong("%s: the terminal sent %s; the program wrote %s, never %s"
                               % (what, sent(), readable(session.output.rest()) or "nothing", readable(marker)))
        time.sleep(0.01)
    rest = session.output.rest()
    session.output.mark += rest.index(marker) + len(marker)


@case.table("terminal", [("%s.line_editing_keys" % terminal, terminal) for terminal in TERMINALS],
            starts_itself=True)
def line_editing_keys(program, terminal):
    """A name refused for its hyphen, brought back with Up and mended with
    Left, BackSpace, Home and Delete, and with End and Insert (overwrite)
    for its last letter: the ticket completed and listed has the mended
    name."""
    needs_tools(terminal)
    directory = tempfile.mkdtemp(prefix="ese1-x11-")
    display = session = None
    try:
        display = Display(directory)
        session = Session(display, terminal, program, directory)
        press_and_expect(session, [Key("a", "a", None)], TICKET_DIALOGUE[0][2], "a at the menu")
        sent = session.press(*letters("mario-rossa"), ENTER)
        wait_for(session, b" Ci sono caratteri non consentiti.Ripeti!!\r\n", sent, "mario-rossa")
        up, left, home, delete, end, insert = (Key(name, name, None)
                                               for name in ("Up", "Left", "Home", "Delete", "End", "Insert"))
        pressed = [up] + [left] * 5 + [BACKSPACE] + letters(" ") + [home, delete] + letters("m")
        # The last letter overwritten: where Insert did nothing the "i"
        # would go in before the "a", where End did nothing at the start.
        pressed += [end, left, insert] + letters("i") + [ENTER]
        sent = session.press(*pressed)
        wait_for(session, TICKET_DIALOGUE[1][2], sent, "Up, Left, BackSpace, Home, Delete, End and Insert")
        tickets = Tickets(session)
        tickets.step = 2
        tickets.finish()
        session.leave()
    except KeyWentWrong as wrong:
        raise Failure(str(wrong)) from wrong
    finally:
        finish_run(session, display, directory)
    return ("Up brought mario-rossa back, Left, BackSpace, Home, Delete, End and Insert mended it: mario rossi"
            " listed; exit 0")


def interrupted(number, frame):
    """SIGTERM, SIGHUP or SIGINT: leave through the cases' clean-up."""
    raise SystemExit(128 + number)


if __name__ == "__main__":
    for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signal_number, interrupted)
    sys.exit(run(sys.argv, case, start=None, ready=None))
