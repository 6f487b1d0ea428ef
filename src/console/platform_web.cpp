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
// The modes are those of a POSIX terminal, set on the pseudo-terminal's
// line discipline, whose settings are Linux's termios: a key read clears
// ICANON and ECHO, a line read sets ICANON, ECHO and ICRNL, and both keep
// output processing on (OPOST with ONLCR). The first read that waits takes
// the settings it finds, to give back when the terminal is released; the
// mode changes only when the kind of read does. (A run of the page has a
// pseudo-terminal of its own, which the page drops when the program has
// ended.)
//
// Ctrl-C and Ctrl-\ reach the bridge as the line discipline's SIGINT and
// SIGQUIT. A page has no process to signal: the program ends there as the
// signal would end it, the terminal gets back the settings the read found,
// and the status is 128 plus the signal's number, as a shell shows a
// program killed so. Ctrl-Z cannot stop a program in a page, and changes
// nothing, as for a program that nothing can stop.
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
static_assert(VMIN < sizeof Settings::controls && VTIME < sizeof Settings::controls);

// What a wait of the bridge gives besides a count of bytes.
constexpr int readTimedOut = 0;
constexpr int readEnded = -1;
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
// and takes at most size of them: their count, or readTimedOut, readEnded
// (Ctrl-D on an empty line), readInterrupted or readQuit.
int ese1TerminalRead(unsigned char* buffer, int size, int timeoutMs);
void ese1TerminalWrite(const char* data, int size);
}

namespace console::platform {

namespace {

// The settings the first hold found, and the mode held since, while the
// terminal is held.
struct Held {
    Settings found;
    bool set;
    Mode mode;
};

Held held{};

// The settings of mode, made from the found ones: only what the read needs
// changes. Output processing stays on, so that "\n" starts a new line at
// its left whatever the terminal was left in.
Settings settingsFor(Mode mode, const Settings& found)
{
    Settings settings = found;
    const auto noCrChanges = ~static_cast<std::uint32_t>(IGNCR | INLCR);
    settings.flags[outputFlags] |= OPOST | ONLCR;
    settings.flags[inputFlags] &= noCrChanges;
    if (mode == Mode::keyRead) {
        settings.flags[localFlags] &= ~static_cast<std::uint32_t>(ICANON | ECHO);
        settings.controls[VMIN] = 1;
        settings.controls[VTIME] = 0;
    } else {
        settings.flags[localFlags] |= ICANON | ECHO;
        settings.flags[inputFlags] |= ICRNL;
    }
    return settings;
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
    if (got == readEnded) return {Read::ended, 0};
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

void holdMode(int inputFd, Mode mode)
{
    // The common case: the terminal has the mode already.
    if (held.set && held.mode == mode) return;
    if (!isTerminal(inputFd)) return;
    if (!held.set) ese1TerminalGetSettings(&held.found);
    const Settings settings = settingsFor(mode, held.found);
    ese1TerminalSetSettings(&settings);
    held.set = true;
    held.mode = mode;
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
