// raw_console PROGRAM: runs PROGRAM on this console with the console
// input's line input and echo switched off, as another program may leave a
// console, and exits with PROGRAM's status, or with rawConsoleChanged when
// the console input's mode after it is not the one PROGRAM found. Ctrl-C
// reaches every program of the console: this one outlives it.
#include <windows.h>

#include <string>

namespace {

constexpr DWORD lineInputAndEcho = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr int usage = 2;
constexpr int cannotStart = 127;
constexpr int rawConsoleChanged = 99;

BOOL WINAPI outlive(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return usage;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD found = 0;
    if (GetConsoleMode(input, &found) == 0) return cannotStart;
    const DWORD raw = found & ~lineInputAndEcho;
    if (SetConsoleMode(input, raw) == 0) return cannotStart;
    SetConsoleCtrlHandler(outlive, TRUE);
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &started) == 0) {
        return cannotStart;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    DWORD after = 0;
    GetConsoleMode(input, &after);
    SetConsoleMode(input, found);
    return after == raw ? static_cast<int>(status) : rawConsoleChanged;
}
