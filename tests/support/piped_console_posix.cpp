/*
 * Builds the console's input from a pipe and its output from a temporary file. Delayed writes are
 * made by forked children, whose ids are kept until close waits for them. A failed or short write
 * aborts the test program.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "console/console.h"
#include "support/piped_console.h"
#include "support/temporary_file.h"

PipedConsole::PipedConsole() : output_(openTemporaryFile())
{
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    console::useDescriptors(readEnd_, fileno(output_));
}

PipedConsole::~PipedConsole()
{
    // Output is finished while its file is still open, and the console is moved off both
    // descriptors before they are closed.
    console::finishOutput();
    console::useDescriptors(0, 1);
    close();
    ::close(readEnd_);
    std::fclose(output_);
}

void PipedConsole::write(const std::string& bytes)
{
    if (::write(writeEnd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
}

void PipedConsole::writeLater(const std::string& bytes, int delayMs)
{
    const pid_t writer = fork();
    if (writer < 0) std::abort();
    if (writer == 0) {
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        const bool whole =
            ::write(writeEnd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        // _exit keeps the child from flushing its copy of the parent's stdio buffers and from
        // running the exit handlers.
        _exit(whole ? 0 : 1);
    }
    writers_.push_back(writer);
}

void PipedConsole::waitForWriters()
{
    for (const std::intptr_t writer : writers_) {
        int status = 0;
        if (waitpid(static_cast<pid_t>(writer), &status, 0) < 0 || status != 0) std::abort();
    }
    writers_.clear();
}

void PipedConsole::close()
{
    waitForWriters();
    if (writeEnd_ >= 0) ::close(writeEnd_);
    // Makes a second close harmless, as when the destructor follows a test's own call.
    writeEnd_ = -1;
}
