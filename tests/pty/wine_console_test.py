#!/usr/bin/env python3
"""The Windows build on a Windows console: ese1.exe under wine, started on a
pseudo-terminal, typed into as a user would type.

Wine gives the program a console of its own and draws that console on the
terminal: keys written to the terminal reach the program through the
console's input (so _getch sees Up as 0xE0 and its code, Backspace as 8),
and the screens come back as the console draws them, not as the bytes the
program wrote. The console turns runs of spaces into cursor moves and hides
and shows the cursor around each write, so the cases read the screen
(harness.Screen) and wait for what appears only after the key they sent.

What wine's console cannot show (function keys, a lone Escape, the bell,
Ctrl-C as the key code 3: docs/windows.md has the list) the cases leave
alone.

The program runs through cmake/wine-run --terminal, in the wine prefix that
WINEPREFIX names (CTest sets the build's own); the first start in a new
prefix creates it, which takes 15 to 20 s.

Usage:
    wine_console_test.py --list               the case names, one a line
    wine_console_test.py ESE1.EXE [CASE...]   runs the cases (all when none named)

Exit status: 0 when every case passed, 1 when one failed, 2 for a wrong call.
"""

import json
import os
import sys
import termios

from harness import Cases, Skip, Terminal, check, ended, key_read_mode, run

WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "cmake", "wine-run")
# The first start in a new prefix waits for wineboot.
FIRST_SCREEN_DEADLINE = 90.0

# Keys as a terminal sends them.
ENTER = b"\r"
BACKSPACE = b"\x7f"
CTRL_C = b"\x03"
CTRL_Z = b"\x1a"
UP = b"\x1b[A"
DELETE = b"\x1b[3~"
PAGE_DOWN = b"\x1b[6~"
HOME = b"\x1b[H"
END = b"\x1b[F"

# What the screen shows: tabs as spaces, trailing spaces dropped. The menu
# screen is the one of terminal_sessions.json; the title, its first three
# lines, heads every screen.
MENU_SCREEN = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                          "terminal_sessions.json")))["screens"]["menu"]
TITLE = MENU_SCREEN[:3]
MENU_PROMPT = b"scelta ="  # as the console writes it, its trailing space a cursor move
PAUSE_PROMPT = "Premere un tasto per continuare . . . "
NAME_PROMPT = "Inserisci il nome del passeggero : "

# Windows' status for a program ended by Ctrl-C, STATUS_CONTROL_C_EXIT; wine
# gives its low byte as the Unix exit status.
CONTROL_C_EXIT = 0xC000013A
CONTROL_C_STATUS = "exit %d" % (CONTROL_C_EXIT & 0xFF)

case = Cases()


def screen_text(lines):
    return "\n".join("    |" + line for line in lines)


def at_cursor(t, text):
    """Waits until the cursor's line reads text, the cursor right after it
    and nothing after the cursor."""
    t.wait_for_screen(lambda s: s.cursor_line() == text and s.lines()[s.row] == text.rstrip(),
                      "%r at the cursor" % text)


def asks(t, prompt):
    """Waits for a prompt written after the mark at the start of a line,
    then for the cursor after it."""
    t.expect(prompt.rstrip().encode())
    at_cursor(t, prompt)


def type_keys(t, keys, line_before):
    """Types keys one at a time, each after the echo of the one before;
    line_before is the cursor's line before the first. Backspace removes
    the last character shown."""
    line = line_before
    for key in keys:
        key = bytes([key])
        line = line[:-1] if key == BACKSPACE else line + key.decode()
        t.send(key)
        at_cursor(t, line)


def type_line(t, text, prompt):
    """Types a line after its prompt, key by key, and Enter."""
    type_keys(t, text.encode(), prompt)
    t.send(ENTER)


def menu_drawn(t):
    """Waits for the menu drawn after the mark, with the cursor at its prompt."""
    t.expect(MENU_PROMPT)
    at_cursor(t, "        scelta = ")


def list_closed_then_left(t):
    """With a list of one ticket shown: a key past the ticket, one at the
    pause that ends the list, then "e" at the menu."""
    t.send(b" ")
    t.expect(PAUSE_PROMPT.rstrip().encode())
    t.send(b" ")
    menu_drawn(t)
    t.send(b"e")


def check_screen(t, wanted, what):
    """Waits until the screen, with what scrolled off it since it was
    cleared, reads wanted line by line (the console may draw it in parts)."""
    t.wait_for_screen(lambda s: s.transcript() == wanted, "%s as\n%s" % (what, screen_text(wanted)))


@case
def menu_keys_act_without_enter(t):
    """d, a key, V, the pause's key: each acts at once, and no Enter is sent."""
    t.send(b"d")
    t.expect(b"Lista gia' vuota!!")
    check_screen(t, MENU_SCREEN + [" Lista gia' vuota!!", ""], "after d")
    t.send(b"x")
    menu_drawn(t)
    t.send(b"V")
    t.expect(b"Lista vuota!!!")
    at_cursor(t, "        Lista vuota!!!" + PAUSE_PROMPT)
    check_screen(t, TITLE + ["", "", "        Lista vuota!!!" + PAUSE_PROMPT.rstrip()], "after V")
    t.send(b"x")
    menu_drawn(t)
    t.send(b"e")
    return "d: notice under the menu; V: empty list and pause; keys: menu again; e: " + ended(t, "exit 0") \
        + ", " + t.check_restored()


@case
def keys_without_a_character_are_one_key(t):
    """Up, Delete, Page Down, Home and End (as xterm sends them) at the
    menu: each redraws the menu once; then d acts. A key counted as two
    codes would redraw it twice."""
    keys = (UP, DELETE, PAGE_DOWN, HOME, END)
    for key in keys:
        t.send(key)
        menu_drawn(t)
    t.send(b"d")
    between = t.expect(b"Lista gia' vuota!!")
    check(between.count(MENU_PROMPT) == 0, "the menu was drawn again after the last key")
    drawn = t.output.count(MENU_PROMPT)
    check(drawn == 1 + len(keys), "menus drawn: %d, expected %d (the first and one a key)" % (drawn, 1 + len(keys)))
    t.send(b"x")
    menu_drawn(t)
    t.send(b"e")
    return "%d keys, %d redraws, then d acted; %s" % (len(keys), drawn - 1, ended(t, "exit 0"))


@case
def ticket_typed_key_by_key_then_listed(t):
    """A whole ticket typed key by key: a refused name, a refused fare, and
    Backspace in a number; then the list shows it."""
    t.send(b"a")
    asks(t, NAME_PROMPT)
    type_line(t, "Mario2", NAME_PROMPT)
    t.expect(b"Ripeti!!")
    at_cursor(t, "")
    type_line(t, "Mario Rossi", "")
    asks(t, "prezzo : ")
    type_keys(t, b"0", "prezzo : ")
    t.send(ENTER)
    t.expect(b"Ripeti!!")
    at_cursor(t, "")
    type_keys(t, b"12" + BACKSPACE + b"00", "")
    t.send(ENTER)
    asks(t, "tasse : ")
    type_keys(t, b"20.5", "tasse : ")
    t.send(ENTER)
    t.expect(b"120.5")
    asks(t, "areoporto di partenza (max 3 caratteri) : ")
    type_line(t, "FCO", "areoporto di partenza (max 3 caratteri) : ")
    for prompt, value in zip(("giorno : ", "mese : ", "anno : ", "ora : ", "minuti : "), ("1", "2", "2027", "9", "5")):
        asks(t, prompt)
        type_keys(t, value.encode(), prompt)
        t.send(ENTER)
    asks(t, "aeroporto di arrivo (max 3 caratteri) : ")
    type_line(t, "LIN", "aeroporto di arrivo (max 3 caratteri) : ")
    for prompt, value in zip(("giorno : ", "mese : ", "anno : ", "ora : ", "minuti : "),
                             ("10", "2", "2027", "18", "30")):
        asks(t, prompt)
        type_keys(t, value.encode(), prompt)
        t.send(ENTER)
    t.expect(b"dati inseriti!!")
    at_cursor(t, "dati inseriti!!")
    check_screen(t, TITLE + [
        NAME_PROMPT + "Mario2",
        " Ci sono caratteri non consentiti.Ripeti!!",
        "Mario Rossi",
        "",
        "costo biglietto",
        "prezzo : 0",
        " Numero non consentito. Ripeti!!",
        "",
        "100",
        "tasse : 20.5",
        "prezzo totale : 120.5",
        "",
        "areoporto di partenza (max 3 caratteri) : FCO",
        "",
        "",
        "data partenza",
        "giorno : 1", "mese : 2", "anno : 2027", "ora : 9", "minuti : 5",
        "",
        "aeroporto di arrivo (max 3 caratteri) : LIN",
        "",
        "",
        "data ritorno",
        "giorno : 10", "mese : 2", "anno : 2027", "ora : 18", "minuti : 30",
        "",
        "",
        "dati inseriti!!",
    ], "the dialogue")
    t.send(b" ")
    menu_drawn(t)
    t.send(b"v")
    t.expect(b"prezzo totale")
    check_screen(t, TITLE + [
        "nome passeggero : mario rossi",
        "Partenza : fco - 1/2/2027 - ore : 9:5",
        "Ritorno : lin - 10/2/2027 - ore : 18:30",
        "",
        "prezzo : 100",
        "tasse : 20.5",
        "prezzo totale : 120.5",
        "",
        "",
    ], "the list")
    list_closed_then_left(t)
    return "refusals shown, Backspace took the 2 back, the list shows mario rossi, total 120.5; " \
        + ended(t, "exit 0")


LEFT = b"\x1b[D"


@case
def name_mended_with_up_left_and_home(t):
    """A name refused for its hyphen, brought back with Up and mended in
    the console's own line editing with Left, Backspace, Home and Delete,
    as the program's editing does on a POSIX terminal: the ticket listed
    has the mended name."""
    t.send(b"a")
    asks(t, NAME_PROMPT)
    type_line(t, "Mario-Rossi", NAME_PROMPT)
    t.expect(b"Ripeti!!")
    at_cursor(t, "")
    t.send(UP)
    at_cursor(t, "Mario-Rossi")
    for key in [LEFT] * 5 + [BACKSPACE, b" ", HOME, DELETE, b"m"]:
        t.send(key)
    t.wait_for_screen(lambda s: s.lines()[s.row] == "mario Rossi", "mario Rossi on the cursor's line")
    t.send(ENTER)
    asks(t, "prezzo : ")
    for typed in (b"100\r", b"20\r", b"FCO\r", b"1\r2\r2027\r9\r5\r", b"LIN\r", b"10\r2\r2027\r18\r30\r"):
        t.send(typed)
    t.expect(b"dati inseriti!!")
    t.send(b" ")
    menu_drawn(t)
    t.send(b"v")
    t.expect(b"prezzo totale")
    t.wait_for_screen(lambda s: "nome passeggero : mario rossi" in s.transcript(), "the list with mario rossi")
    list_closed_then_left(t)
    return "Up brought Mario-Rossi back; Left, Backspace, Home and Delete mended it; mario rossi listed; " \
        + ended(t, "exit 0")


@case
def pause_takes_one_key(t):
    """The key that ends the pause is used up: an "a" there does not start
    the dialogue, and the "e" after it leaves."""
    t.send(b"v")
    t.expect(PAUSE_PROMPT.rstrip().encode())
    t.send(b"a")
    menu_drawn(t)
    t.send(b"e")
    status = ended(t, "exit 0")
    check(NAME_PROMPT.encode()[:20] not in t.output, "the pause's key started the dialogue")
    return "'a' ended the pause, no dialogue; 'e': " + status


@case.table("key", [
    ("leave_with_e", b"e"),
    ("leave_with_capital_e", b"E"),
])
def leave(t, key):
    t.send(key)
    return ended(t, "exit 0") + ", " + t.check_restored()


@case(disabled=(termios.VSUSP,))
def ctrl_z_then_enter_at_a_name_is_the_end_of_input(t):
    """Ctrl-Z then Enter, at the start of a line in the console's line mode,
    is the end of input. (The terminal's own suspend character is off, so
    the key reaches the console instead of stopping wine.) Enter alone
    before it is an empty line, refused."""
    t.send(b"a")
    asks(t, NAME_PROMPT)
    t.send(ENTER)
    t.expect(b"Dimenisone non consentita. Ripeti!!")
    at_cursor(t, "")
    t.send(CTRL_Z)
    t.send(ENTER)
    return "empty line refused; Ctrl-Z, Enter: " + ended(t, "exit 1") + ", " + t.check_restored()


@case.table("where", [
    ("ctrl_c_at_the_menu", "menu"),
    ("ctrl_c_in_a_name", "name"),
    ("ctrl_c_in_a_number", "number"),
])
def ctrl_c(t, where):
    """Ctrl-C ends the program with STATUS_CONTROL_C_EXIT, at a key read (the
    menu, a number) and at a line read (a name); wine gets it from the
    terminal as SIGINT and gives the program a console control event."""
    if where != "menu":
        t.send(b"a")
        asks(t, NAME_PROMPT)
        if where == "name":
            type_keys(t, b"Mar", NAME_PROMPT)
        else:
            type_line(t, "Mario Rossi", NAME_PROMPT)
            asks(t, "prezzo : ")
            type_keys(t, b"10", "prezzo : ")
    t.send(CTRL_C)
    return "%s (0x%X & 0xFF), %s" % (ended(t, CONTROL_C_STATUS), CONTROL_C_EXIT, t.check_restored())


@case.table("cleared ending", [
    ("name_on_a_console_left_without_line_input", "both", "ctrl_c"),
    ("name_on_a_console_left_without_line_input_alone", "line", "end_of_input"),
    ("name_on_a_console_left_without_echo_alone", "echo", "end_of_input"),
], starts_itself=True)
def name_on_a_console_left_without_line_input(program, cleared, ending):
    """Another program left the console input without line input, echo or
    both, and the output without virtual-terminal processing (raw_console
    stands in for it): the name is still read as a whole line, echoed by the
    console, and so is the airport after the key reads of the fare. Ctrl-C
    in the airport's line ends the program; so does the end of input there
    (Ctrl-Z, Enter), through the program's own exit. Either way the console
    gets both modes back (raw_console exits with 99 for the input's, 98 for
    the output's otherwise)."""
    raw_console = os.environ.get("ESE1_RAW_CONSOLE")
    if not raw_console:
        raise Skip("ESE1_RAW_CONSOLE does not name the raw_console program")
    t = Terminal([WINE_RUN, "--terminal", raw_console, cleared, program], disabled=(termios.VSUSP,))
    try:
        ready(t)
        t.send(b"a")
        asks(t, NAME_PROMPT)
        type_line(t, "Mario Rossi", NAME_PROMPT)
        for prompt, value in (("prezzo : ", b"1"), ("tasse : ", b"1")):
            asks(t, prompt)
            type_keys(t, value, prompt)
            t.send(ENTER)
        departure = "areoporto di partenza (max 3 caratteri) : "
        asks(t, departure)
        type_keys(t, b"FC", departure)
        if ending == "ctrl_c":
            t.send(CTRL_C)
            return "name and 'FC' echoed key by key, the name taken at Enter; Ctrl-C: %s, %s" % (
                ended(t, CONTROL_C_STATUS), t.check_restored())
        t.send(BACKSPACE + BACKSPACE)
        at_cursor(t, departure)
        t.send(CTRL_Z)
        t.send(ENTER)
        return "name and 'FC' echoed key by key, the name taken at Enter; Ctrl-Z, Enter: %s, %s" % (
            ended(t, "exit 1"), t.check_restored())
    finally:
        t.finish()


# ---------------------------------------------------------------- driver

def start(program, **options):
    return Terminal([WINE_RUN, "--terminal", program], **options)


def ready(terminal):
    terminal.expect(MENU_PROMPT, timeout=FIRST_SCREEN_DEADLINE)
    at_cursor(terminal, "        scelta = ")
    # Wine's console draws the first screen before it takes the terminal
    # out of its line mode: a key typed before that is echoed by the
    # terminal itself.
    terminal.wait_for_settings(key_read_mode, "taken by wine's console")


def show_screens(terminals):
    for terminal in terminals:
        print("  the screen of %d:" % terminal.pid)
        print(screen_text(terminal.screen.transcript()))
        print("  what it wrote, whole: %r" % bytes(terminal.output))


if __name__ == "__main__":
    if sys.argv[1:] != ["--list"] and "WINEPREFIX" not in os.environ:
        print("WINEPREFIX must name the wine prefix to use", file=sys.stderr)
        sys.exit(2)
    sys.exit(run(sys.argv, case, start, ready, show_screens))
