// The console in a web page, built with Emscripten: a terminal that
// xterm.js draws, with the pseudo-terminal of xterm-pty between it and the
// program. The page hands the program the pseudo-terminal's slave end, and
// standard input, output and error are that terminal; other descriptors
// (the files of the tests, under node) are read and written with the C
// library, as on POSIX.
//
// platform_web.js, linked in as a JavaScript library, is the bridge to the
// pseudo-terminal: it writes bytes, gets and sets its termios settings,
// and waits for bytes, with a timeout, while the page goes on (Asyncify
// unwinds the program to the page and rewinds it when the wait is over).
//
// A platform of its own rather than platform_posix.cpp over Emscripten's
// emulated system calls: those calls know nothing of a terminal in the
// page, so the POSIX platform would reach it only through glue that
// replaces Emscripten's internal TTY and system-call functions (xterm-pty's
// own glue does, and needs Emscripten 3.1.47 or later); and what the POSIX
// platform does besides, signal handlers, stops, the foreground process
// group, has nothing to act on in a page. The bridge is a handful of
// functions with a contract of their own.
//
// The program holds the pseudo-terminal in one mode, as on a POSIX
// terminal, set on its line discipline, whose settings are Linux's
// termios: from the first read that waits to the end, keys and lines
// alike, no ICANON and no ECHO, none of ICRNL, INLCR and IGNCR, so that
// every byte reaches the console as typed, output processing on (OPOST
// with ONLCR), and NOFLSH, so that a signal key flushes nothing; ISIG and
// the rest as found. The console echoes and
// edits the lines itself, with the erase, kill, word-erase and end-of-file
// characters of the settings found, which the first hold takes, to give
// back when the terminal is released. (A run of the page has a
// pseudo-terminal of its own, which the page drops when the program has
// ended.) xterm-pty's line discipline has no VMIN and VTIME: out of
// canonical mode it passes up each batch of bytes at once, as VMIN 1 and
// VTIME 0 would; the mode sets them all the same, as the terminal's
// settings should say.
//
// The window's width is the pseudo-terminal's (TIOCGWINSZ), which the page
// sets from the terminal's size when it opens it and whenever the terminal
// is resized.
//
// Ctrl-C and Ctrl-\ reach the bridge as the line discipline's SIGINT and
// SIGQUIT. A page has no process to signal: the program ends there as the
// signal would end it, the terminal gets back the settings the read found,
// and the status is 128 plus the signal's number, as a shell shows a
// program killed so. Ctrl-Z cannot stop a program in a page, and changes
// nothing, as for a program that nothing can stop: the line discipline
// takes the suspend character, and with NOFLSH throws away nothing typed
// or pasted with it.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "console/platform.h"

namespace {

constexpr std::size_t flagWords = 4;
constexpr std::size_t controlCount = 32;

// The pseudo-terminal's settings as the bridge passes them: termios's four
// flag words, then its control characters.
struct Settings {
    std::uint32_t flags[flagWords];
    std::uint8_t controls[controlCount];
};

constexpr int inputFlags = 0;
constexpr int outputFlags = 1;
constexpr int localFlags = 3;
static_assert(VMIN < controlCount && VTIME < controlCount && VERASE < controlCount && VKILL < controlCount &&
              VWERASE < controlCount && VEOF < controlCount && VREPRINT < controlCount &&
              VLNEXT < controlCount);

// What a wait of the bridge gives besides a count of bytes. The end of
// input typed at the terminal is the console's to find: the end-of-file
// character at the start of a line, which comes as a byte.
constexpr int readTimedOut = 0;
constexpr int readInterrupted = -2;  // Ctrl-C: SIGINT
constexpr int readQuit = -3;         // Ctrl-\: SIGQUIT

// A shell's status for a program that a signal ended: this plus the
// signal's number.
constexpr int signalStatusBase = 128;

}  // namespace

// The bridge, in platform_web.js.
extern "C" {
// 1 when the page gave the program a terminal.
int ese1TerminalAttached();
void ese1TerminalGetSettings(Settings* settings);
void ese1TerminalSetSettings(const Settings* settings);
// Waits at most timeoutMs (a negative one: as long as it takes) for bytes
// and takes at most size of them: their count, or readTimedOut,
// readInterrupted or readQuit.
int ese1TerminalRead(unsigned char* buffer, int size, int timeoutMs);
void ese1TerminalWrite(const char* data, int size);
// The terminal's size, as the pseudo-terminal has it.
int ese1TerminalColumns();
int ese1TerminalRows();
}

namespace console::platform {

namespace {

// The settings the first hold found, while the terminal is held.
struct Held {
    Settings found;
    bool set;
};

Held held{};

// The program's mode, made from the settings found: only what it needs
// changes. Output processing stays on, so that "\n" starts a new line at
// its left whatever the terminal was left in.
Settings programMode(const Settings& found)
{
    Settings settings = found;
    settings.flags[localFlags] &= ~static_cast<std::uint32_t>(ICANON | ECHO);
    // Nothing stops in a page, so the suspend character must not throw
    // away what came before it in the same batch (a paste) either.
    settings.flags[localFlags] |= NOFLSH;
    settings.flags[inputFlags] &= ~static_cast<std::uint32_t>(ICRNL | INLCR | IGNCR);
    settings.flags[outputFlags] |= OPOST | ONLCR;
    settings.controls[VMIN] = 1;
    settings.controls[VTIME] = 0;
    return settings;
}

// An editing character of the settings; 0 turns one off, as in Linux's
// termios (xterm-pty's line discipline gives it no action either).
int editingCharacter(const Settings& settings, int index)
{
    const std::uint8_t value = settings.controls[index];
    return value == 0 ? noEditingCharacter : value;
}

void giveBackTerminal()
{
    if (!held.set) return;
    ese1TerminalSetSettings(&held.found);
    held.set = false;
}

// Ends the program as the signal would end a program on a POSIX terminal.
[[noreturn]] void endBySignal(int signal)
{
    giveBackTerminal();
    std::_Exit(signalStatusBase + signal);
}

// Waits for bytes of the page's terminal, as readSome does.
ReadResult readTerminal(unsigned char* buffer, std::size_t size, int timeoutMs)
{
    const int most = size < INT_MAX ? static_cast<int>(size) : INT_MAX;
    const int got = ese1TerminalRead(buffer, most, timeoutMs);
    if (got > 0) return {Read::bytes, static_cast<std::size_t>(got)};
    if (got == readTimedOut) return {Read::timedOut, 0};
    if (got == readInterrupted) endBySignal(SIGINT);
    if (got == readQuit) endBySignal(SIGQUIT);
    // An answer the bridge does not give.
    return {Read::failed, 0};
}

bool isStandardStream(int fd) { return fd == STDIN_FILENO || fd == STDOUT_FILENO || fd == STDERR_FILENO; }

}  // namespace

bool isTerminal(int fd) { return isStandardStream(fd) && ese1TerminalAttached() == 1; }

// xterm.js understands the escape sequences.
Clearing clearingOf(int outputFd)
{
    return isTerminal(outputFd) ? Clearing::escapeSequences : Clearing::formFeed;
}

// Never asked for: clearingOf answers no systemCalls.
void clearWithSystemCalls(int /*outputFd*/) {}

// The pseudo-terminal delivers bytes; the console decodes them into keys.
std::optional<int> readTerminalKey(int /*inputFd*/) { return std::nullopt; }

// The console edits the lines itself, so every read asks for keyRead, the
// one mode.
void holdMode(int inputFd, Mode /*mode*/)
{
    // The common case: the terminal has the mode already.
    if (held.set) return;
    if (!isTerminal(inputFd)) return;
    ese1TerminalGetSettings(&held.found);
    const Settings settings = programMode(held.found);
    ese1TerminalSetSettings(&settings);
    held.set = true;
}

std::optional<LineEditing> lineEditingOf(int inputFd)
{
    if (!isTerminal(inputFd)) return std::nullopt;
    // Before the first hold: as the terminal has them now.
    Settings now;
    const Settings* settings = &held.found;
    if (!held.set) {
        ese1TerminalGetSettings(&now);
        settings = &now;
    }
    return LineEditing{editingCharacter(*settings, VERASE),
                       editingCharacter(*settings, VKILL),
                       editingCharacter(*settings, VWERASE),
                       editingCharacter(*settings, VEOF),
                       editingCharacter(*settings, VREPRINT),
                       editingCharacter(*settings, VLNEXT),
                       (settings->flags[localFlags] & (ECHO | ICANON)) != ICANON};
}

WindowSize windowSizeOf(int outputFd)
{
    if (!isTerminal(outputFd)) return {0, 0};
    return {ese1TerminalColumns(), ese1TerminalRows()};
}

// The pseudo-terminal's size as last asked, to tell a resize by.
bool windowResized(int outputFd)
{
    static std::optional<WindowSize> asked;
    const WindowSize size = windowSizeOf(outputFd);
    const bool changed = asked && (size.columns != asked->columns || size.rows != asked->rows);
    asked = size;
    return changed;
}

void releaseTerminal() { giveBackTerminal(); }

ReadResult readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    if (isTerminal(fd)) return readTerminal(buffer, size, timeoutMs);
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got > 0) return {Read::bytes, static_cast<std::size_t>(got)};
        if (got == 0) return {Read::ended, 0};
        if (errno != EINTR) return {Read::failed, 0};
    }
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    if (isTerminal(fd)) {
        while (size > 0) {
            const int part = size < INT_MAX ? static_cast<int>(size) : INT_MAX;
            ese1TerminalWrite(data, part);
            data += part;
            size -= static_cast<std::size_t>(part);
        }
        return true;
    }
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace console::platform
