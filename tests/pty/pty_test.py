#!/usr/bin/env python3
"""The built program on a pseudo-terminal, driven as a user would drive it.

Each case starts the program (or an interactive bash that starts it) on a
new pseudo-terminal, types at it, reads what the screen shows, and checks
how the program ended and that the terminal settings (termios) after the
run are exactly the ones before it. The terminal, the waits and the runner
are in terminal.py and runner.py (imported through harness.py).

Usage:
    pty_test.py --list                the case names, one a line
    pty_test.py PROGRAM [CASE...]     runs the cases (all when none named)

Exit status: 0 when every case passed, 1 when one failed, 77 when every
case run was skipped (CTest's SKIP_RETURN_CODE).
"""

import fcntl
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

from harness import (DEADLINE, PROMPT, Cases, Failure, Skip, Terminal, bash_session, check,
                     describe_settings_difference, describe_status, ended, key_read_mode, leave_bash, program_mode, run, settings_after, shell, shell_settings,
                     start_job, stop_with_ctrl_z, wait_until_job_stopped)

MENU = b"scelta = "
NAME_PROMPT = b"Inserisci il nome del passeggero : "
PRICE_PROMPT = b"prezzo : "
TAXES_PROMPT = b"tasse : "
EMPTY_NOTICE = b" Lista gia' vuota!!"

case = Cases()


def into_the_fare(t):
    """From the menu to the fare entry, waiting for keys."""
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.send(b"Mario Rossi\n")
    t.expect(PRICE_PROMPT)
    t.wait_for_settings(key_read_mode, "key-read mode")


def d_acts_unechoed(t, after):
    """Types "d" with the menu shown: the program must act on it at once,
    showing nothing of it, the notice of the empty list right after the
    menu. after: when, for the message of a failure."""
    t.send(b"d")
    shown = t.expect(b"\r\n" + EMPTY_NOTICE)
    check(shown == b"", "%s, 'd' showed %r before the notice" % (after, shown))


def waiting_at(t, where):
    """Takes the program to where a case types its key, and waits until it
    waits there: "menu"; "numeric_entry", in the middle of the fare, "10"
    typed; "text_field", in the middle of the name, "Mar" typed."""
    if where == "numeric_entry":
        into_the_fare(t)
        for key in (b"1", b"0"):
            t.send(key)
            t.expect(key)
    elif where == "text_field":
        t.send(b"a")
        t.expect(NAME_PROMPT)
        t.send(b"Mar")
        t.expect(b"Mar")
        t.wait_for_settings(program_mode, "the program's mode")
    else:
        t.wait_for_settings(key_read_mode, "key-read mode")


@case
def menu_key_acts_without_enter_unechoed(t):
    d_acts_unechoed(t, "at the menu")
    t.send(b"x")
    t.expect(MENU)
    t.send(b"e")
    return "'d' shown nothing before the notice; " + ended(t, "exit 0") + ", " + t.check_restored()


# The sessions of terminal_sessions.json and their screens, which the
# browser cases of the web page check as well (web/browser_test.mjs).
SESSIONS = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal_sessions.json")))
MENU_SCREEN = SESSIONS["screens"]["menu"]


@case
def redraw_starts_at_the_top_left(t):
    """A key that is not a menu letter redraws the menu on an emptied
    screen, from its top left corner, whatever the screen showed before."""
    t.send(b"x")
    t.expect(MENU)
    lines = t.screen.lines()
    check(lines[:len(MENU_SCREEN)] == MENU_SCREEN and not any(lines[len(MENU_SCREEN):]),
          "the screen after the redraw: %r" % lines)
    check((t.screen.row, t.screen.column) == (9, 17), "the cursor at %r" % ((t.screen.row, t.screen.column),))
    t.send(b"e")
    return "the menu alone on the screen, from the top left, cursor after the prompt; " + ended(t, "exit 0")


@case(starts_itself=True)
def keys_typed_before_the_first_menu_count(program):
    """Keys typed while the program is still starting (here: before it is
    even started) are all read: taking the terminal's mode must not throw
    away what is typed ahead."""
    # Starts the program once the keys wait in the terminal's input.
    waiter = ("import fcntl, os, struct, sys, termios, time\n"
              "while struct.unpack('i', fcntl.ioctl(0, termios.FIONREAD, b'0000'))[0] < 3:\n"
              "    time.sleep(0.01)\n"
              "os.execv(sys.argv[1], sys.argv[1:])\n")
    t = Terminal([sys.executable, "-c", waiter, program])
    try:
        # "d", its key, Enter (a redraw) and "e": the line end makes the
        # waiting keys count for FIONREAD in line mode.
        t.send(b"dx\ne")
        shown = ended(t, "exit 0")
        check(t.output.count(EMPTY_NOTICE) == 1 and t.output.count(MENU) == 3,
              "what the program wrote: %r" % bytes(t.output))
        return "'d', its key, Enter and 'e' typed before the start: notice, two redraws; " + shown + ", " + \
            t.check_restored()
    finally:
        t.finish()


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
def text_field_echoed_by_the_program(t):
    """The terminal stays in the program's mode through a text field, and
    the name typed shows once, echoed by the program."""
    t.send(b"a")
    t.expect(NAME_PROMPT)
    check(program_mode(t.settings()), "the prompt showed before the program's mode was held")
    t.send(b"Mario Rossi\n")
    shown = t.expect(b"costo biglietto")
    check(shown == b"Mario Rossi\r\n\r\n", "after the name prompt the screen showed %r" % shown)
    t.send(b"\x03")
    return "name shown once, by the program; " + ended(t, "killed by SIGINT") + ", " + t.check_restored()


@case
def type_ahead_in_one_write_is_all_used(t):
    t.send(b"aMario Rossi\n100\r20\rFCO\n")
    t.expect(b"prezzo totale : 120")
    t.expect(b"giorno : ")
    t.send(b"\x03")
    return "'a', name, fare, taxes, airport in one write: total 120 shown, date asked; " + \
        ended(t, "killed by SIGINT") + ", " + t.check_restored()


def drain(t):
    """Reads all that a program waiting in a read has written."""
    while True:
        size = len(t.output)
        t.pump(0.02)
        if len(t.output) == size:
            return


# The most a split arrow's two writes may lie apart for the case to tell
# anything: the program's wait for the rest of a key (50 ms) starts after
# the first write, so bytes written within it are always in time.
SPLIT_WITHIN = 0.04


@case
def split_arrow_is_one_key(t):
    """ESC, then "[A" 5 ms later: one key, the menu drawn once again. On a
    loaded machine the second write may come too late to tell; such a try
    counts for nothing and the next one is made."""
    for tries in range(1, 21):
        t.wait_for_blocking_read("the menu")
        menus = t.output.count(MENU)
        start = time.monotonic()
        t.send(b"\x1b")
        time.sleep(0.005)
        t.send(b"[A")
        split = time.monotonic() - start
        t.expect(MENU)
        t.wait_for_blocking_read("the split arrow")
        drain(t)
        redraws = t.output.count(MENU) - menus
        if split < SPLIT_WITHIN:
            check(redraws == 1, "ESC and '[A' %.0f ms apart drew the menu %d times" % (split * 1000, redraws))
            break
    else:
        raise Failure("in 20 tries the two writes never came within %.0f ms" % (SPLIT_WITHIN * 1000))
    t.send(b"e")
    status = ended(t, "exit 0")
    check(NAME_PROMPT not in t.output, "the dialogue started")
    return "ESC, %.0f ms, '[A': one redraw (try %d); %s, %s" % (split * 1000, tries, status, t.check_restored())


@case
def lone_escape_is_one_key(t):
    start = time.monotonic()
    t.send(b"\x1b")
    t.expect(MENU)
    waited = time.monotonic() - start
    check(waited >= 0.045, "the lone Escape was taken after %.3f s" % waited)
    t.send(b"e")
    status = ended(t, "exit 0")
    check(t.output.count(MENU) == 2, "menus drawn: %d, expected 2" % t.output.count(MENU))
    return "one redraw %.0f ms after ESC; %s, %s" % (waited * 1000, status, t.check_restored())


# Far above the escape timeout (50 ms): a keyboard's pause between the bytes
# of a sequence, long enough that a program busy on a loaded machine has
# still read the bytes before it.
PAUSE = 0.4


@case.table("sequence", [
    ("alt_bracket_then_d_at_the_menu", b"\x1b["),
    ("alt_o_then_d_at_the_menu", b"\x1bO"),
    ("csi_cut_in_its_parameters_then_d_at_the_menu", b"\x1b[1;"),
    ("ss3_cut_in_its_parameters_then_d_at_the_menu", b"\x1bO5"),
    ("linux_function_key_cut_then_d_at_the_menu", b"\x1b[["),
    ("sco_f1_then_d_at_the_menu", b"\x1b[M"),
])
def sequence_cut_by_a_pause_at_the_menu(t, sequence):
    """The start of a sequence, then nothing: once the terminal has been
    quiet for the escape timeout the sequence is one key (the menu is
    drawn again), and the "d" typed after it is a key of its own."""
    start = time.monotonic()
    t.send(sequence)
    t.expect(MENU)
    waited = time.monotonic() - start
    check(waited >= 0.045, "the sequence was taken as a key after %.3f s" % waited)
    d_acts_unechoed(t, "after the redraw")
    t.send(b"x")
    t.expect(MENU)
    t.send(b"e")
    status = ended(t, "exit 0")
    check(NAME_PROMPT not in t.output, "the dialogue started")
    return "%r a key after %.0f ms, then 'd' acted; %s, %s" % (sequence, waited * 1000, status, t.check_restored())


def fare_taken(t, fare):
    """Enter ends the fare: it must have been taken as fare."""
    t.send(b"\r")
    shown = t.expect(TAXES_PROMPT)
    check(t.output.count(PRICE_PROMPT + fare + b"\r\n") == 1 and b"Ripeti" not in shown,
          "the fare was not taken as %r: %r" % (fare, bytes(t.output[-200:])))


@case
def alt_bracket_then_digits_in_a_number(t):
    """Alt+[ in the middle of the fare, then, after a pause, more digits:
    they count. The "1" typed with Alt+[ shows once the program has read
    both and waits for the rest of the sequence; it waits in a plain read
    again once the pause has ended the sequence."""
    into_the_fare(t)
    t.send(b"1\x1b[")
    t.expect(b"1")
    time.sleep(PAUSE)  # the keyboard's pause
    t.wait_for_blocking_read("Alt+[")
    t.send(b"2")
    t.expect(b"2")
    fare_taken(t, b"12")
    t.send(b"\x03")
    return "'1', Alt+[, %.0f ms, '2': fare 12; %s, %s" % (
        PAUSE * 1000, ended(t, "killed by SIGINT"), t.check_restored())


# A mouse click as xterm reports it: ESC [ M, then the button, the column
# and the row, each as 32 plus its value.
def mouse_click(column, row):
    return b"\x1b[M " + bytes([32 + column, 32 + row])


@case
def mouse_click_at_the_menu(t):
    """A click in column 69 reports an "e": the click is one key, which
    draws the menu again, and the program goes on."""
    t.send(mouse_click(69, 6))
    t.expect(MENU)
    d_acts_unechoed(t, "after the click")
    t.send(b"xe")
    status = ended(t, "exit 0")
    check(t.output.count(MENU) == 3, "menus drawn: %d, expected 3" % t.output.count(MENU))
    return "click in column 69: one redraw, the program went on; %s, %s" % (status, t.check_restored())


@case
def mouse_click_in_a_number(t):
    """A click in column 21 reports a "5": inside the fare it is one key
    that no entry admits, and the digits around it are the fare."""
    into_the_fare(t)
    t.send(b"1")
    t.expect(b"1")
    t.send(mouse_click(21, 6) + b"2")
    t.expect(b"2")
    fare_taken(t, b"12")
    t.send(b"\x03")
    return "'1', a click in column 21, '2': fare 12; %s, %s" % (ended(t, "killed by SIGINT"), t.check_restored())


# ------------------------------ a terminal's replies and 8-bit controls

DATE_PROMPTS = (b"giorno : ", b"mese : ", b"anno : ", b"ora : ", b"minuti : ")
PAUSE_PROMPT = b"Premere un tasto per continuare . . . "
DEPARTURE_PROMPT = b"areoporto di partenza (max 3 caratteri) : "
ARRIVAL_PROMPT = b"aeroporto di arrivo (max 3 caratteri) : "

# A ticket's dialogue, after "a" at the menu: each prompt and what is typed
# at it, up to the key that ends the dialogue.
TICKET_STEPS = ([(NAME_PROMPT, b"Mario Rossi\n"), (PRICE_PROMPT, b"100\r"), (TAXES_PROMPT, b"20\r"),
                 (DEPARTURE_PROMPT, b"FCO\n")]
                + list(zip(DATE_PROMPTS, (b"1\r", b"2\r", b"2027\r", b"9\r", b"5\r")))
                + [(ARRIVAL_PROMPT, b"LIN\n")]
                + list(zip(DATE_PROMPTS, (b"10\r", b"2\r", b"2027\r", b"18\r", b"30\r")))
                + [(b"dati inseriti!!", b"x")])


def add_ticket(t, name):
    """From the menu through the whole dialogue for a ticket of name, and
    back to the menu."""
    t.send(b"a")
    for prompt, typed in TICKET_STEPS:
        t.expect(prompt)
        t.send(name + b"\n" if prompt == NAME_PROMPT else typed)
    t.expect(MENU)


@case.table("reply tickets", [
    # What another program's queries leave behind: xterm's background
    # colour, ended by BEL, whose "d"s would delete the tickets and whose
    # "e" would leave; its version, and its foreground colour, ended by ST.
    ("background_colour_reply_at_the_menu", b"\x1b]11;rgb:0000/dada/eeee\x07", (b"mario rossi", b"anna bianchi")),
    ("version_reply_at_the_menu", b"\x1bP>|XTerm(390)\x1b\\", ()),
    ("foreground_colour_reply_at_the_menu", b"\x1b]10;rgb:aaaa/aaaa/aaaa\x1b\\", ()),
    # Up and F1 from a terminal that sends 8-bit controls, and Up with its
    # CSI encoded in UTF-8.
    ("csi_in_8_bits_at_the_menu", b"\x9bA", ()),
    ("ss3_in_8_bits_at_the_menu", b"\x8fP", ()),
    ("csi_in_utf8_at_the_menu", b"\xc2\x9bA", ()),
])
def reply_at_the_menu(t, reply, tickets):
    """A terminal's reply to a query, or a key in 8-bit controls, arrives
    at the menu after the tickets are in: it is one key, which draws the
    menu again once; none of its bytes chooses anything, and the list
    shown after it holds every ticket."""
    for name in tickets:
        add_ticket(t, name)
    t.wait_for_settings(key_read_mode, "key-read mode")
    t.rest()
    t.send(reply)
    t.expect(MENU)
    t.send(b"v")
    listed = [b"nome passeggero : " + name for name in reversed(tickets)] or [b"Lista vuota!!!"]
    shown = t.expect(listed[0])
    check(MENU not in shown and NAME_PROMPT not in shown and b"Elemento eliminato" not in shown,
          "between the reply and the list the screen showed %r" % shown)
    for text in listed[1:]:
        t.send(b"x")
        t.expect(text)
    if tickets:
        t.send(b"x")
    t.expect(PAUSE_PROMPT)
    t.send(b"x")
    t.expect(MENU)
    t.send(b"e")
    return "%r: one redraw, then the list of %d tickets; %s, %s" % (
        reply, len(tickets), ended(t, "exit 0"), t.check_restored())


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


@case.table("where how signame", [
    ("ctrl_c_at_menu", "menu", b"\x03", "SIGINT"),
    ("ctrl_backslash_at_menu", "menu", b"\x1c", "SIGQUIT"),
    ("sigterm_at_menu", "menu", signal.SIGTERM, "SIGTERM"),
    ("sighup_at_menu", "menu", signal.SIGHUP, "SIGHUP"),
    ("ctrl_c_at_numeric_entry", "numeric_entry", b"\x03", "SIGINT"),
    ("ctrl_backslash_at_numeric_entry", "numeric_entry", b"\x1c", "SIGQUIT"),
    ("sigterm_at_numeric_entry", "numeric_entry", signal.SIGTERM, "SIGTERM"),
    ("sighup_at_numeric_entry", "numeric_entry", signal.SIGHUP, "SIGHUP"),
    ("sigterm_in_a_text_field", "text_field", signal.SIGTERM, "SIGTERM"),
])
def ended_by_a_signal(t, where, how, signame):
    """The program ended with a signal at the menu or in the middle of a
    numeric entry or a name, by a key (how is bytes) or by kill."""
    waiting_at(t, where)
    if isinstance(how, bytes):
        t.send(how)
    else:
        os.kill(t.pid, how)
    return ended(t, "killed by " + signame) + ", " + t.check_restored()


@case(starts_itself=True)
def output_to_a_closed_pipe(program):
    """Standard output a closed pipe, input the terminal: the first prompt
    is written while key-read mode is held, and SIGPIPE follows."""
    t = Terminal([program], output_closed_pipe=True)
    try:
        return ended(t, "killed by SIGPIPE") + ", " + t.check_restored()
    finally:
        t.finish()


@case
def sigterm_at_random_moments(t):
    """Twenty runs, each flooded with keys that switch the terminal in and
    out of key-read mode, each ended by SIGTERM after a random delay."""
    t.send(b"e")
    ended(t, "exit 0")
    t.check_restored()
    generator = random.Random(5)
    for _ in range(20):
        run = Terminal(t.argv)
        try:
            run.send(b"dx" * 200)
            time.sleep(generator.uniform(0.0, 0.03))
            os.kill(run.pid, signal.SIGTERM)
            ended(run, "killed by SIGTERM")
            run.check_restored()
        finally:
            run.finish()
    return "20 runs killed at random moments: each killed by SIGTERM, settings restored"


@case.table("where ignored expected", [
    ("closed_master_at_menu", "menu", (), "killed by SIGHUP"),
    ("closed_master_at_menu_sighup_ignored", "menu", (signal.SIGHUP,), "exit 0"),
    ("closed_master_at_numeric_entry", "numeric_entry", (), "killed by SIGHUP"),
    ("closed_master_at_numeric_entry_sighup_ignored", "numeric_entry", (signal.SIGHUP,), "exit 1"),
], options=lambda where, ignored, expected: {"ignored": ignored})
def closed_master(t, where, ignored, expected):
    """The terminal closed under the program, which starts with the signals
    in ignored ignored."""
    waiting_at(t, where)
    start = time.monotonic()
    t.close_master()
    status = t.wait(timeout=3.0)
    took = time.monotonic() - start
    check(describe_status(status) == expected, "ended with %s, expected %s"
          % (describe_status(status), expected))
    return "%s after %.0f ms (the terminal is gone: no settings to compare)" % (
        describe_status(status), took * 1000)


def stopped_and_continued(t):
    """Ctrl-Z under the job-control leader, then SIGCONT: while stopped the
    terminal has the settings found."""
    t.send(b"\x1a")
    check(t.next_event() == "stopped", "Ctrl-Z did not stop the program")
    stopped = t.settings()
    check(stopped == t.before, "while stopped the settings differ: "
          + describe_settings_difference(t.before, stopped))
    os.kill(t.job, signal.SIGCONT)
    check(t.next_event() == "continued", "SIGCONT did not continue the program")


@case.table("stops", [
    ("ctrl_z_then_sigcont_without_shell", 1),
    ("ctrl_z_twice_then_sigcont_without_shell", 2),
], job_control=True)
def ctrl_z_then_sigcont_without_shell(t, stops):
    """Under a job-control leader that leaves the terminal settings alone:
    what the terminal shows while stopped is the program's own doing, at
    every stop, not only the first."""
    t.wait_for_settings(key_read_mode, "key-read mode")
    for stop in range(stops):
        stopped_and_continued(t)
        t.wait_for_settings(key_read_mode, "key-read mode after SIGCONT %d" % (stop + 1))
        d_acts_unechoed(t, "after continuing %d" % (stop + 1))
        t.send(b"x")
        t.expect(MENU)
    t.send(b"e")
    event = t.next_event()
    check(event == "ended exit 0", "the program " + event)
    return "stopped %d times, each with the settings restored; after each SIGCONT key-read mode, 'd' acted " \
        "unechoed; %s, %s" % (stops, event[6:], t.check_restored())


@case(job_control=True)
def ctrl_z_inside_a_name_then_sigcont(t):
    """Ctrl-Z half-way through a name: stopped with the settings found
    given back; after SIGCONT the program's mode again, and the letters
    typed before the stop are still the name's."""
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.send(b"Mar")
    t.expect(b"Mar")
    stopped_and_continued(t)
    t.wait_for_settings(program_mode, "the program's mode after SIGCONT")
    t.send(b"io\r")
    name = b"mario"
    name_taken(t, NAME_PROMPT.decode() + "Mario", name)
    t.send(b"e")
    event = t.next_event()
    check(event == "ended exit 0", "the program " + event)
    return "stopped with the settings restored; after SIGCONT the program's mode, name %r; %s, %s" % (
        name, event[6:], t.check_restored())


def with_terminal_shim(what, variable, value):
    """A Terminal's environment in which support/refuse_mode.cpp, loaded
    into the program, does what, as the variable set to value tells it."""
    library = os.environ.get("ESE1_REFUSE_MODE_LIBRARY")
    if not library:
        raise Skip("ESE1_REFUSE_MODE_LIBRARY names no library that " + what)
    return {"LD_PRELOAD": library, variable: value}


def refusing_terminal(rule):
    """A Terminal's environment in which the program's tcsetattr refuses its
    mode as rule says ("PASS:REFUSE")."""
    return with_terminal_shim("refuses the mode", "ESE1_REFUSE_MODE", rule)


def refused_then_held(t, when):
    """The program's mode was refused, so its read waits for a line in the
    settings found: a line "x" gives it the key x and Enter, two redraws,
    and the next read must take the mode."""
    t.send(b"x\n")
    t.expect(MENU)
    t.expect(MENU)
    t.wait_for_settings(key_read_mode, "key-read mode after the refusal " + when)
    d_acts_unechoed(t, "after the refusal " + when)
    t.send(b"xe")


@case(starts_itself=True)
def mode_refused_at_the_first_read_is_taken_at_the_next(program):
    """A terminal that refuses the mode leaves the program unheld, and the
    next read that waits tries again."""
    t = Terminal([program], environment=refusing_terminal("0:1"))
    try:
        t.expect(MENU)
        refused_then_held(t, "at the first read")
        return "refused once, then key-read mode at the next read, 'd' acted unechoed; " + ended(t, "exit 0") + \
            ", " + t.check_restored()
    finally:
        t.finish()


@case(starts_itself=True)
def mode_refused_after_a_stop_is_taken_at_the_next_read(program):
    """After Ctrl-Z and SIGCONT the terminal refuses the mode: it keeps the
    settings the stop gave back, and the next read takes the mode."""
    t = Terminal([program], job_control=True, environment=refusing_terminal("1:2"))
    try:
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        t.send(b"\x1a")
        check(t.next_event() == "stopped", "Ctrl-Z did not stop the program")
        os.kill(t.job, signal.SIGCONT)
        check(t.next_event() == "continued", "SIGCONT did not continue the program")
        refused_then_held(t, "after SIGCONT")
        event = t.next_event()
        check(event == "ended exit 0", "the program " + event)
        return "refused after SIGCONT, then key-read mode at the next read, 'd' acted unechoed; " + event[6:] + \
            ", " + t.check_restored()
    finally:
        t.finish()


@case(starts_itself=True)
def mode_refused_again_while_held_is_still_given_back(program):
    """SIGCONT with no stop before it, and the terminal refuses the mode
    again: it still has the mode, which the end must give back."""
    t = Terminal([program], environment=refusing_terminal("1:1"))
    try:
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        os.kill(t.pid, signal.SIGCONT)
        t.send(b"x")
        t.expect(MENU)
        d_acts_unechoed(t, "after the refused SIGCONT")
        t.send(b"xe")
        return "SIGCONT's switch refused, the mode kept, 'd' acted unechoed; " + ended(t, "exit 0") + ", " + \
            t.check_restored()
    finally:
        t.finish()


# ------------------------------------- every signal, and odd terminals


def raw(settings):
    """As `stty raw` leaves a terminal: no input or output processing, no
    line editing, no echo, no signal keys."""
    settings[0] &= ~(termios.BRKINT | termios.ICRNL | termios.INPCK | termios.ISTRIP | termios.IXON)
    settings[1] &= ~termios.OPOST
    settings[3] &= ~(termios.ECHO | termios.ICANON | termios.IEXTEN | termios.ISIG)
    settings[6][termios.VMIN] = 1
    settings[6][termios.VTIME] = 0


def min_zero(settings):
    """As `stty -icanon min 0` leaves it: a read returns at once, even
    with nothing typed."""
    settings[3] &= ~termios.ICANON
    settings[6][termios.VMIN] = 0
    settings[6][termios.VTIME] = 0


def cr_not_mapped(settings):
    """As `stty -icrnl` leaves it: Enter arrives as CR, which is no line
    end for canonical input."""
    settings[0] &= ~termios.ICRNL


def cr_ignored(settings):
    """As `stty igncr` leaves it: the CR of Enter is thrown away."""
    settings[0] |= termios.IGNCR


@case.table("signame", [
    ("sigusr1_at_menu", "SIGUSR1"),
    ("sigusr2_at_menu", "SIGUSR2"),
    ("sigalrm_at_menu", "SIGALRM"),
    ("sigvtalrm_at_menu", "SIGVTALRM"),
    ("sigprof_at_menu", "SIGPROF"),
    ("sigxcpu_at_menu", "SIGXCPU"),
    ("sigxfsz_at_menu", "SIGXFSZ"),
    ("sigio_at_menu", "SIGIO"),
    ("sigpwr_at_menu", "SIGPWR"),
    ("sigstkflt_at_menu", "SIGSTKFLT"),
    ("sigsys_at_menu", "SIGSYS"),
    ("sigtrap_at_menu", "SIGTRAP"),
    ("sigabrt_at_menu", "SIGABRT"),
    ("sigsegv_at_menu", "SIGSEGV"),
    ("sigbus_at_menu", "SIGBUS"),
    ("sigfpe_at_menu", "SIGFPE"),
    ("sigill_at_menu", "SIGILL"),
    ("sigrtmin_at_menu", "SIGRTMIN"),
    ("sigrtmax_at_menu", "SIGRTMAX"),
])
def killed_at_the_menu(t, signame):
    """Every signal whose default action ends the program, crash signals
    included, gives the terminal back first; the status still shows it."""
    number = getattr(signal, signame, None)
    if number is None:
        raise Skip("no %s here" % signame)
    t.wait_for_settings(key_read_mode, "key-read mode")
    os.kill(t.pid, number)
    return ended_as_before(t, number) + ", " + t.check_restored()


def ended_as_before(t, number):
    """Checks that the program ended as the signal's action before it would
    have ended it: killed by the signal, or, in a build with
    AddressSanitizer, whose handler a crash signal reaches, by its report."""
    status = t.wait()
    if (describe_status(status) == "exit 1" and b"ERROR: AddressSanitizer" in t.output
            and number in (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE)):
        return "reported by AddressSanitizer, exit 1"
    return ended(t, "killed by " + signal.Signals(number).name)


@case(starts_itself=True)
def crash_at_the_menu(program):
    """A real fault, not a signal sent: gdb moves the program's next
    instruction to address 0. The handler gives the terminal back, and the
    fault, met again, crashes the program as it would have."""
    gdb = shutil.which("gdb")
    if gdb is None:
        raise Skip("no gdb")
    t = Terminal([program])
    try:
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        attached = subprocess.run([gdb, "-p", str(t.pid), "-batch", "-nx", "-ex", "set $pc = 0", "-ex", "detach"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=60)
        if b"detached" not in attached.stdout:
            raise Skip("gdb could not attach: %r" % attached.stdout[-200:])
        return "moved to address 0: " + ended_as_before(t, signal.SIGSEGV) + ", " + t.check_restored()
    finally:
        t.finish()


@case(starts_itself=True)
def output_beyond_the_file_size_limit(program):
    """Standard output a file under `ulimit -f`: a flush of the screens of
    twenty keys crosses the limit while a key read holds the terminal, and
    SIGXFSZ ends the program right then."""
    with tempfile.TemporaryDirectory() as work:
        screens = os.path.join(work, "screens")
        t = Terminal(["/bin/sh", "-c", 'ulimit -f 1 && exec "$0" >"$1"', program, screens])
        try:
            t.wait_for_settings(key_read_mode, "key-read mode")
            t.send(b"x" * 20)
            status = ended(t, "killed by SIGXFSZ")
            size = os.path.getsize(screens)
            return "%s after %d bytes, %s" % (status, size, t.check_restored())
        finally:
            t.finish()


def terminal_calls_logged(path):
    """A Terminal's environment in which the program's calls to the terminal
    (tcgetattr, tcsetattr, tcgetpgrp, tcdrain) are written to the file path,
    one a line."""
    return with_terminal_shim("logs the terminal calls", "ESE1_TERMINAL_CALLS", path)


def calls_in(path):
    with open(path) as log:
        return log.read().split()


@case.table("where", [
    ("ctrl_z_that_cannot_stop_at_menu", "menu"),
    ("ctrl_z_that_cannot_stop_at_numeric_entry", "numeric_entry"),
], starts_itself=True)
def ctrl_z_that_cannot_stop(program, where):
    """The program leads its session, as the first program of a terminal
    window does: its process group is orphaned and Ctrl-Z cannot stop it.
    The Ctrl-Z makes no call to the terminal at all, key-read mode stays,
    and the key read goes on as before."""
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "calls")
        t = Terminal([program], environment=terminal_calls_logged(log))
        try:
            t.expect(MENU)
            waiting_at(t, where)
            t.wait_for_blocking_read("the " + where)
            before = calls_in(log)
            check(before, "no terminal calls logged before Ctrl-Z")
            switches = t.voluntary_switches()
            t.send(b"\x1a")
            t.handled_since(switches, "Ctrl-Z")
            # Time enough for a stop handler to run, and to give the terminal back.
            t.keeps_settings(key_read_mode, "key-read mode after Ctrl-Z", 0.3)
            made = calls_in(log)[len(before):]
            check(not made, "Ctrl-Z made the terminal calls %s" % " ".join(made))
            if where == "numeric_entry":
                t.send(b"5")
                shown = t.expect(b"5")
                check(shown == b"", "after Ctrl-Z, '5' showed %r before it" % shown)
                t.send(b"\r")
                t.expect(TAXES_PROMPT)
                check(t.output.count(b"prezzo : 105\r\n") == 1, "the fare was not taken as 105")
                t.send(b"\x03")
                return "Ctrl-Z, no terminal call, then '5' echoed once and Enter took 105; " + \
                    ended(t, "killed by SIGINT") + ", " + t.check_restored()
            d_acts_unechoed(t, "after Ctrl-Z")
            t.send(b"x")
            t.expect(MENU)
            t.send(b"e")
            return "Ctrl-Z, no terminal call, then 'd' acted at once, unechoed; " + ended(t, "exit 0") + ", " + \
                t.check_restored()
        finally:
            t.finish()


def only_child(pid):
    """The one process whose parent is pid, from /proc."""
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue  # ended meanwhile
            if int(fields[1]) == pid:
                children.append(int(entry))
    check(len(children) == 1, "process %d has the children %r, not one" % (pid, children))
    return children[0]


@case(starts_itself=True)
def ctrl_z_that_cannot_stop_under_sh(program):
    """Started by a shell without job control, as a terminal window's
    command line runs it: the program's process group is the session's,
    as the shell's is, so nothing can stop it, and Ctrl-Z must change
    nothing: the key read goes on in key-read mode."""
    t = Terminal(["/bin/sh", "-c", '"$0"; exit $?', program])
    try:
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        ese1 = only_child(t.pid)
        t.wait_for_blocking_read("the menu", pid=ese1)
        switches = t.voluntary_switches(ese1)
        t.send(b"\x1a")
        # Nothing shows when the handler has run, and it changes nothing:
        # the program has handled the Ctrl-Z once it waits for a key again.
        t.handled_since(switches, "Ctrl-Z", pid=ese1)
        t.keeps_settings(key_read_mode, "key-read mode after Ctrl-Z", 0.3)
        d_acts_unechoed(t, "after Ctrl-Z")
        t.send(b"xe")
        return "Ctrl-Z, then 'd' acted at once, unechoed; " + ended(t, "exit 0") + ", " + t.check_restored()
    finally:
        t.finish()


@case(orphaned=True)
def ctrl_z_that_cannot_stop_in_an_orphaned_job(t):
    """The program's process group is orphaned but not the session's, as a
    job's is once its shell has died: Ctrl-Z reaches the program, which
    gives the terminal back and stops, and the system drops the stop. The
    program must take key-read mode again and read on."""
    t.wait_for_settings(key_read_mode, "key-read mode")
    switches = t.voluntary_switches()
    t.send(b"\x1a")
    t.handled_since(switches, "Ctrl-Z")
    t.wait_for_settings(key_read_mode, "key-read mode after Ctrl-Z")
    d_acts_unechoed(t, "after Ctrl-Z")
    t.send(b"x")
    t.expect(MENU)
    t.send(b"e")
    return "Ctrl-Z handled, then 'd' acted at once, unechoed; " + ended(t, "exit 0") + ", " + t.check_restored()


@case.table("found line_end", [
    ("name_on_a_raw_terminal", raw, b"\r"),
    ("name_on_a_terminal_with_min_0", min_zero, b"\n"),
    ("name_on_a_terminal_with_cr_not_mapped", cr_not_mapped, b"\r"),
    ("name_and_number_on_a_terminal_with_cr_ignored", cr_ignored, b"\r"),
], options=lambda found, line_end: {"found": found})
def line_read_on_a_terminal_found_odd(t, found, line_end):
    """Another program left the terminal in an odd state: the name is still
    read in the program's mode, waits for a whole line ended by Enter and
    is echoed once, Enter still ends a number, and the terminal gets that
    state back at the end."""
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.wait_for_settings(program_mode, "the program's mode")
    t.send(b"Mario Rossi" + line_end)
    shown = t.expect(b"costo biglietto")
    check(shown.count(b"Mario Rossi") == 1 and b"Ripeti" not in shown,
          "after the name prompt the screen showed %r" % shown)
    t.expect(PRICE_PROMPT)
    t.wait_for_settings(program_mode, "the program's mode")
    t.send(b"12")
    t.expect(b"12")
    t.send(line_end)
    t.expect(TAXES_PROMPT)
    os.kill(t.pid, signal.SIGTERM)
    return "name taken once Enter was typed, echoed once; fare 12 taken; " + ended(t, "killed by SIGTERM") + \
        ", " + t.check_restored()


def lf_not_mapped(settings):
    """As `stty -onlcr` leaves it: output is processed, but "\n" is sent as
    it is, without a CR."""
    settings[1] &= ~termios.ONLCR


@case.table("found", [
    ("menu_on_a_raw_terminal_has_whole_line_ends", raw),
    ("menu_on_a_terminal_found_with_lf_unmapped_has_whole_line_ends", lf_not_mapped),
], options=lambda found: {"found": found})
def menu_has_whole_line_ends(t, found):
    """A terminal left raw, or with output processing but no NL to CR NL,
    does not turn "\n" into CR LF itself: the screens must still reach it
    with CR LF line ends, never as a staircase."""
    t.wait_for_settings(key_read_mode, "key-read mode")
    lone = [i for i in range(len(t.output)) if t.output[i:i + 1] == b"\n" and t.output[i - 1:i] != b"\r"]
    check(not lone, "line ends without CR at %r in %r" % (lone, bytes(t.output)))
    check(" " * 8 + "a - aggiungi biglietto" in t.screen.lines(), "the menu lines: %r" % t.screen.lines())
    t.send(b"e")
    return "the menu with CR LF line ends; " + ended(t, "exit 0") + ", " + t.check_restored()


@case(found=raw)
def type_ahead_on_a_raw_terminal(t):
    """Keys and lines typed ahead in one write on a raw terminal, where
    Enter arrives as CR: each line still ends at its CR."""
    t.send(b"aMario Rossi\r100\r20\rFCO\r")
    t.expect(b"prezzo totale : 120")
    t.expect(b"giorno : ")
    os.kill(t.pid, signal.SIGTERM)
    return "name, fare, taxes, airport in one write: total 120 shown, date asked; " + \
        ended(t, "killed by SIGTERM") + ", " + t.check_restored()


@case(found=raw)
def sigterm_in_a_line_read_on_a_raw_terminal(t):
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.wait_for_settings(program_mode, "the program's mode")
    t.send(b"Mar")
    t.expect(b"Mar")
    os.kill(t.pid, signal.SIGTERM)
    return "the program's mode held, 'Mar' echoed; " + ended(t, "killed by SIGTERM") + ", " + t.check_restored()


# ------------------------------------------------------- under bash -i
# (The job is a pipeline that shows the settings the moment the program has
# ended: see terminal.py.)


def brought_to_the_foreground(t):
    """fg typed at bash's prompt: key-read mode must come back, made by the
    program once bash has given it the terminal (readline's own mode, held
    until bash runs the command, has no line editing and no echo either)."""
    t.send(b"fg\n")
    t.expect(b"fg\r\n")
    t.wait_for_settings_in_the_foreground(key_read_mode, "key-read mode after fg")


def continued_in_the_background(t):
    """bg typed at bash's prompt, for the stopped job."""
    t.send(b"bg\n")
    t.expect(b"&\r\n")


def fg_then_d_acts_unechoed(t):
    """Brings the stopped job back with fg: key-read mode must come back,
    and "d" must act at once, unechoed."""
    brought_to_the_foreground(t)
    t.expect(b"; }\r\n")  # the job's command line, as bash shows it
    d_acts_unechoed(t, "after fg")


def left_with_the_settings_of(t, outside):
    """The program has ended: the settings it left must be those the shell
    had before it; then bash ends."""
    after = settings_after(t)
    check(after == outside, "after the run: %r, before: %r" % (after, outside))
    leave_bash(t)


@case.table("readline", [
    ("ctrl_z_then_fg_under_bash_readline", True),
    ("ctrl_z_then_fg_under_bash_noediting", False),
], starts_itself=True)
def ctrl_z_then_fg_under_bash(program, readline):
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
        left_with_the_settings_of(t, outside)
        return "Ctrl-Z: Stopped, shell's settings; fg: key-read mode again, 'd' acted unechoed; " \
            "after 'e' the settings of before"
    finally:
        t.finish()


@case(starts_itself=True)
def ctrl_z_bg_then_fg_under_bash(program):
    """Continued in the background, the program must not take the
    terminal from the shell; it stops on its read, and after fg the key
    read works as before."""
    t = bash_session(readline=False)
    try:
        outside = shell_settings(t)
        start_job(t, program)
        t.expect(MENU)
        stop_with_ctrl_z(t)
        continued_in_the_background(t)
        t.expect(PROMPT)
        wait_until_job_stopped(t, b"Stopped (tty input)")  # on its read of the terminal
        background = shell_settings(t)
        check(background == outside, "after bg the shell's terminal is %r, was %r" % (background, outside))
        fg_then_d_acts_unechoed(t)
        t.send(b"xe")
        left_with_the_settings_of(t, outside)
        return "bg: stopped on its read, shell's settings untouched; fg: key-read mode, 'd' acted unechoed; " \
            "after 'e' the settings of before"
    finally:
        t.finish()


@case(starts_itself=True)
def ctrl_z_while_writing_then_bg_then_fg_under_bash(program):
    """Stopped while it writes, not while it reads: 3000 keys at the menu,
    3000 menus, and a terminal that reads none of them yet. Continued in
    the background, it stops again before it changes the terminal; after
    fg it takes the mode afresh, and the end gives back the shell's
    settings, not the program's mode."""
    t = bash_session(readline=False)
    try:
        outside = shell_settings(t)
        start_job(t, program)
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        t.send(b"x" * 3000)
        # Nothing read of the menus meanwhile: the program waits to write.
        time.sleep(0.5)
        stop_with_ctrl_z(t)
        continued_in_the_background(t)
        wait_until_job_stopped(t, b"Stopped (tty output)")
        brought_to_the_foreground(t)
        t.send(b"e")
        left_with_the_settings_of(t, outside)
        return "Ctrl-Z while writing, bg: stopped again (tty output); fg: key-read mode; " \
            "after 'e' the settings of before"
    finally:
        t.finish()


@case(starts_itself=True)
def kill_stop_bg_then_sigterm_under_bash(program):
    """Stopped by SIGSTOP, which no handler sees, the program keeps its mode
    on the terminal, and bash puts its own settings back; continued with bg
    it stops on its read. The terminal is the shell's now: "stty -echo"
    typed there must stay when SIGTERM ends the program in the background."""
    t = bash_session(readline=False)
    try:
        start_job(t, program)
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        job = os.tcgetpgrp(t.master)
        os.killpg(job, signal.SIGSTOP)
        t.expect(b"Stopped")
        t.expect(PROMPT)
        continued_in_the_background(t)
        t.expect(PROMPT)
        wait_until_job_stopped(t, b"Stopped (tty input)")  # on its read of the terminal
        shell(t, b"stty -echo")
        wanted = shell_settings(t)
        # SIGTERM to the program, and SIGCONT to the job so that it is
        # handled: the job's second part then shows the settings the moment
        # the program has ended.
        os.kill(job, signal.SIGTERM)
        os.killpg(job, signal.SIGCONT)
        t.expect(b"after=")
        after = t.expect(b"\r\n")
        check(after == wanted, "after SIGTERM the shell's terminal is %r, was %r" % (after, wanted))
        leave_bash(t)
        return "SIGSTOP, bg: stopped on its read; stty -echo, SIGTERM: the shell's settings kept"
    finally:
        t.finish()


@case(starts_itself=True)
def started_in_background_then_fg_under_bash(program):
    """Started with "&" while readline holds the terminal in its own mode:
    the settings the program keeps must be the ones it gets in the
    foreground, not readline's."""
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
        brought_to_the_foreground(t)
        t.send(b"e")
        left_with_the_settings_of(t, outside)
        return "stopped until fg, then key read; after 'e' the settings of before, not readline's"
    finally:
        t.finish()


def no_line_editing_no_echo(settings):
    """As `stty -icanon -echo` leaves a terminal."""
    settings[3] &= ~(termios.ICANON | termios.ECHO)


def dash_session(found=None):
    dash = shutil.which("dash")
    if dash is None:
        raise Skip("no dash")
    t = Terminal([dash, "-i"], found=found)
    t.expect(PROMPT)
    return t


@case(starts_itself=True)
def stty_while_stopped_under_dash(program):
    """Under an interactive dash, which, unlike bash, gives the terminal no
    settings of its own when a job stops or ends: a setting the user
    changes while the program is stopped is the one the terminal keeps."""
    t = dash_session()
    try:
        t.send(program.encode() + b"\n")
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        t.send(b"\x1a")
        t.expect(PROMPT)
        shell(t, b"stty intr ^X")
        t.send(b"fg\n")
        t.wait_for_settings_in_the_foreground(key_read_mode, "key-read mode after fg")
        t.send(b"e")
        t.expect(PROMPT)
        wanted = t.before[:6] + [list(t.before[6])]
        wanted[6][termios.VINTR] = b"\x18"
        after = t.settings()
        check(after == wanted, "after the run: " + describe_settings_difference(wanted, after))
        t.send(b"exit\n")
        t.wait()
        return "Ctrl-Z, stty intr ^X, fg, 'e': intr is ^X, every other setting as before"
    finally:
        t.finish()


# ------------------------------------ what comes between two reads
# The terminal stays in the program's mode from its first read to its end:
# keys typed ahead, pastes and a terminal's late replies meet the mode of
# the read before them, never the settings the program found.

CLEAR = b"\x1b[H\x1b[2J\x1b[3J"


def no_lone_line_ends(output):
    """The offsets of line ends that come without a CR before them."""
    return [i for i in range(len(output)) if output[i:i + 1] == b"\n" and output[i - 1:i] != b"\r"]


@case
def paste_of_many_keys_at_the_menu(t):
    """A paste of many keys at the menu, in one write: each key redraws the
    menu once, none is echoed by the terminal and none is lost, whatever
    the terminal's line buffer holds."""
    count = 10000
    t.wait_for_settings(key_read_mode, "key-read mode")
    t.send(b"q" * count + b"e")
    status = ended(t, "exit 0", timeout=60)
    check(b"q" not in t.output, "the terminal echoed %d of the keys" % t.output.count(b"q"))
    menus = t.output.count(MENU)
    check(menus == count + 1, "%d menus for %d keys, expected %d" % (menus, count, count + 1))
    return "%d keys pasted: %d menus, none echoed; %s, %s" % (count, menus, status, t.check_restored())


@case(found=raw)
def paste_on_a_raw_terminal_has_whole_line_ends(t):
    """On a terminal left raw, what the program writes between two reads
    goes out with output processing too: no staircase."""
    t.wait_for_settings(key_read_mode, "key-read mode")
    t.send(b"q" * 3000 + b"e")
    status = ended(t, "exit 0", timeout=60)
    lone = no_lone_line_ends(t.output)
    check(not lone, "%d line ends without CR, the first at %d" % (len(lone), lone[0] if lone else 0))
    check(b"q" not in t.output, "the terminal echoed %d of the keys" % t.output.count(b"q"))
    menus = t.output.count(MENU)
    check(menus == 3001, "%d menus for 3000 keys" % menus)
    return "3000 keys pasted on a raw terminal: CR LF line ends, %d menus; %s, %s" % (
        menus, status, t.check_restored())


# The lines of examples/two-tickets.txt that are typed at a line's prompt
# (a name, an airport), in order.
TWO_TICKETS_LINES = [b"Mario Rossi", b"FCO", b"LIN", b"Anna Bianchi", b"MXP", b"JFK"]
LINE_PROMPTS = (NAME_PROMPT, DEPARTURE_PROMPT, ARRIVAL_PROMPT)


def with_lines_echoed(screens, lines):
    """Screens of a piped session as a terminal shows them: each line,
    with its line end, after its prompt, as the program echoes it there."""
    shown = b""
    for line in lines:
        found = sorted((screens.find(prompt), prompt) for prompt in LINE_PROMPTS if prompt in screens)
        check(found, "no prompt for the line %r in the piped screens" % line)
        at, prompt = found[0]
        shown += screens[:at + len(prompt)] + line + b"\n"
        screens = screens[at + len(prompt):]
    check(not any(prompt in screens for prompt in LINE_PROMPTS), "more line prompts than lines")
    return shown + screens


@case(starts_itself=True)
def paste_of_a_session_means_what_it_means_piped(program):
    """A whole session pasted at the menu, with the CRs a terminal's paste
    sends for line ends: the program writes the same screens as for the
    same session piped (with its form feeds and bare line ends), its lines
    echoed after their prompts as typed ones are, and the terminal echoes
    none of it."""
    example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "two-tickets.txt")
    with open(example, "rb") as session:
        keys = session.read()
    check(all(line in keys.split(b"\n") or b"a" + line in keys.split(b"\n") for line in TWO_TICKETS_LINES),
          "the example's lines are not %r" % TWO_TICKETS_LINES)
    piped = subprocess.run([program], input=keys, stdout=subprocess.PIPE, check=True, timeout=60).stdout
    wanted = with_lines_echoed(piped, TWO_TICKETS_LINES)
    t = Terminal([program])
    try:
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        t.send(keys.replace(b"\n", b"\r"))
        status = ended(t, "exit 0")
        shown = bytes(t.output).replace(b"\r\n", b"\n").replace(CLEAR, b"\f")
        if shown != wanted:
            at = next(i for i in range(min(len(shown), len(wanted)) + 1) if shown[i:i + 1] != wanted[i:i + 1])
            raise Failure("the screens differ from the piped ones, lines echoed, at byte %d: %r, wanted %r"
                          % (at, shown[at - 40:at + 40], wanted[at - 40:at + 40]))
        return "%d bytes pasted: the screens of the piped session, lines echoed, byte for byte; %s, %s" % (
            len(keys), status, t.check_restored())
    finally:
        t.finish()


@case
def paste_of_many_tickets_is_all_taken(t):
    """A paste far beyond the terminal's line buffer, of a hundred tickets
    and their listing: every key and line of it is taken, whatever part of
    it arrives while a name is read."""
    example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "two-tickets.txt")
    with open(example, "rb") as session:
        two_tickets = session.read().split(b"v\n")[0]
    count = 100
    t.wait_for_settings(key_read_mode, "key-read mode")
    t.send((two_tickets * (count // 2) + b"v" + b"\n" * (count + 1) + b"e").replace(b"\n", b"\r"))
    status = ended(t, "exit 0", timeout=60)
    listed = t.output.count(b"nome passeggero : ")
    check(listed == count, "%d tickets listed of %d pasted" % (listed, count))
    return "%d tickets pasted, %d listed; %s, %s" % (count, listed, status, t.check_restored())


@case
def escape_timeout_is_a_deadline(t):
    """Signals that interrupt the wait of a lone Escape do not lengthen it:
    the Escape is a key 50 ms after it came, while SIGCONT keeps arriving,
    and the "[" and "d" typed later are keys of their own."""
    t.wait_for_settings(key_read_mode, "key-read mode")
    menus = t.output.count(MENU)
    t.send(b"\x1b")
    deadline = time.monotonic() + DEADLINE
    while t.output.count(MENU) == menus:
        check(time.monotonic() < deadline, "no menu for the Escape in %g s of SIGCONT every 10 ms" % DEADLINE)
        os.kill(t.pid, signal.SIGCONT)
        t.pump(0.01)
    t.rest()
    t.send(b"[")
    t.expect(MENU)
    d_acts_unechoed(t, "after the Escape and '['")
    t.send(b"xe")
    return "Escape redrew the menu while signals came; '[' and 'd' keys of their own; " + ended(t, "exit 0") + \
        ", " + t.check_restored()


def at_the_name_prompt_under_dash(t, program):
    """Starts the program from the interactive dash t, and waits for the
    name prompt, the terminal in the program's mode."""
    t.send(program.encode() + b"\n")
    t.expect(MENU)
    t.send(b"a")
    t.expect(NAME_PROMPT)
    t.wait_for_settings(program_mode, "the program's mode")


def stopped_for_a_command(t, command):
    """Ctrl-Z, the shell command typed at dash's prompt, then fg: returns the
    settings the command left, once the program has its mode again."""
    t.send(b"\x1a")
    t.expect(PROMPT)
    shell(t, command)
    wanted = t.settings()
    t.send(b"fg\n")
    t.wait_for_settings_in_the_foreground(program_mode, "the program's mode after fg")
    return wanted


def interrupted_at_the_fare_with(t, wanted):
    """At the fare's prompt, in the key read's mode, Ctrl-C: back at dash's
    prompt the terminal has the settings wanted."""
    t.expect(PRICE_PROMPT)
    t.wait_for_settings(key_read_mode, "key-read mode")
    t.send(b"\x03")
    t.expect(PROMPT)
    after = t.settings()
    check(after == wanted, "after the run: " + describe_settings_difference(wanted, after))


@case(starts_itself=True)
def stty_minus_echo_while_stopped_at_a_name(program):
    """Ctrl-Z at the name prompt, "stty -echo" at the shell, fg: the line
    read takes the program's mode again and reads the settings afresh, so
    the name typed is taken unechoed, as the terminal's own editing would
    take it; at the end the terminal keeps the -echo the user set."""
    t = dash_session()
    try:
        at_the_name_prompt_under_dash(t, program)
        wanted = stopped_for_a_command(t, b"stty -echo")
        check(not wanted[3] & termios.ECHO, "stty -echo left echo on")
        t.send(b"Mario Rossi\n")
        shown = t.expect(b"costo biglietto")
        check(b"Mario Rossi" not in shown, "the name was echoed: %r" % shown)
        interrupted_at_the_fare_with(t, wanted)
        return "fg: the program's mode again, the name taken unechoed; after Ctrl-C the settings with -echo"
    finally:
        t.finish()


@case(starts_itself=True)
def stty_sane_while_stopped_at_the_menu(program):
    """Started on a terminal left -icanon -echo, where the key read's mode
    fits already: Ctrl-Z at the menu, "stty sane", fg: the key read takes
    its mode again, and "d" acts at once, unechoed; at the end the terminal
    keeps what stty sane set."""
    t = dash_session(found=no_line_editing_no_echo)
    try:
        t.send(program.encode() + b"\n")
        t.expect(MENU)
        t.wait_for_settings(key_read_mode, "key-read mode")
        t.send(b"\x1a")
        t.expect(PROMPT)
        shell(t, b"stty sane")
        wanted = t.settings()
        check(not key_read_mode(wanted), "stty sane left the terminal without line editing or echo")
        t.send(b"fg\n")
        t.expect(b"fg\r\n" + program.encode() + b"\r\n")  # the job's command line, as dash shows it
        t.wait_for_settings_in_the_foreground(key_read_mode, "key-read mode after fg")
        d_acts_unechoed(t, "after fg")
        t.send(b"xe")
        t.expect(PROMPT)
        after = t.settings()
        check(after == wanted, "after the run: " + describe_settings_difference(wanted, after))
        return "fg: key-read mode again, 'd' acted unechoed; after 'e' the settings stty sane made"
    finally:
        t.finish()


# ------------------------------------------------ lines the program edits
# A name or an airport code is edited and echoed by the program itself, in
# the one mode it holds: whatever comes in a line (a terminal's late reply,
# a paste, keys typed ahead) is read as the same keys typed would be, and
# the line on the screen looks as the kernel's own line editing would make
# it look.

DEL = b"\x7f"
BACKSPACE = b"\x08"
CTRL_X = b"\x18"
CTRL_A = b"\x01"
CTRL_B = b"\x02"
CTRL_D = b"\x04"
CTRL_E = b"\x05"
CTRL_F = b"\x06"
CTRL_U = b"\x15"
CTRL_W = b"\x17"
REFUSED = b"Ripeti!!"


def keys_of(*parts):
    """The key presses of parts: a str is typed character by character (a
    character beyond ASCII is one key of its UTF-8 bytes), bytes are one
    key."""
    keys = []
    for part in parts:
        keys += [c.encode() for c in part] if isinstance(part, str) else [part]
    return keys


def type_keys(t, keys):
    """Types the keys, each in a write of its own."""
    for key in keys:
        t.send(key)


def to_the_prompt(t, prompt):
    """From the menu through a ticket's dialogue, each field typed once its
    prompt shows, until prompt shows."""
    t.send(b"a")
    for shown, typed in TICKET_STEPS:
        t.expect(shown)
        if shown == prompt:
            return
        t.send(typed)
    raise Failure("no prompt %r in the dialogue" % prompt)


def line_taken(t, prompt):
    """After the Enter of prompt's line: the next prompt shows with no
    refusal before it."""
    following = [shown for shown, _ in TICKET_STEPS][[shown for shown, _ in TICKET_STEPS].index(prompt) + 1]
    shown = t.expect(following)
    check(REFUSED not in shown, "the line was refused: after the prompt the screen showed %r" % shown)


def name_taken(t, shown, name):
    """After the Enter of the name: the line was taken, its row shows shown
    (unless it is None), and the ticket, completed and listed, has name.
    Returns the row."""
    line_taken(t, NAME_PROMPT)
    row = rows_from(t.screen, NAME_PROMPT, 1)[0]
    check(shown is None or row == shown, "the line shows %r, expected %r" % (row, shown))
    rest_of_the_ticket(t, NAME_PROMPT)
    stored = listed(t, 1)[0][0]
    check(stored == name, "the ticket's name is %r, expected %r" % (stored, name))
    return row


def rest_of_the_ticket(t, prompt):
    """Types, in one write, the fields that follow prompt's and the key
    that ends the dialogue; waits for the menu."""
    prompts = [shown for shown, _ in TICKET_STEPS]
    t.send(b"".join(typed for _, typed in TICKET_STEPS[prompts.index(prompt) + 1:]))
    t.expect(MENU)


def listed(t, count):
    """Lists the count tickets with "v" and comes back to the menu: the
    name, departure and arrival of each, newest first, as shown."""
    start = len(t.output)
    t.send(b"v")
    for _ in range(count):
        t.expect(b"prezzo totale : ")
        t.expect(b"\r\n\r\n")
        t.send(b"x")
    t.expect(PAUSE_PROMPT)
    shown = bytes(t.output[start:])
    t.send(b"x")
    t.expect(MENU)
    return re.findall(rb"nome passeggero : (.*?)\r\nPartenza : (.*?) - .*?\r\nRitorno : (.*?) - ", shown)


def prompt_row(screen, prompt):
    """The number of the last row of the screen that begins with prompt."""
    lines = screen.lines()
    rows = [i for i, line in enumerate(lines) if line.startswith(prompt.decode().rstrip())]
    check(rows, "no row begins with %r: %r" % (prompt, lines))
    return rows[-1]


def rows_from(screen, prompt, count):
    row = prompt_row(screen, prompt)
    return screen.lines()[row:row + count]


@case.table("prompt keys typed", [
    # xterm's background colour, ended by BEL; its version, ended by ST; a
    # VT420's device attributes, half-way through the name; the colour in
    # 8-bit controls (OSC as the byte 9D); the keyboard protocol's flags.
    ("background_colour_reply_before_a_name", NAME_PROMPT,
     [b"\x1b]11;rgb:0000/dada/eeee\x07Mario Rossi\r"], "Mario Rossi"),
    ("version_reply_before_a_name", NAME_PROMPT, [b"\x1bP>|XTerm(390)\x1b\\Mario Rossi\r"], "Mario Rossi"),
    ("device_attributes_reply_inside_a_name", NAME_PROMPT, [b"Mario", b"\x1b[?64;1;2c", b" Rossi\r"], "Mario Rossi"),
    ("colour_reply_in_8_bits_before_a_name", NAME_PROMPT, [b"\x9d11;rgb:0000/dada/eeee\x07Mario Rossi\r"],
     "Mario Rossi"),
    ("keyboard_protocol_reply_before_an_airport", DEPARTURE_PROMPT, [b"\x1b[?1uFCO\r"], "FCO"),
    ("bracketed_paste_of_a_name", NAME_PROMPT, [b"\x1b[200~Mario Rossi\x1b[201~\r"], "Mario Rossi"),
])
def reply_inside_a_line(t, prompt, keys, typed):
    """A terminal's reply, or the markers around a paste, among the keys of
    a line: none of it is shown or stored. The line shows the typed text
    alone and is taken as it."""
    to_the_prompt(t, prompt)
    for part in keys[:-1]:
        t.send(part)
        if part.isalpha():
            t.expect(part)  # the letters typed before the reply, shown before it comes
    t.send(keys[-1])
    line_taken(t, prompt)
    row = rows_from(t.screen, prompt, 1)[0]
    check(row == prompt.decode() + typed, "the line shows %r" % row)
    rest_of_the_ticket(t, prompt)
    ticket = listed(t, 1)
    stored = ticket[0][0] if prompt == NAME_PROMPT else ticket[0][1]
    check(stored == typed.lower().encode(), "the ticket holds %r" % stored)
    t.send(b"e")
    return "%r shown, %r stored; %s, %s" % (row, stored, ended(t, "exit 0"), t.check_restored())


@case
def paste_at_the_name_prompt_shown_as_typed(t):
    """A name, the fare, the taxes and the airport pasted at the name
    prompt in one write: the screen is a typist's, each echoed once, in
    its place among the prompts."""
    to_the_prompt(t, NAME_PROMPT)
    t.send(b"Mario Rossi\r100\r20\rFCO\r")
    t.expect(DATE_PROMPTS[0])
    wanted = ["Inserisci il nome del passeggero : Mario Rossi", "", "costo biglietto", "prezzo : 100", "tasse : 20",
              "prezzo totale : 120", "", "areoporto di partenza (max 3 caratteri) : FCO", "", "", "data partenza",
              "giorno :"]
    lines = t.screen.transcript()
    shown = lines[prompt_row(t.screen, NAME_PROMPT) + len(t.screen.scrolled):]
    check(shown == wanted, "the screen from the name prompt on:\n%s" % "\n".join("    |" + line for line in shown))
    t.send(b"\x03")
    return "the screen of the keys typed one by one; " + ended(t, "killed by SIGINT") + ", " + t.check_restored()


TICKETS_WITH_CR_LF = b"".join(
    b"a" + b"\r\n".join([name, b"100", b"20", b"FCO", b"1", b"2", b"2027", b"9", b"5",
                         b"LIN", b"10", b"2", b"2027", b"18", b"30"]) + b"\r\nx"
    for name in (b"Mario Rossi", b"Anna Bianchi", b"Luigi Verdi"))


@case(starts_itself=True)
def paste_with_cr_lf_line_ends(program):
    """Three tickets pasted at the menu with CR LF line ends, on a terminal
    as it starts (ICRNL on): each CR LF is one Enter, as it is when the
    same bytes are piped, and the list holds the three tickets."""
    piped = subprocess.run([program], input=TICKETS_WITH_CR_LF + b"v" + b"x" * 4 + b"e", stdout=subprocess.PIPE,
                           check=True, timeout=60).stdout
    wanted = re.findall(rb"nome passeggero : (.*?)\r?\nPartenza : (.*?) - .*?\r?\nRitorno : (.*?) - ", piped)
    check(len(wanted) == 3, "piped, the list shows %r" % wanted)
    t = Terminal([program])
    try:
        t.expect(MENU)
        check(t.before[0] & termios.ICRNL, "the terminal starts without ICRNL")
        t.send(TICKETS_WITH_CR_LF)
        for _ in range(3):
            t.expect(b"dati inseriti!!")
        t.expect(MENU)
        check(REFUSED not in t.output, "%d refusals" % t.output.count(REFUSED))
        tickets = listed(t, 3)
        check(tickets == wanted, "the list shows %r; piped, %r" % (tickets, wanted))
        t.send(b"e")
        return "3 tickets, no refusal, listed as piped; %s, %s" % (ended(t, "exit 0"), t.check_restored())
    finally:
        t.finish()


@case.table("at_the_prompt keys", [
    ("erase_in_a_name_pasted_with_the_menu_key", False, b"aannx\x7fa\r"),
    ("kill_in_a_name_pasted_with_the_menu_key", False, b"aLuigi\x15anna\r"),
    ("erase_in_a_name_pasted_at_its_prompt", True, b"annx\x7fa\r"),
])
def editing_keys_in_a_paste(t, at_the_prompt, keys):
    """An erase or a kill inside a paste erases, as typed: the name is the
    one a typist gets, anna, and the line shows it alone."""
    if at_the_prompt:
        to_the_prompt(t, NAME_PROMPT)
    t.send(keys)
    name = b"anna"
    row = name_taken(t, NAME_PROMPT.decode() + "anna", name)
    t.send(b"e")
    return "%r shown, name %r; %s, %s" % (row, name, ended(t, "exit 0"), t.check_restored())


WRITE_FAILED = b"ese1: scrittura sullo standard output non riuscita"


@case.table("where", [
    ("output_closed_from_the_start_sigpipe_ignored", "start"),
    ("output_closed_at_the_menu_sigpipe_ignored", "menu"),
    ("output_closed_at_the_name_prompt_sigpipe_ignored", "name"),
], starts_itself=True)
def output_closed_sigpipe_ignored(program, where):
    """Standard output a pipe whose reader is gone, SIGPIPE ignored, so
    that a write fails with EPIPE: the program stops at the first write
    that fails (the menu, the redraw of "x", the echo of the name's first
    key), says so on standard error and ends with status 1, the terminal's
    settings given back."""
    if where == "start":
        t = Terminal([program], output_closed_pipe=True, ignored=(signal.SIGPIPE,))
    else:
        t = Terminal([program], output_pipe=True, ignored=(signal.SIGPIPE,))
    try:
        if where != "start":
            t.read_pipe(MENU)
        if where == "name":
            t.send(b"a")
            t.read_pipe(NAME_PROMPT)
        t.close_pipe()
        t.send(b"x" if where != "name" else b"M")
        status = ended(t, "exit 1")
        check(WRITE_FAILED in t.output, "standard error showed %r" % bytes(t.output))
        return "%s, %r said; %s" % (status, WRITE_FAILED, t.check_restored())
    finally:
        t.finish()


# The kernel's own line editing, the reference for the line the program
# edits: a program on a pseudo-terminal of its own, in canonical mode with
# the echo a pseudo-terminal starts with, writes the prompt and reads one
# line, then shows what the read returned, in hex between < and >.
KERNEL_LINE = """
import os, sys, termios
echo = (termios.ICANON | termios.ECHO | termios.ECHOE | termios.ECHOK | termios.ECHOKE | termios.ECHOCTL
        | termios.IEXTEN)
if termios.tcgetattr(0)[3] & echo != echo:
    sys.exit("the terminal is not in canonical mode with its usual echo")
os.write(1, sys.argv[1].encode())
line = os.read(0, 4096)
os.write(1, b"\\n<" + line.hex().encode() + b">\\n")
"""


def kernel_line(keys, found, utf8):
    """The keys typed at the kernel's line editing, then Enter: the screen
    row of the prompt and the line the read returned, its line end
    dropped."""
    t = Terminal([sys.executable, "-c", KERNEL_LINE, NAME_PROMPT.decode()], found=found, utf8=utf8)
    try:
        t.expect(NAME_PROMPT)
        type_keys(t, keys)
        t.send(b"\r")
        t.expect(b"<")
        line = bytes.fromhex(t.expect(b">").decode())
        ended(t, "exit 0")
        check(line.endswith(b"\n"), "the kernel's read returned %r" % line)
        return rows_from(t.screen, NAME_PROMPT, 1)[0], line[:-1]
    finally:
        t.finish()


def erase_is(character):
    """As `stty erase CHARACTER` leaves the terminal."""
    def change(settings):
        settings[6][termios.VERASE] = character
    return change


def both(*changes):
    def change(settings):
        for one in changes:
            if one:
                one(settings)
    return change


@case.table("keys found reference utf8", [
    ("name_erased_with_del", keys_of("Marip", DEL, "o Rossi"), None, None, False),
    # The kernel erases with Backspace when it is the erase character; the
    # program always does.
    ("name_erased_with_backspace", keys_of("Marip", BACKSPACE, "o Rossi"), None, erase_is(BACKSPACE), False),
    ("utf8_letter_erased_whole", keys_of("Nicolò", DEL, "a"), None, None, True),
    ("name_erased_on_an_empty_line", keys_of(DEL, DEL, "Mario"), None, None, False),
    ("name_killed_with_ctrl_u", keys_of("Luigi Verdi", CTRL_U, "Mario Rossi"), None, None, False),
    ("name_killed_over_a_control_character_and_a_tab", keys_of("Ma", CTRL_X, "\tx", CTRL_U, "Mario"), None, None,
     False),
    ("word_erased_with_ctrl_w", keys_of("Mario Rossi ", CTRL_W, "Bianchi"), None, None, False),
    ("name_erased_with_the_erase_stty_set", keys_of("Marii#o Rossi"), erase_is(b"#"), None, False),
    ("control_character_shown_then_erased", keys_of("Mari", CTRL_X, DEL, "o"), None, None, False),
    ("tab_erased", keys_of("Mario\t", DEL, " Rossi"), None, None, False),
], options=lambda keys, found, reference, utf8: {"found": found, "utf8": utf8})
def line_edited_as_the_kernel_does(t, keys, found, reference, utf8):
    """The keys typed at the name prompt, each in a write of its own, then
    Enter: the row of the prompt shows what the kernel's line editing
    shows for the same keys on a terminal of the same settings, and the
    ticket's name is the line the kernel's read returned, in lower case."""
    wanted_row, wanted_line = kernel_line(keys, both(found, reference), utf8)
    to_the_prompt(t, NAME_PROMPT)
    type_keys(t, keys)
    t.send(b"\r")
    name = wanted_line.lower()
    row = name_taken(t, wanted_row, name)
    t.send(b"e")
    return "%r shown, name %r, as the kernel; %s, %s" % (row, name, ended(t, "exit 0"), t.check_restored())


NARROW = 40  # columns: the name prompt takes 35 of them


def wrapped(text):
    """The rows a text written from a row's start fills in a window NARROW
    columns wide."""
    return [text[i:i + NARROW] for i in range(0, len(text), NARROW)] or [""]


def shows_line(prompt, line):
    """Whether the screen shows prompt and line from the prompt's row on,
    the row after them empty, and the cursor where the next character
    goes: after the line, or, for a line that ends at the right edge,
    there with the wrap to come."""
    text = prompt.decode() + line
    rows = [row.rstrip() for row in wrapped(text)]  # as Screen.lines() gives them
    row, column = divmod(len(text), NARROW)

    def shown(screen):
        top = prompt_row(screen, prompt)
        if screen.lines()[top:top + len(rows) + 1] != rows + [""]:
            return False
        cursor = (screen.row - top, screen.column)
        return cursor == (row, column) or (column == 0 and cursor == (row - 1, NARROW - 1) and screen.wrap_pending)
    return shown


@case.table("steps utf8", [
    ("erase_back_across_the_wrap", [(keys_of("Mario Rossini"), "Mario Rossini"), (keys_of(*[DEL] * 9), "Mari"),
                                    (keys_of("o Bianchi"), "Mario Bianchi")], False),
    ("erase_in_the_last_column", [(keys_of("Mario"), "Mario"), (keys_of(DEL), "Mari"),
                                  (keys_of("o Rossi"), "Mario Rossi")], False),
    ("erase_back_to_a_full_row", [(keys_of("Mario Ro"), "Mario Ro"), (keys_of(DEL, DEL, DEL), "Mario"),
                                  (keys_of(" Bianchi"), "Mario Bianchi")], False),
    ("kill_across_the_wrap", [(keys_of("Mario Rossini"), "Mario Rossini"), (keys_of(CTRL_U), ""),
                              (keys_of("Anna"), "Anna")], False),
    ("word_erase_across_the_wrap", [(keys_of("Ma Rossini"), "Ma Rossini"), (keys_of(CTRL_W), "Ma "),
                                    (keys_of("Bianchi"), "Ma Bianchi")], False),
    ("utf8_letter_erased_across_the_wrap", [(keys_of("Nicolò"), "Nicolò"), (keys_of(DEL, DEL), "Nico"),
                                            (keys_of("la"), "Nicola")], True),
], options=lambda steps, utf8: {"columns": NARROW, "utf8": utf8})
def line_longer_than_the_window(t, steps, utf8):
    """A name that runs past the right edge of a window 40 columns wide,
    erased back across the wrap: the screen shows the line as it is after
    each step, nothing left behind, and the cursor where the next
    character goes. (The kernel's own echo leaves such a screen wrong: a
    backspace does not go back up a row.)"""
    to_the_prompt(t, NAME_PROMPT)
    for keys, line in steps:
        type_keys(t, keys)
        t.wait_for_screen(shows_line(NAME_PROMPT, line), "the line %r after %r, the cursor after it" % (line, keys))
    line = steps[-1][1]
    t.send(b"\r")
    name = line.lower().encode()
    name_taken(t, None, name)
    t.send(b"e")
    return "each step shown right, name %r; %s, %s" % (name, ended(t, "exit 0"), t.check_restored())


@case.table("keys name", [
    # A line erased back to nothing is at its start again.
    ("ctrl_d_at_the_start_of_a_name_erased", keys_of("Ma", DEL, DEL, CTRL_D), None),
    ("ctrl_d_inside_a_name", keys_of("Mar", CTRL_D, "io\r"), b"mario"),
])
def ctrl_d_in_a_name(t, keys, name):
    """Ctrl-D, the end-of-file character, at the start of the name ends the
    program with status 1; inside the name it does nothing, and the name
    is the one typed around it."""
    to_the_prompt(t, NAME_PROMPT)
    type_keys(t, keys)
    if name is None:
        return "input ended: %s, %s" % (ended(t, "exit 1"), t.check_restored())
    name_taken(t, NAME_PROMPT.decode() + "Mario", name)
    t.send(b"e")
    return "Ctrl-D did nothing, name %r; %s, %s" % (name, ended(t, "exit 0"), t.check_restored())


def turned_off(index):
    """As `stty werase undef` (or kill, or erase) leaves the terminal: the
    editing character is the byte that stands for none."""
    def change(settings):
        settings[6][index] = bytes([VDISABLE])
    return change


VDISABLE = 0  # Linux's _POSIX_VDISABLE
NUL = b"\x00"  # Ctrl-Space


@case.table("index", [
    ("nul_in_a_name_with_werase_undef", termios.VWERASE),
    ("nul_in_a_name_with_kill_undef", termios.VKILL),
    ("nul_in_a_name_with_erase_undef", termios.VERASE),
], options=lambda index: {"found": turned_off(index)})
def nul_in_a_name_with_an_editing_character_undef(t, index):
    """An editing character the terminal has turned off edits nothing: a
    NUL typed in a name is a character of it, shown as ^@, and the name
    is refused for it; the next line is taken."""
    to_the_prompt(t, NAME_PROMPT)
    type_keys(t, keys_of("Ma", NUL, "rio"))
    t.send(b"\r")
    t.expect(b" Ci sono caratteri non consentiti.Ripeti!!")
    row = rows_from(t.screen, NAME_PROMPT, 1)[0]
    check(row == NAME_PROMPT.decode() + "Ma^@rio", "the line showed %r" % row)
    type_keys(t, keys_of("Mario"))
    t.send(b"\r")
    name_taken(t, None, b"mario")
    t.send(b"e")
    return "%r shown, refused; then mario taken; %s, %s" % (row, ended(t, "exit 0"), t.check_restored())


# ------------------------------------------------- the keys that edit a line
# Each form a terminal family sends for a key that moves or edits in a
# line, typed at the name prompt in a scenario that only that key makes
# right. What the program wrote is rendered by pyte, a VT screen that is
# not the tests' own, and the name's row must show the line; the ticket,
# completed and listed, has the name.

try:
    import pyte
except ImportError:  # Debian's python3-pyte, for the Python that has it
    pyte = None

XTERM_UP = b"\x1b[A"
XTERM_LEFT = b"\x1b[D"
XTERM_PAGE_UP = b"\x1b[5~"
XTERM_HOME = b"\x1b[H"
XTERM_END = b"\x1b[F"


def typed_with(key, *parts):
    """The parts, "KEY" standing for the key's bytes and a count in front
    of it ("7KEY") for that many."""
    keys = []
    for part in parts:
        if isinstance(part, str) and part.endswith("KEY"):
            keys += [key] * int(part[:-3] or 1)
        else:
            keys += keys_of(part)
    return keys


# Each key's scenario: the lines typed and refused before (for the keys of
# the history), the keys at the name prompt, and the line they leave.
LINE_KEY_SCENARIOS = {
    "left": ([], ("Maro Rossi", "7KEY", "i"), "Mario Rossi"),
    "right": ([], ("Mrio", CTRL_A, "KEY", "a"), "Mario"),
    "home": ([], ("ario", "KEY", "M"), "Mario"),
    "end": ([], ("Mari", CTRL_A, "KEY", "o"), "Mario"),
    "delete": ([], ("Mxario", CTRL_A, CTRL_F, "KEY"), "Mario"),
    "insert": ([], ("Mbrio", CTRL_A, CTRL_F, "KEY", "a"), "Mario"),
    "word_left": ([], ("Mario ossi", "KEY", "R"), "Mario Rossi"),
    "word_right": ([], ("Mario Rossi", CTRL_A, "KEY", "ne"), "Marione Rossi"),
    "up": (["Anna-Maria"], ("KEY", XTERM_LEFT * 5, DEL, " "), "Anna Maria"),
    "down": (["Anna-Maria"], ("Ugo", XTERM_UP, "KEY"), "Ugo"),
    "page_up": (["Anna1", "Bea2"], ("KEY", DEL), "Anna"),
    "page_down": (["Anna1", "Bea2"], (XTERM_PAGE_UP, "KEY", DEL), "Bea"),
}

LINE_KEY_FORMS = [
    # xterm, VTE, konsole: normal and application cursor keys, modifiers
    ("xterm_left", "left", b"\x1b[D"),
    ("xterm_left_application", "left", b"\x1bOD"),
    ("xterm_shift_left", "left", b"\x1b[1;2D"),
    ("xterm_right", "right", b"\x1b[C"),
    ("xterm_right_application", "right", b"\x1bOC"),
    ("xterm_home", "home", b"\x1b[H"),
    ("xterm_home_application", "home", b"\x1bOH"),
    ("xterm_shift_home", "home", b"\x1b[1;2H"),
    ("xterm_end", "end", b"\x1b[F"),
    ("xterm_end_application", "end", b"\x1bOF"),
    ("xterm_delete", "delete", b"\x1b[3~"),
    ("xterm_shift_delete", "delete", b"\x1b[3;2~"),
    ("xterm_insert", "insert", b"\x1b[2~"),
    ("xterm_ctrl_left", "word_left", b"\x1b[1;5D"),
    ("xterm_old_ctrl_left", "word_left", b"\x1bO5D"),
    ("xterm_ctrl_right", "word_right", b"\x1b[1;5C"),
    ("xterm_up", "up", b"\x1b[A"),
    ("xterm_up_application", "up", b"\x1bOA"),
    ("xterm_down", "down", b"\x1b[B"),
    ("xterm_down_application", "down", b"\x1bOB"),
    ("xterm_page_up", "page_up", b"\x1b[5~"),
    ("xterm_page_down", "page_down", b"\x1b[6~"),
    ("xterm_8_bit_left", "left", b"\x9bD"),
    ("alt_b", "word_left", b"\x1bb"),
    ("alt_f", "word_right", b"\x1bf"),
    # rxvt and urxvt
    ("rxvt_home", "home", b"\x1b[7~"),
    ("rxvt_shift_home", "home", b"\x1b[7$"),
    ("rxvt_end", "end", b"\x1b[8~"),
    ("rxvt_ctrl_end", "end", b"\x1b[8^"),
    ("rxvt_shift_left", "left", b"\x1b[d"),
    ("rxvt_ctrl_left", "word_left", b"\x1bOd"),
    ("rxvt_ctrl_right", "word_right", b"\x1bOc"),
    ("rxvt_alt_left", "left", b"\x1b\x1b[D"),
    ("rxvt_shift_insert", "insert", b"\x1b[2$"),
    # the Linux console, PuTTY, screen and tmux
    ("linux_home", "home", b"\x1b[1~"),
    ("linux_end", "end", b"\x1b[4~"),
    ("putty_ctrl_left", "left", b"\x1bOD"),
    ("tmux_ctrl_left", "word_left", b"\x1b[1;5D"),
]


def rendered(output, columns=80):
    """The rows pyte shows for what the program wrote, trailing spaces
    dropped, and its cursor."""
    screen = pyte.Screen(columns, 24)
    pyte.ByteStream(screen).feed(bytes(output))
    return [row.rstrip() for row in screen.display], (screen.cursor.y, screen.cursor.x)


def settled(t, what):
    """Waits until the program waits for a key and everything it wrote has
    come."""
    t.wait_for_blocking_read(what)
    while True:
        size = len(t.output)
        t.pump(0.05)
        if len(t.output) == size:
            return


@case.table("key typed", [(name, key, typed) for name, key, typed in LINE_KEY_FORMS])
def line_key_acts_at_the_name_prompt(t, key, typed):
    """The key's form, in the key's scenario at the name prompt: pyte shows
    the line on the prompt's row with the cursor after it, and the ticket's
    name is the line in lower case."""
    if pyte is None:
        raise Skip("no pyte (Debian's python3-pyte) for this Python")
    before, parts, line = LINE_KEY_SCENARIOS[key]
    to_the_prompt(t, NAME_PROMPT)
    for refused in before:
        t.send(refused.encode() + b"\r")
        t.expect(b"Ripeti!!")
    type_keys(t, typed_with(typed, *parts))
    t.send(CTRL_E)
    settled(t, "the keys")
    rows, cursor = rendered(t.output)
    wanted = (line if before else NAME_PROMPT.decode() + line)
    row = max(i for i, shown in enumerate(rows) if shown)
    check(rows[row] == wanted, "pyte shows %r on the line's row, expected %r: %r" % (rows[row], wanted, rows))
    check(cursor == (row, len(wanted)), "the cursor at %r, expected %r" % (cursor, (row, len(wanted))))
    t.send(b"\r")
    name = line.lower().encode()
    name_taken(t, None, name)
    t.send(b"e")
    return "%r shown by pyte, name %r; %s, %s" % (wanted, name, ended(t, "exit 0"), t.check_restored())


@case(columns=NARROW)
def resize_while_a_name_is_typed(t):
    """A name over two rows of a window 40 columns wide, the window made 80
    wide (a terminal that reflows joins the rows), then ^U: the program
    draws the prompt's row and the line again on a fresh row at the next
    key, and erases nothing but the line: the title and the rows above
    stay. It does so once: the keys after it, of that line and of the
    lines after it, draw no prompt again."""
    if pyte is None:
        raise Skip("no pyte (Debian's python3-pyte) for this Python")
    to_the_prompt(t, NAME_PROMPT)
    type_keys(t, keys_of("a" * 60))
    settled(t, "the name")
    # A terminal that keeps its rows when it is resized (xterm; pyte does
    # too), and one that reflows them (kitty, VTE, tmux): what was written
    # before laid out again at the new width.
    kept = pyte.Screen(NARROW, 24)
    reflowed = pyte.Screen(80, 24)
    for screen in (kept, reflowed):
        pyte.ByteStream(screen).feed(bytes(t.output))
    before = len(t.output)
    fcntl.ioctl(t.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    kept.resize(24, 80)
    t.send(CTRL_U)
    settled(t, "^U after the resize")
    for what, screen in (("kept", kept), ("reflowed", reflowed)):
        pyte.ByteStream(screen).feed(bytes(t.output[before:]))
        lines = [line.rstrip() for line in screen.display]
        check(lines[1].strip() == "biglietto aereo", "rows %s: the title is gone: %r" % (what, lines))
        last = max(i for i, line in enumerate(lines) if line)
        cursor = (screen.cursor.y, screen.cursor.x)
        check(lines[last] == NAME_PROMPT.decode().rstrip() and cursor == (last, len(NAME_PROMPT)),
              "rows %s: the last row shows %r, the cursor at %r: %r" % (what, lines[last], cursor, lines))
    type_keys(t, keys_of("Mario"))
    t.send(b"\r")
    name_taken(t, None, b"mario")
    after = bytes(t.output[before:])
    drawn = [(prompt, after.count(prompt)) for prompt in (NAME_PROMPT, DEPARTURE_PROMPT, ARRIVAL_PROMPT)]
    check(all(count == 1 for _, count in drawn), "prompts written after the resize: %r" % drawn)
    t.send(b"e")
    return "title kept, the prompt again on a fresh row once, then mario taken; %s, %s" % (
        ended(t, "exit 0"), t.check_restored())


@case(columns=NARROW)
def line_taller_than_the_window(t):
    """A name of 1100 letters, 29 rows of a window of 24 rows of 40
    columns, then Home, "X" and End: at Home the screen scrolls back to the
    prompt's row, the cursor after the prompt; at End it shows the line's
    last rows, the cursor after them; ^U leaves the prompt's row alone at
    the top. pyte shows each screen; "Mario" typed then is the name."""
    if pyte is None:
        raise Skip("no pyte (Debian's python3-pyte) for this Python")
    letters = "".join(chr(ord("a") + i % 26) for i in range(1100))
    to_the_prompt(t, NAME_PROMPT)
    t.send(letters.encode())
    t.send(XTERM_HOME)
    settled(t, "Home")
    rows, cursor = rendered(t.output, NARROW)
    line = NAME_PROMPT.decode() + letters
    wanted = [line[i:i + NARROW] for i in range(0, NARROW * 24, NARROW)]
    check(rows == wanted and cursor == (0, len(NAME_PROMPT)),
          "at Home pyte shows %r, the cursor at %r; expected %r, (0, %d)" % (rows, cursor, wanted, len(NAME_PROMPT)))
    t.send(b"X" + XTERM_END)
    settled(t, "X and End")
    rows, cursor = rendered(t.output, NARROW)
    line = NAME_PROMPT.decode() + "X" + letters
    last = (len(line) - 1) // NARROW
    wanted = [line[i * NARROW:(i + 1) * NARROW] for i in range(last - 23, last + 1)]
    check(rows == wanted and cursor == (23, len(line) - last * NARROW),
          "at End pyte shows %r, the cursor at %r; expected %r" % (rows, cursor, wanted))
    t.send(CTRL_U)
    settled(t, "^U")
    rows, cursor = rendered(t.output, NARROW)
    check(rows == [NAME_PROMPT.decode().rstrip()] + [""] * 23 and cursor == (0, len(NAME_PROMPT)),
          "after ^U pyte shows %r, the cursor at %r" % (rows, cursor))
    type_keys(t, keys_of("Mario"))
    t.send(b"\r")
    name_taken(t, None, b"mario")
    t.send(b"e")
    return "Home and End scrolled to the line's first and last rows, ^U back to the prompt's; %s, %s" % (
        ended(t, "exit 0"), t.check_restored())


@case(environment={"TERM": "dumb"})
def name_on_a_dumb_terminal(t):
    """TERM=dumb, where the program clears with a form feed: the name is
    edited at its end (Left and Home do nothing, so "Anna-" is refused),
    and the kill, Up and the erase that mend it write BS, space, BS and
    characters alone, no escape sequence."""
    t.send(b"a")
    t.expect(NAME_PROMPT)
    start = len(t.output)
    type_keys(t, keys_of("Anna-", XTERM_LEFT, XTERM_HOME, "\r"))
    t.expect(REFUSED + b"\r\n")
    refused = len(t.output)
    type_keys(t, keys_of("Ugo", CTRL_U, "Ug", XTERM_UP, DEL, " Maria\r"))
    line_taken(t, NAME_PROMPT)
    echo = bytes(t.output[start:t.output.index(b"\ncosto biglietto", start)])
    check(b"\x1b" not in echo, "the line's echo holds an escape sequence: %r" % echo)
    erase = b"\b \b"
    wanted = b"Ugo" + erase * 3 + b"Ug" + erase * 2 + b"Anna-" + erase + b" Maria\r\n"
    shown = bytes(t.output[refused:refused + len(wanted)])
    check(shown == wanted, "after the refusal the echo is %r, expected %r" % (shown, wanted))
    rest_of_the_ticket(t, NAME_PROMPT)
    stored = listed(t, 1)[0][0]
    check(stored == b"anna maria", "the ticket's name is %r" % stored)
    t.send(b"e")
    return "no escape sequence in the line's echo, name %r; %s, %s" % (stored, ended(t, "exit 0"), t.check_restored())


@case(starts_itself=True)
def line_drawn_again_at_fg_with_the_stty_made_while_stopped(program):
    """Ctrl-Z at the name prompt with "Mrio" typed and the cursor after its
    M; "stty erase ^B" at the shell; fg: the prompt's row and the line are
    drawn again, the cursor where it was, and ^B is the erase character
    now: "a" goes in after the M, and ^B erases the "x" typed at the end."""
    t = dash_session()
    try:
        at_the_name_prompt_under_dash(t, program)
        type_keys(t, keys_of("Mrio", XTERM_LEFT, XTERM_LEFT, XTERM_LEFT))
        settled(t, "the name")
        wanted = stopped_for_a_command(t, b"stty erase '^B'")
        shown = t.expect(NAME_PROMPT + b"Mrio")
        type_keys(t, keys_of("a", CTRL_E, "x", CTRL_B))
        settled(t, "the keys after fg")
        row = t.screen.lines()[t.screen.row]
        check(row == NAME_PROMPT.decode() + "Mario", "after fg the line shows %r" % row)
        t.send(b"\r")
        interrupted_at_the_fare_with(t, wanted)
        return "fg: %r drawn again, a in after the M, ^B erased; the settings with erase ^B after the run" % (
            shown[-60:])
    finally:
        t.finish()


# ------------------------------------------- whole sessions, screen by screen
# The sessions of terminal_sessions.json (SESSIONS).


def last_line_ends_with(text):
    def shown(screen):
        lines = [line for line in screen.transcript() if line]
        return bool(lines) and lines[-1].endswith(text.rstrip())
    return shown


def ended_as(status):
    if status >= 128:
        return "killed by " + signal.Signals(status - 128).name
    return "exit %d" % status


@case.table("session", [(name, name) for name in SESSIONS["sessions"]])
def terminal_session(t, session):
    """Types a session's keys, each once the screen shows what it waits
    for, and checks each screen of it whole."""
    for step in SESSIONS["sessions"][session]:
        if "type" in step or "paste" in step:
            # Typed or pasted, the bytes reach the terminal in one write.
            t.send(step.get("type", step.get("paste")).encode())
        elif "key" in step:
            t.send(SESSIONS["keys"][step["key"]].encode())
        elif "wait" in step:
            t.wait_for_screen(last_line_ends_with(step["wait"]), repr(step["wait"]))
        elif "screen" in step:
            wanted = SESSIONS["screens"][step["screen"]]
            t.wait_for_screen(lambda screen: screen.transcript() == wanted, "the screen " + step["screen"])
        elif "bells" in step:
            check(t.screen.bells == step["bells"], "%d bells, expected %d" % (t.screen.bells, step["bells"]))
        elif "ends" in step:
            return "every screen as expected; " + ended(t, ended_as(step["ends"])) + ", " + t.check_restored()
    raise Failure("the session %s has no end" % session)


# ---------------------------------------------------------------- driver

def start(program, **options):
    return Terminal([program], **options)


def ready(terminal):
    terminal.expect(MENU)


if __name__ == "__main__":
    sys.exit(run(sys.argv, case, start, ready))
