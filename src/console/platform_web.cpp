// The console in a web page, built with Emscripten. Its rules:
//
// - Standard input, output and error are the page's terminal, which
//   xterm.js draws, with an xterm-pty pseudo-terminal between it and the
//   program, reached through the bridge of platform_web.js; other
//   descriptors (the tests' files, under node) are the C library's.
// - The page opens each run's pseudo-terminal in the program's one mode
//   (programMode in web/page.js) and drops it when the run ends: this file
//   only reads its settings, once, when the program takes it as input.
// - A read waits while the page goes on (Asyncify). Ctrl-C and Ctrl-\ end
//   the program as their signals would, with the status 128 plus the
//   signal's number; Ctrl-Z stops nothing in a page.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include <optional>

#include "console/byte_terminal.h"
#include "console/platform.h"

namespace {

constexpr int controlCount = 32;
static_assert(VERASE < controlCount && VKILL < controlCount && VWERASE < controlCount &&
              VEOF < controlCount && VREPRINT < controlCount && VLNEXT < controlCount);

// What the program reads of the pseudo-terminal's settings: termios's
// local flags and its control characters.
struct Settings {
    std::uint32_t localFlags;
    std::uint8_t controls[controlCount];
};

// A shell's status for a program that a signal ended: this plus the
// signal's number.
constexpr int signalStatusBase = 128;

}  // namespace

// The bridge, in platform_web.js.
extern "C" {
// 1 when the page gave the program a terminal.
int ese1TerminalAttached();
void ese1TerminalGetSettings(std::uint32_t* localFlags, std::uint8_t* controls, int controlCount);
// Waits at most timeoutMs (a negative one: as long as it takes) for bytes
// and takes at most size of them: their count, 0 when the time ran out, or
// minus the signal that a signal key raised: interrupt (Ctrl-C) or quit
// (Ctrl-\). *pieceEnded is 1 when the bytes end what the terminal sent at
// once (a key's bytes, a paste), 0 otherwise.
int ese1TerminalRead(unsigned char* buffer, int size, int timeoutMs, int interrupt, int quit,
                     int* pieceEnded);
void ese1TerminalWrite(const char* data, int size);
// Tells the page the keyboard of the read to come: an inputmode and an
// enterkeyhint of HTML.
void ese1TerminalReading(const char* inputMode, const char* enterKeyHint);
// The terminal's size, as the pseudo-terminal has it.
int ese1TerminalColumns();
int ese1TerminalRows();
}

namespace console::platform {

namespace {

Settings settingsNow()
{
    Settings settings;
    ese1TerminalGetSettings(&settings.localFlags, settings.controls, controlCount);
    return settings;
}

// The settings the terminal had when it was taken as the program's input.
std::optional<Settings> found;

// An editing character of the settings; 0 turns one off, as in Linux's
// termios (xterm-pty's line discipline gives it no action either).
int editingCharacter(const Settings& settings, int index)
{
    const std::uint8_t value = settings.controls[index];
    return value == 0 ? noEditingCharacter : value;
}

// Ends the program as the signal would end a program on a POSIX terminal.
[[noreturn]] void endBySignal(int signal) { std::_Exit(signalStatusBase + signal); }

// Waits for bytes of the page's terminal, as readSome does.
ReadResult readTerminal(unsigned char* buffer, std::size_t size, int timeoutMs)
{
    const int most = size < INT_MAX ? static_cast<int>(size) : INT_MAX;
    int pieceEnded = 0;
    const int got = ese1TerminalRead(buffer, most, timeoutMs, SIGINT, SIGQUIT, &pieceEnded);
    if (got > 0) return {Read::bytes, static_cast<std::size_t>(got), pieceEnded == 1};
    if (got == 0) return {Read::timedOut, 0};
    endBySignal(-got);
}

bool isStandardStream(int fd) { return fd == STDIN_FILENO || fd == STDOUT_FILENO || fd == STDERR_FILENO; }

bool isTerminal(int fd) { return isStandardStream(fd) && ese1TerminalAttached() == 1; }

// The page's text box takes the keyboard of a phone: the keys of a
// choice or of a text, digits, or digits and a decimal separator; with
// Enter shown as going on to the next field, but at a choice.
void tellReading(Reading reading)
{
    const char* keyboard = "text";
    if (reading == Reading::integer) keyboard = "numeric";
    if (reading == Reading::decimal) keyboard = "decimal";
    ese1TerminalReading(keyboard, reading == Reading::choice ? "enter" : "next");
}

}  // namespace

Input takeInput(int inputFd)
{
    if (!isTerminal(inputFd)) return {Terminal::none, nullptr};
    found = settingsNow();
    return {Terminal::bytes, tellReading, true};
}

void giveBackTerminal() { found.reset(); }

std::optional<LineEditing> lineEditingOf(int inputFd)
{
    if (!isTerminal(inputFd)) return std::nullopt;
    const Settings settings = found ? *found : settingsNow();
    return LineEditing{editingCharacter(settings, VERASE),
                       editingCharacter(settings, VKILL),
                       editingCharacter(settings, VWERASE),
                       editingCharacter(settings, VEOF),
                       editingCharacter(settings, VREPRINT),
                       editingCharacter(settings, VLNEXT),
                       (settings.localFlags & (ECHO | ICANON)) != ICANON};
}

WindowSize windowSizeOf(int outputFd)
{
    if (!isTerminal(outputFd)) return {0, 0};
    return {ese1TerminalColumns(), ese1TerminalRows()};
}

// The pseudo-terminal's size as last asked, to tell a resize by.
bool windowResized()
{
    static std::optional<WindowSize> asked;
    const WindowSize size = windowSizeOf(STDOUT_FILENO);
    const bool changed = asked && (size.columns != asked->columns || size.rows != asked->rows);
    asked = size;
    return changed;
}

// xterm.js takes the escape sequences; bytes empty its screen.
Output takeOutput(int outputFd) { return {isTerminal(outputFd), nullptr}; }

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
