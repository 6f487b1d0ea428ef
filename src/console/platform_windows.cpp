// The console on Windows: a console window, a pipe or a file. Its rules:
//
// - A console gives keys from the runtime's _getch, which reads one key
//   press with line editing and echo off and puts the mode back itself
//   (windows_keys.h makes its codes keys), and lines whole from ReadFile in
//   the console's line mode, which echoes and edits them: a line read sets
//   that mode if another program left it otherwise, and puts back what it
//   found when it is done. _getch turns no Ctrl-C into a signal, so the
//   key read ends the program on code 3 itself, as the console would.
// - A pipe or a file gives bytes, read with ReadFile below the C runtime,
//   whose text mode (CRLF made LF, Ctrl-Z as the end) never touches them:
//   console.cpp decodes them as on POSIX. Standard output stays in text
//   mode, so "\n" reaches a file or a pipe as CRLF.
// - A console clears with the escape sequences once virtual-terminal
//   processing is on, or else through the console API. Every mode the
//   program changed is put back when it ends, Ctrl-C and Ctrl-Break too.
#include <conio.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdlib>

#include "console/key_console.h"
#include "console/platform.h"
#include "console/windows_keys.h"

namespace console::platform {

namespace {

// What the control handler and the exit routine must reach: the console
// output whose mode was changed and the mode to put back, the same for the
// console input while a line read has it in line mode, and the event that
// tells a read cut short by Ctrl-C that the program is ending.
struct ConsoleRestore {
    HANDLE output;
    DWORD outputMode;
    volatile LONG changed;
    HANDLE input;
    DWORD inputMode;
    volatile LONG inputChanged;
    HANDLE interrupted;
};

ConsoleRestore consoleRestore{};

constexpr unsigned char ctrlC = 3;
constexpr unsigned char ctrlZ = 26;
// The console input's line mode, as a line read wants it.
constexpr DWORD lineInputMode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// How long a console read cut short waits for the control handler to
// confirm that Ctrl-C is ending the program.
constexpr DWORD interruptWaitMs = 200;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE handle)
{
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void restoreInputMode()
{
    if (InterlockedExchange(&consoleRestore.inputChanged, 0) != 0) {
        SetConsoleMode(consoleRestore.input, consoleRestore.inputMode);
    }
}

// Puts back the modes the program found, of the output and of the input.
void restoreConsole()
{
    if (InterlockedExchange(&consoleRestore.changed, 0) != 0) {
        SetConsoleMode(consoleRestore.output, consoleRestore.outputMode);
    }
    restoreInputMode();
}

void restoreAtExit() { restoreConsole(); }

// Ends the program at once, as Ctrl-C does, once the console has its modes
// back: there is nothing else to finish, every write having reached the
// screen before the read. TerminateProcess and not ExitProcess: on the
// control handler's thread, ExitProcess stops the main thread wherever it
// is, inside the key read, then runs the runtime's exit work, which under
// wine was seen to wait for ever on a lock the stopped thread held.
[[noreturn]] void endAsInterrupted()
{
    restoreConsole();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    // Not reached: a process can always end itself.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or closing the
// window ends the program: puts the console back, then ends the program
// with STATUS_CONTROL_C_EXIT for Ctrl-C and Ctrl-Break, as Windows' own
// handler does (wine's exits with 0), and leaves the other events to the
// system's handler.
BOOL WINAPI onConsoleControl(DWORD event)
{
    restoreConsole();
    SetEvent(consoleRestore.interrupted);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) endAsInterrupted();
    return FALSE;
}

// Puts the console back when the program is interrupted or ends.
void watchConsoleControl()
{
    if (consoleRestore.interrupted != nullptr) return;
    consoleRestore.interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    std::atexit(restoreAtExit);
}

DWORD readSize(std::size_t size) { return size < INT_MAX ? static_cast<DWORD>(size) : INT_MAX; }

// Sets the console input's line mode, should another program have left it
// otherwise, until the line read is over.
class LineModeSet {
public:
    explicit LineModeSet(HANDLE handle)
    {
        DWORD found;
        if (GetConsoleMode(handle, &found) == 0 || (found & lineInputMode) == lineInputMode) return;
        consoleRestore.input = handle;
        consoleRestore.inputMode = found;
        // Marked before it is set: Ctrl-C in between puts back what is there.
        InterlockedExchange(&consoleRestore.inputChanged, 1);
        if (SetConsoleMode(handle, found | lineInputMode) == 0)
            InterlockedExchange(&consoleRestore.inputChanged, 0);
    }
    ~LineModeSet() { restoreInputMode(); }
    LineModeSet(const LineModeSet&) = delete;
    LineModeSet& operator=(const LineModeSet&) = delete;
};

// One line typed on the console, with its CR LF. Ctrl-Z at the start of a
// line is end of input, as the runtime takes it on a console.
ReadResult readConsoleLine(HANDLE handle, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    // Lines arrive whole, so the key decoder is never left inside a key
    // waiting for its next byte: there is nothing to wait for.
    if (timeoutMs >= 0) return {Read::timedOut, 0};
    DWORD got = 0;
    bool read;
    {
        const LineModeSet lineMode(handle);
        read = ReadFile(handle, buffer, readSize(size), &got, nullptr) != 0 && got > 0;
    }
    if (read) {
        if (buffer[0] == ctrlZ) return {Read::ended, 0};
        return {Read::bytes, got};
    }
    // Ctrl-C or Ctrl-Break cuts the read short while the control handler
    // ends the program on its own thread: wait for that, rather than
    // report the end of input first.
    if (WaitForSingleObject(consoleRestore.interrupted, interruptWaitMs) == WAIT_OBJECT_0) Sleep(INFINITE);
    return {Read::ended, 0};
}

// Whether the console output takes escape sequences: once virtual-terminal
// processing is on, which is turned on if it can be, to be put back at the
// end.
bool escapesOn(HANDLE handle, DWORD mode)
{
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    if (SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
    if (consoleRestore.changed == 0) {
        consoleRestore.output = handle;
        consoleRestore.outputMode = mode;
        consoleRestore.changed = 1;
        watchConsoleControl();
    }
    return true;
}

// Empties a console that takes no escape sequences through the console API.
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

}  // namespace

// A console has a keyboard of its own: nothing to tell it.
Input takeInput(int inputFd)
{
    if (!isConsole(handleOf(inputFd))) return {Terminal::none, nullptr};
    // Ctrl-C puts back what the reads change.
    watchConsoleControl();
    return {Terminal::keys, nullptr};
}

void giveBackTerminal() { restoreConsole(); }

// A console takes escape sequences where its virtual-terminal processing
// can be turned on; elsewhere the console API empties it.
Output takeOutput(int outputFd)
{
    const HANDLE handle = handleOf(outputFd);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) return {false, nullptr};
    if (escapesOn(handle, mode)) return {true, nullptr};
    return {false, clearWithSystemCalls};
}

int readConsoleKey()
{
    const int key = readWindowsKey(_getch, [] { return _kbhit() != 0; });
    if (key == ctrlC) endAsInterrupted();
    return key;
}

ReadResult readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return {Read::failed, 0};
    if (isConsole(handle)) return readConsoleLine(handle, buffer, size, timeoutMs);
    DWORD got = 0;
    // A pipe whose writer has closed fails with ERROR_BROKEN_PIPE: that is
    // its end. No other failure gets better by reading again either.
    if (ReadFile(handle, buffer, readSize(size), &got, nullptr) == 0) {
        const DWORD error = GetLastError();
        return {error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? Read::ended : Read::failed, 0};
    }
    if (got == 0) return {Read::ended, 0};
    return {Read::bytes, got};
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
