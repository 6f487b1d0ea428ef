// Runs the built program as a child process with the Windows API. Its
// standard input is a pipe the script is written into, its standard output
// a temporary file.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temporary_file.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s failed: error %lu\n", what, GetLastError());
    std::abort();
}

HANDLE makeInheritable(HANDLE handle)
{
    if (SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) == 0)
        fail("SetHandleInformation");
    return handle;
}

HANDLE openNul(DWORD access)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const HANDLE nul =
        CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) fail("CreateFile NUL");
    return nul;
}

// A pipe whose handles are not inherited; the caller passes on one end.
void openPipe(HANDLE& readEnd, HANDLE& writeEnd)
{
    if (CreatePipe(&readEnd, &writeEnd, nullptr, 64 * 1024) == 0) fail("CreatePipe");
}

// Starts program with the given standard streams, which must be inheritable.
HANDLE start(const std::string& program, HANDLE input, HANDLE output, HANDLE error)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    // CMake names the program with forward slashes.
    std::string commandLine = "\"" + program + "\"";
    for (char& c : commandLine) c = c == '/' ? '\\' : c;
    PROCESS_INFORMATION process;
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        fail("CreateProcess");
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

int waitForExit(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code) == 0) fail("GetExitCodeProcess");
    CloseHandle(process);
    return static_cast<int>(code);
}

// Writes all of data into the pipe, unless the program has stopped reading.
void feed(HANDLE pipe, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD written = 0;
        if (WriteFile(pipe, data.data() + done, static_cast<DWORD>(data.size() - done), &written, nullptr) ==
            0) {
            break;
        }
        done += written;
    }
}

// Standard output is in text mode, which writes each "\n" as CR LF; this
// undoes exactly that. An LF that came without its CR would mean text mode
// was not in effect: it shows as "<LF without CR>", so the comparison
// with the expected screens fails and points at it.
std::string undoTextMode(const std::string& written)
{
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') {
            text += '\n';
            ++i;
        } else if (written[i] == '\n') {
            text += "<LF without CR>";
        } else {
            text += written[i];
        }
    }
    return text;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::string& input)
{
    std::FILE* out = openTemporaryFile();
    const HANDLE output = makeInheritable(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out))));
    HANDLE inputRead;
    HANDLE inputWrite;
    openPipe(inputRead, inputWrite);
    const HANDLE error = openNul(GENERIC_WRITE);
    const HANDLE process = start(program, makeInheritable(inputRead), output, error);
    CloseHandle(inputRead);
    CloseHandle(error);
    feed(inputWrite, input);
    CloseHandle(inputWrite);
    ProgramRun run;
    run.status = waitForExit(process);
    run.output = undoTextMode(contentsOf(out));
    std::fclose(out);
    return run;
}

int runProgramWithRefusedOutput(const std::string& program)
{
    // A pipe with no reader left refuses every write.
    HANDLE outputRead;
    HANDLE outputWrite;
    openPipe(outputRead, outputWrite);
    CloseHandle(outputRead);
    const HANDLE input = openNul(GENERIC_READ);
    const HANDLE error = openNul(GENERIC_WRITE);
    const HANDLE process = start(program, input, makeInheritable(outputWrite), error);
    CloseHandle(input);
    CloseHandle(outputWrite);
    CloseHandle(error);
    return waitForExit(process);
}
