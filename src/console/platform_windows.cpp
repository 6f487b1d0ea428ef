// The console on Windows: a console window, a pipe or a file.
//
// On a console, keys come from the runtime's _getch, which reads one key
// press with the console's line editing and echo off and puts the console
// mode back itself; lines come from standard input with the console in its
// normal line mode, so the console echoes and edits them. With _getch the
// console does not turn Ctrl-C into a signal, so the key read ends the
// program itself when Ctrl-C arrives as code 3, the way the console would.
//
// A pipe or a file gives bytes, read with ReadFile from the system handle
// below the C runtime: its text mode (CRLF made LF, Ctrl-Z taken as end of
// file) never touches them, and console.cpp decodes them exactly as on
// POSIX. Standard output stays in the runtime's text mode, so "\n" reaches
// a file or a pipe as CRLF, the line end of Windows text.
//
// A console clears with the same escape sequences as a POSIX terminal once
// virtual-terminal processing is on; a console that cannot turn it on is
// filled with spaces through the console API instead. The output mode found
// at start is put back when the program ends.
#include <conio.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/platform.h"

namespace console::platform {

namespace {

// What the control handler and the exit routine must reach: the console
// output whose mode was changed and the mode to put back, and the event
// that tells a read cut short by Ctrl-C that the program is ending.
struct ConsoleRestore {
    HANDLE output;
    DWORD outputMode;
    volatile LONG changed;
    HANDLE interrupted;
};

ConsoleRestore consoleRestore{};

constexpr unsigned char ctrlC = 3;
constexpr unsigned char ctrlZ = 26;
// _getch announces a key with no character (arrows, function keys) with
// one of these, then gives its scan code as a second code.
constexpr int extendedKeyPrefix = 0x00;
constexpr int extendedKeyPrefixE0 = 0xE0;
// How often a timed wait on a pipe looks for bytes.
constexpr DWORD pipePollMs = 5;
// How long a console read cut short waits for the control handler to
// confirm that Ctrl-C is ending the program.
constexpr DWORD interruptWaitMs = 200;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE handle)
{
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void restoreOutputMode()
{
    if (InterlockedExchange(&consoleRestore.changed, 0) != 0) {
        SetConsoleMode(consoleRestore.output, consoleRestore.outputMode);
    }
}

void restoreAtExit() { restoreOutputMode(); }

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or closing the
// window ends the program: puts the console back, then ends the program
// with STATUS_CONTROL_C_EXIT for Ctrl-C and Ctrl-Break, as Windows' own
// handler does (wine's exits with 0), and leaves the other events to the
// system's handler.
BOOL WINAPI onConsoleControl(DWORD event)
{
    restoreOutputMode();
    SetEvent(consoleRestore.interrupted);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

void watchConsoleControl()
{
    if (consoleRestore.interrupted != nullptr) return;
    consoleRestore.interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

DWORD readSize(std::size_t size) { return size < INT_MAX ? static_cast<DWORD>(size) : INT_MAX; }

// Waits until a pipe has bytes or is closed, or the timeout expires. False
// on timeout. Files and devices never keep a read waiting. A pipe that
// cannot be looked into (a socket, or a pipe of the host system under
// wine) is left to the read, which then waits as long as it takes.
bool waitReadable(HANDLE handle, int timeoutMs)
{
    if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        DWORD available = 0;
        // A closed pipe fails here too, and its read reports the end.
        if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) return true;
        if (available > 0) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const ULONGLONG left = deadline - now;
        Sleep(left < pipePollMs ? static_cast<DWORD>(left) : pipePollMs);
    }
}

// One line typed on the console, with its CR LF. Ctrl-Z at the start of a
// line is end of input, as the runtime takes it on a console.
long readConsoleLine(HANDLE handle, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    // Lines arrive whole, so the key decoder is never left inside a key
    // waiting for its next byte: there is nothing to wait for.
    if (timeoutMs >= 0) return readTimedOut;
    watchConsoleControl();
    DWORD got = 0;
    if (ReadFile(handle, buffer, readSize(size), &got, nullptr) != 0 && got > 0) {
        return buffer[0] == ctrlZ ? readEnded : static_cast<long>(got);
    }
    // Ctrl-C or Ctrl-Break cuts the read short while the control handler
    // ends the program on its own thread: wait for that, rather than
    // report the end of input first.
    if (WaitForSingleObject(consoleRestore.interrupted, interruptWaitMs) == WAIT_OBJECT_0) Sleep(INFINITE);
    return readEnded;
}

}  // namespace

bool isTerminal(int fd) { return isConsole(handleOf(fd)); }

bool usesScreenControl(int outputFd)
{
    const HANDLE handle = handleOf(outputFd);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    if (SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
    if (consoleRestore.changed == 0) {
        consoleRestore.output = handle;
        consoleRestore.outputMode = mode;
        consoleRestore.changed = 1;
        watchConsoleControl();
        std::atexit(restoreAtExit);
    }
    return true;
}

bool clearsWithSystemCalls(int outputFd) { return isConsole(handleOf(outputFd)); }

void clearWithSystemCalls(int outputFd)
{
    const HANDLE handle = handleOf(outputFd);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(handle, &screen) == 0) return;
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    const COORD home = {0, 0};
    DWORD done;
    FillConsoleOutputCharacterA(handle, ' ', cells, home, &done);
    FillConsoleOutputAttribute(handle, screen.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(handle, home);
}

int readTerminalKey(int inputFd)
{
    if (!isConsole(handleOf(inputFd))) return noTerminalKeys;
    const int code = _getch();
    if (code == EOF) return keyEndOfInput;
    if (code == extendedKeyPrefix) {
        _getch();
        return keyNoCharacter;
    }
    if (code == extendedKeyPrefixE0) {
        // 0xE0 is also a character in some code pages; only a key with no
        // character has its second code waiting already.
        if (_kbhit() != 0) _getch();
        return keyNoCharacter;
    }
    if (code == ctrlC) {
        restoreOutputMode();
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    if (code == '\r' || code == '\n') return keyEnter;
    if (code == 127) return keyBackspace;
    // A character beyond ASCII, in the console's code page: no entry takes
    // it, as with a UTF-8 character on POSIX.
    if (code >= 0x80) return keyNoCharacter;
    return code;
}

// Keys on a console come from readTerminalKey; there is no mode to switch.
bool beginKeyRead(int) { return false; }

void endKeyRead(int) {}

long readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return readFailed;
    if (isConsole(handle)) return readConsoleLine(handle, buffer, size, timeoutMs);
    if (timeoutMs >= 0 && !waitReadable(handle, timeoutMs)) return readTimedOut;
    DWORD got = 0;
    // A pipe whose writer has closed fails with ERROR_BROKEN_PIPE: that is
    // its end. No other failure gets better by reading again either.
    if (ReadFile(handle, buffer, readSize(size), &got, nullptr) == 0) {
        const DWORD error = GetLastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? readEnded : readFailed;
    }
    return static_cast<long>(got);
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const unsigned part = size < INT_MAX / 2 ? static_cast<unsigned>(size) : INT_MAX / 2;
        const int written = _write(fd, data, part);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace console::platform
