// The console on a POSIX terminal, a pipe or a file.
//
// Only the key read changes the terminal: it clears ICANON and ECHO so the
// key arrives at once and unseen, and puts back the settings the program
// found as soon as the key is complete. Output processing (OPOST) and the
// signal keys (ISIG) stay as they are, so "\n" still starts a new line and
// Ctrl-C still interrupts. The switches use TCSANOW: TCSAFLUSH would throw
// away what the user has already typed ahead.
//
// Whatever ends or stops the program while a key read holds the terminal,
// the terminal gets its first settings back: the signal handlers restore
// them, then let the signal do what it would have done.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/platform.h"

namespace console::platform {

namespace {

// What a signal handler must reach: the settings to put back, and whether a
// key read holds the terminal. Written only outside the handlers, except
// for the re-entry of key-read mode after a stop.
struct TerminalRestore {
    struct termios original;
    struct termios keyRead;
    int fd;
    volatile sig_atomic_t saved;
    volatile sig_atomic_t inKeyRead;
};

TerminalRestore terminal{};

constexpr int endingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Sets the terminal with SIGTTOU blocked: a program in the background must
// not be stopped for giving the terminal back its settings.
void setTerminal(const struct termios& settings)
{
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(terminal.fd, TCSANOW, &settings);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void setAction(int signal, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

extern "C" void onEndingSignal(int signal)
{
    if (terminal.saved) setTerminal(terminal.original);
    setAction(signal, SIG_DFL);
    raise(signal);
}

// Ctrl-Z: give the terminal back, stop, and on continuing take key-read
// mode again if a key read is still waiting.
extern "C" void onStopSignal(int signal)
{
    const int savedErrno = errno;
    if (terminal.saved) setTerminal(terminal.original);
    setAction(signal, SIG_DFL);
    sigset_t stop;
    sigset_t previous;
    sigemptyset(&stop);
    sigaddset(&stop, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &stop, &previous);
    // Stopped here until SIGCONT.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    setAction(signal, onStopSignal);
    if (terminal.inKeyRead) setTerminal(terminal.keyRead);
    errno = savedErrno;
}

// Installs a handler unless the signal was ignored when the program
// started (as it is for a program run in the background by some shells).
void catchSignal(int signal, void (*handler)(int))
{
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    setAction(signal, handler);
}

bool saveTerminal(int fd)
{
    if (terminal.saved) return true;
    if (tcgetattr(fd, &terminal.original) != 0) return false;
    terminal.fd = fd;
    terminal.keyRead = terminal.original;
    terminal.keyRead.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    terminal.keyRead.c_cc[VMIN] = 1;
    terminal.keyRead.c_cc[VTIME] = 0;
    terminal.saved = 1;
    for (const int signal : endingSignals) catchSignal(signal, onEndingSignal);
    catchSignal(SIGTSTP, onStopSignal);
    return true;
}

// Waits until fd is readable or the timeout expires. False on timeout.
bool waitReadable(int fd, int timeoutMs)
{
    struct pollfd watched = {fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&watched, 1, timeoutMs);
        if (ready > 0) return true;
        if (ready == 0) return false;
        // A broken descriptor is reported by the read that follows.
        if (errno != EINTR) return true;
    }
}

}  // namespace

bool isTerminal(int fd) { return isatty(fd) == 1; }

bool usesScreenControl(int outputFd)
{
    if (!isTerminal(outputFd)) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// A POSIX terminal understands escape sequences or gets a form feed.
bool clearsWithSystemCalls(int) { return false; }

void clearWithSystemCalls(int) {}

// A POSIX terminal delivers bytes; the console decodes them into keys.
int readTerminalKey(int) { return noTerminalKeys; }

bool beginKeyRead(int inputFd)
{
    if (!saveTerminal(inputFd)) return false;
    terminal.inKeyRead = 1;
    if (tcsetattr(inputFd, TCSANOW, &terminal.keyRead) != 0) {
        terminal.inKeyRead = 0;
        return false;
    }
    return true;
}

void endKeyRead(int)
{
    terminal.inKeyRead = 0;
    setTerminal(terminal.original);
}

long readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    if (timeoutMs >= 0 && !waitReadable(fd, timeoutMs)) return readTimedOut;
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        // Standard input left in non-blocking mode by another program.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitReadable(fd, -1);
            continue;
        }
        // EIO: the terminal went away. Any other failure cannot get better
        // by reading again either.
        return readEnded;
    }
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                struct pollfd watched = {fd, POLLOUT, 0};
                poll(&watched, 1, -1);
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace console::platform
