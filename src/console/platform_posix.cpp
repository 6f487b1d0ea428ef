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
// them, then let the signal do what it would have done. A stop ends key-read
// mode; continuing in the foreground takes it again (SIGCONT), continuing
// in the background leaves the terminal to the foreground job.
//
// The program changes the terminal only while its process group is the
// terminal's foreground one. In the background, a key read stops it
// (SIGTTOU) until it is brought to the foreground; so a program started
// with "&" takes the settings to keep only then, and not those that another
// program (a shell's line editor, say) had set meanwhile.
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

// What a signal handler must reach. Written outside the handlers only with
// the handled signals blocked, so a handler never sees it half changed.
struct TerminalRestore {
    struct termios original;
    struct termios keyRead;
    int fd;
    volatile sig_atomic_t saved;
    // A key read is waiting: key-read mode is wanted in the foreground.
    volatile sig_atomic_t inKeyRead;
    // Key-read mode was set and has not been taken back yet.
    volatile sig_atomic_t modeSet;
};

TerminalRestore terminal{};

// SIGPIPE too: a key read writes its prompt while it holds the terminal, and
// a closed pipe on standard output ends the program right then.
constexpr int endingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// Every signal with a handler here: each handler runs with all of them
// blocked, and so do the changes of TerminalRestore.
sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : endingSignals) sigaddset(&set, signal);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

class HandledSignalsBlocked {
public:
    HandledSignalsBlocked()
    {
        const sigset_t handled = handledSignals();
        sigprocmask(SIG_BLOCK, &handled, &previous_);
    }
    ~HandledSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
    HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// True unless another process group holds the terminal in the foreground.
// A terminal that is not the controlling one has no foreground to respect.
bool mayChangeTerminal(int fd)
{
    const pid_t foreground = tcgetpgrp(fd);
    return foreground < 0 || foreground == getpgrp();
}

// Sets the terminal with SIGTTOU blocked: a program in the background must
// not be stopped for giving the terminal back its settings.
bool setTerminal(const struct termios& settings)
{
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    int result;
    do {
        result = tcsetattr(terminal.fd, TCSANOW, &settings);
    } while (result != 0 && errno == EINTR);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result == 0;
}

void setAction(int signal, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_mask = handledSignals();
    sigaction(signal, &action, nullptr);
}

extern "C" void onEndingSignal(int signal)
{
    if (terminal.modeSet && mayChangeTerminal(terminal.fd)) setTerminal(terminal.original);
    setAction(signal, SIG_DFL);
    // Delivered, with its default action, as soon as the handler returns.
    raise(signal);
}

// Ctrl-Z: give the terminal back and stop. Key-read mode is taken again by
// onContinueSignal, if the program goes on in the foreground.
extern "C" void onStopSignal(int signal)
{
    const int savedErrno = errno;
    if (terminal.modeSet) {
        if (mayChangeTerminal(terminal.fd)) setTerminal(terminal.original);
        terminal.modeSet = 0;
    }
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
    errno = savedErrno;
}

// Continued, after Ctrl-Z or any other stop: a key read that is waiting in
// the foreground takes key-read mode again.
extern "C" void onContinueSignal(int)
{
    const int savedErrno = errno;
    if (terminal.inKeyRead && mayChangeTerminal(terminal.fd)) {
        setTerminal(terminal.keyRead);
        terminal.modeSet = 1;
    }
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

// Returns once the program's process group may change the terminal. In
// the background, tcdrain makes the terminal send SIGTTOU, which stops the
// program until it is continued; a program that cannot be stopped that
// way (SIGTTOU ignored, an orphaned process group) gets false.
bool waitForForeground(int fd)
{
    for (int tries = 0; !mayChangeTerminal(fd); ++tries) {
        if (tries == 100) return false;
        if (tcdrain(fd) != 0 && errno != EINTR) return false;
    }
    return true;
}

// Takes the settings to keep at the first key read, in the foreground,
// and installs the handlers that put them back.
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
    catchSignal(SIGCONT, onContinueSignal);
    return true;
}

enum class Wait { ready, timedOut, broken };

// Waits until fd can be read (POLLIN) or written (POLLOUT), or the timeout
// expires. broken: poll failed, or the descriptor reports an error or a
// hang-up and nothing to transfer.
Wait waitFor(int fd, short events, int timeoutMs)
{
    struct pollfd watched = {fd, events, 0};
    for (;;) {
        const int ready = poll(&watched, 1, timeoutMs);
        if (ready > 0) {
            if ((watched.revents & events) != 0) return Wait::ready;
            return Wait::broken;
        }
        if (ready == 0) return Wait::timedOut;
        if (errno != EINTR) return Wait::broken;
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
    for (;;) {
        // Stopping must be possible here, so nothing is blocked yet.
        if (!waitForForeground(inputFd)) return false;
        const HandledSignalsBlocked blocked;
        // Stopped and sent to the background since: wait again.
        if (!mayChangeTerminal(inputFd)) continue;
        if (!saveTerminal(inputFd) || !setTerminal(terminal.keyRead)) return false;
        terminal.inKeyRead = 1;
        terminal.modeSet = 1;
        return true;
    }
}

void endKeyRead(int /*inputFd*/)
{
    const HandledSignalsBlocked blocked;
    terminal.inKeyRead = 0;
    // Not set after a stop that left the program in the background: the
    // terminal then belongs to the foreground job.
    if (terminal.modeSet) {
        if (mayChangeTerminal(terminal.fd)) setTerminal(terminal.original);
        terminal.modeSet = 0;
    }
}

long readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    // A broken descriptor is reported by the read that follows.
    if (timeoutMs >= 0 && waitFor(fd, POLLIN, timeoutMs) == Wait::timedOut) return readTimedOut;
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        // Standard input left in non-blocking mode by another program.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, -1) == Wait::ready) continue;
        // EIO: the terminal went away, which ends the input like a hang-up.
        // Any other failure does not get better by reading again either.
        return errno == EIO ? readEnded : readFailed;
    }
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, -1) == Wait::ready)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace console::platform
