// A terminal that refuses the program's mode, and that tells the calls the
// program makes to it, for the pseudo-terminal cases; and that tells the
// reads and writes that would have blocked, for the cases of descriptors
// in non-blocking mode. Loaded with LD_PRELOAD.
//
// It makes tcsetattr fail with EIO for settings without line editing
// (ICANON off), as ESE1_REFUSE_MODE says: "PASS:REFUSE" lets the first PASS
// such calls through, refuses the REFUSE after them, and lets every later
// one through. Settings with line editing, the ones a program gives back,
// always pass.
//
// Where ESE1_TERMINAL_CALLS names a file, each call of tcgetattr,
// tcsetattr, tcgetpgrp and tcdrain adds a line to it, the function's name:
// with one write, as a signal handler may make the call.
//
// Where ESE1_SYSTEM_CALLS names a file, each call of read, write, isatty
// and ioctl adds a line to it, and so does each call that
// ESE1_TERMINAL_CALLS logs: what a session costs in calls, counted however
// loaded the machine is.
//
// Where ESE1_BLOCKED_CALLS names a file, each read and write that fails
// with EAGAIN (on a descriptor left in non-blocking mode) adds a line to
// it, "read" or "write": a program that waits adds a few, one that spins
// on the descriptor thousands. At most mostBlockedLines are added.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int seen = 0;

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Write = ssize_t (*)(int, const void*, size_t);

// The system's write, which the logs use: not the one below.
ssize_t writeReally(int fd, const void* data, size_t size)
{
    static const auto call = real<Write>("write");
    return call(fd, data, size);
}

// Whether the call numbered seen (from 0) is refused.
bool refused(int call)
{
    const char* rule = std::getenv("ESE1_REFUSE_MODE");
    int pass = 0;
    int refuse = 0;
    if (rule == nullptr || std::sscanf(rule, "%d:%d", &pass, &refuse) != 2) return false;
    return call >= pass && call < pass + refuse;
}

// The files of ESE1_TERMINAL_CALLS, ESE1_SYSTEM_CALLS and
// ESE1_BLOCKED_CALLS, opened when the library is loaded, so that a call
// from a signal handler only writes; -1 for none.
int callsLog = -1;
int systemLog = -1;
int blockedLog = -1;

constexpr int mostBlockedLines = 10000;
int blockedLines = 0;

int openLog(const char* variable)
{
    const char* path = std::getenv(variable);
    return path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

[[gnu::constructor]] void openLogs()
{
    callsLog = openLog("ESE1_TERMINAL_CALLS");
    systemLog = openLog("ESE1_SYSTEM_CALLS");
    blockedLog = openLog("ESE1_BLOCKED_CALLS");
}

void logTo(int log, const char* name)
{
    if (log < 0) return;
    const int savedErrno = errno;
    char line[32];
    const std::size_t size = std::strlen(name);
    std::memcpy(line, name, size);
    line[size] = '\n';
    if (writeReally(log, line, size + 1) < 0) {
        // Nothing to do: the case finds the line missing.
    }
    errno = savedErrno;
}

void logSystemCall(const char* name) { logTo(systemLog, name); }

void logCall(const char* name)
{
    logTo(callsLog, name);
    logSystemCall(name);
}

// A call that failed with EAGAIN; errno is the call's.
void logBlocked(const char* name)
{
    if (errno != EAGAIN || blockedLines == mostBlockedLines) return;
    ++blockedLines;
    logTo(blockedLog, name);
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const struct termios* settings)
{
    using Real = int (*)(int, int, const struct termios*);
    static const auto call = real<Real>("tcsetattr");
    logCall("tcsetattr");
    if ((settings->c_lflag & ICANON) == 0 && refused(seen++)) {
        errno = EIO;
        return -1;
    }
    return call(fd, when, settings);
}

extern "C" int tcgetattr(int fd, struct termios* settings)
{
    using Real = int (*)(int, struct termios*);
    static const auto call = real<Real>("tcgetattr");
    logCall("tcgetattr");
    return call(fd, settings);
}

extern "C" pid_t tcgetpgrp(int fd)
{
    using Real = pid_t (*)(int);
    static const auto call = real<Real>("tcgetpgrp");
    logCall("tcgetpgrp");
    return call(fd);
}

extern "C" int tcdrain(int fd)
{
    using Real = int (*)(int);
    static const auto call = real<Real>("tcdrain");
    logCall("tcdrain");
    return call(fd);
}

extern "C" ssize_t read(int fd, void* buffer, size_t size)
{
    using Real = ssize_t (*)(int, void*, size_t);
    static const auto call = real<Real>("read");
    logSystemCall("read");
    const ssize_t got = call(fd, buffer, size);
    if (got < 0) logBlocked("read");
    return got;
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    logSystemCall("write");
    const ssize_t written = writeReally(fd, data, size);
    if (written < 0) logBlocked("write");
    return written;
}

extern "C" int isatty(int fd)
{
    using Real = int (*)(int);
    static const auto call = real<Real>("isatty");
    logSystemCall("isatty");
    return call(fd);
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    using Real = int (*)(int, unsigned long, void*);
    static const auto call = real<Real>("ioctl");
    std::va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    logSystemCall("ioctl");
    return call(fd, request, argument);
}
