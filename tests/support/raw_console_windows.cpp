// raw_console FLAGS PROGRAM: runs PROGRAM on this console as another
// program may leave a console: the console input without line input
// (FLAGS "line"), without echo ("echo") or without both ("both"), and the
// console output without virtual-terminal processing. Exits with PROGRAM's
// status, or with inputModeChanged or outputModeChanged when the console's
// mode after it is not the one PROGRAM found. Ctrl-C reaches every program
// of the console: this one outlives it.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

constexpr int usage = 2;
constexpr int cannotStart = 127;
constexpr int inputModeChanged = 99;
constexpr int outputModeChanged = 98;

BOOL WINAPI outlive(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE; }

// The input mode flags that FLAGS names, or 0 for a name it does not know.
DWORD flagsNamed(const char* name)
{
    if (std::strcmp(name, "line") == 0) return ENABLE_LINE_INPUT;
    if (std::strcmp(name, "echo") == 0) return ENABLE_ECHO_INPUT;
    if (std::strcmp(name, "both") == 0) return ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const DWORD cleared = argc == 3 ? flagsNamed(argv[1]) : 0;
    if (cleared == 0) return usage;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inputFound = 0;
    DWORD outputFound = 0;
    if (GetConsoleMode(input, &inputFound) == 0 || GetConsoleMode(output, &outputFound) == 0)
        return cannotStart;
    const DWORD inputLeft = inputFound & ~cleared;
    const DWORD outputLeft = outputFound & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    if (SetConsoleMode(input, inputLeft) == 0 || SetConsoleMode(output, outputLeft) == 0) return cannotStart;
    SetConsoleCtrlHandler(outlive, TRUE);
    std::string commandLine = std::string("\"") + argv[2] + "\"";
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
    DWORD inputAfter = 0;
    DWORD outputAfter = 0;
    GetConsoleMode(input, &inputAfter);
    GetConsoleMode(output, &outputAfter);
    SetConsoleMode(input, inputFound);
    SetConsoleMode(output, outputFound);
    if (inputAfter != inputLeft) return inputModeChanged;
    if (outputAfter != outputLeft) return outputModeChanged;
    return static_cast<int>(status);
}
