/*
 * Runs a program as a child through fork and exec, swapping its standard descriptors before the
 * exec, and turns its wait status into one number. Script and output are whole files, not pipes,
 * so neither process can block on a full pipe.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/exit_status.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temporary_file.h"

namespace {

int waitForExit(pid_t child)
{
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    return exitStatus(wstatus);
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::string& input)
{
    std::FILE* in = openTemporaryFile();
    std::FILE* out = openTemporaryFile();
    std::fwrite(input.data(), 1, input.size(), in);
    // The child shares this file's offset: were it not back at 0, the program would start reading
    // behind the script and find no input.
    std::fflush(in);
    std::rewind(in);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(in), 0);
        dup2(fileno(out), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails; _exit leaves the exit handlers and stdio buffers copied from
        // the parent alone.
        _exit(127);
    }
    ProgramRun run;
    run.status = waitForExit(child);
    run.output = contentsOf(out);
    std::fclose(in);
    std::fclose(out);
    return run;
}

int runProgramWithRefusedOutput(const std::string& program)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Every write to /dev/full fails with ENOSPC.
        const int input = open("/dev/null", O_RDONLY);
        const int output = open("/dev/full", O_WRONLY);
        const int error = open("/dev/null", O_WRONLY);
        if (input < 0 || output < 0 || error < 0) _exit(127);
        dup2(input, 0);
        dup2(output, 1);
        dup2(error, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return waitForExit(child);
}
