// The console on a POSIX terminal, a pipe or a file. Its rules:
//
// - A terminal taken as input stays in the program's one mode until the
//   end, for keys and lines alike, so that whatever arrives (keys typed
//   ahead, a paste, a late reply to another program) reaches the key
//   decoder byte for byte: ICANON and ECHO off (bytes at once and unseen;
//   the console echoes and edits lines itself), ICRNL, INLCR and IGNCR off
//   (bytes as typed), OPOST and ONLCR on ("\n" starts a row at its left
//   even on a terminal left raw), the rest as found, ISIG included. Set
//   with TCSANOW: TCSAFLUSH would drop what is typed ahead, and TCSADRAIN
//   would wait on output that a terminal may never take.
// - Whatever ends or stops the program gives the terminal back the
//   settings it had: the exit handler, and the signal handlers, which then
//   let the signal do what it would have done. Going on in the foreground
//   takes the settings afresh (stty may have run meanwhile), then the mode
//   again; a Ctrl-Z that cannot stop the program changes nothing.
// - Only the terminal's foreground process group changes it: in the
//   background the program waits, stopped, until it is brought to the
//   foreground, and keeps the settings it finds then, not those of a
//   shell's line editor.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/byte_terminal.h"
#include "console/platform.h"

namespace console::platform {

namespace {

// What a signal handler must reach. Written outside the handlers only with
// the handled signals blocked, so a handler never sees it half changed.
struct TerminalRestore {
    // The settings the terminal had when they were last found: when it was
    // first held, or when the program continued after a stop.
    struct termios found;
    // The program's mode, made from the found settings.
    struct termios mode;
    int fd;
    // The handlers are installed.
    volatile sig_atomic_t catching;
    // The process group leads its session, so that nothing can stop it
    // (getsid is no call for a signal handler to make).
    volatile sig_atomic_t leadsSession;
    // The terminal is held: the mode is taken again when the program goes
    // on in the foreground after a stop.
    volatile sig_atomic_t held;
    // The terminal has the program's mode, and the found settings have not
    // been put back since.
    volatile sig_atomic_t modeSet;
    // The program went on in the foreground after a stop, and a read has
    // not told it yet.
    volatile sig_atomic_t resumed;
    // The window changed its size, and the console has not asked since.
    volatile sig_atomic_t resized;
};

TerminalRestore terminal{};

// The descriptor of the terminal taken as the program's input; -1 for none.
int takenFd = -1;
// A hold of it has been tried since the last read (holdForTheRead).
bool triedForTheRead = false;

// The signals whose default action ends the program, and so every way a
// signal can end it while it holds the terminal; SIGKILL alone cannot be
// caught. SIGPIPE belongs here: a closed pipe on standard output ends the
// program at a write; so does SIGXFSZ, for output to a file beyond its
// size limit.
// clang-format off
constexpr int endingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef __linux__
    // Elsewhere SIGIO is ignored by default.
    SIGIO,
#endif
};
// clang-format on

// A fault raised by an instruction that runs again when the handler
// returns: with the previous action back, it faults again and that action
// (a crash with a core dump, or a sanitizer's report) sees the real fault.
bool faultsAgain(int signal, const siginfo_t* info)
{
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    return fault && info != nullptr && info->si_code > 0;
}

template <typename Visit>
void forEachEndingSignal(Visit visit)
{
    for (const int signal : endingSignals) visit(signal);
#ifdef SIGRTMIN
    // Real-time signals end the program too.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
#endif
}

// Every signal with a handler here: each handler runs with all of them
// blocked, and so do the changes of TerminalRestore.
sigset_t makeHandledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    forEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    return set;
}

const sigset_t handledSignals = makeHandledSignals();

// The actions the handlers took over, put back when a signal ends the
// program. Indexed by signal number, which is below NSIG.
struct sigaction previousActions[NSIG];

class HandledSignalsBlocked {
public:
    HandledSignalsBlocked() { sigprocmask(SIG_BLOCK, &handledSignals, &previous_); }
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

// Puts the found settings back, if a mode is set and the terminal is the
// program's to change.
void restoreFoundSettings()
{
    if (terminal.modeSet == 0) return;
    if (mayChangeTerminal(terminal.fd)) setTerminal(terminal.found);
    terminal.modeSet = 0;
}

// Makes the program's mode from the found settings: only what the mode
// needs changes. Plain assignments, so that a signal handler may call it.
void makeMode()
{
    struct termios& mode = terminal.mode;
    mode = terminal.found;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    mode.c_oflag |= static_cast<tcflag_t>(OPOST | ONLCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
}

// Takes the program's mode again, after a stop, when the program is in the
// foreground. If the stop gave the terminal back, the settings it has now
// are the ones to keep: the user may have changed them meanwhile.
void takeHeldMode()
{
    if (terminal.held == 0 || !mayChangeTerminal(terminal.fd)) return;
    if (terminal.modeSet == 0 && tcgetattr(terminal.fd, &terminal.found) == 0) {
        makeMode();
        terminal.resumed = 1;
    }
    // Refused, the terminal keeps what it had: the mode, or the settings
    // the stop gave back, and then the next read tries again.
    if (setTerminal(terminal.mode)) terminal.modeSet = 1;
}

void setHandler(int signal, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = handledSignals;
    sigaction(signal, &action, nullptr);
}

void setDefault(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
}

extern "C" void onEndingSignal(int signal, siginfo_t* info, void*)
{
    restoreFoundSettings();
    sigaction(signal, &previousActions[signal], nullptr);
    if (faultsAgain(signal, info)) return;
    // Delivered, with its previous action, as soon as the handler returns.
    raise(signal);
}

// Ctrl-Z: give the terminal back and stop. A process group that leads its
// session is orphaned and cannot be stopped by Ctrl-Z (as when the program
// is the first one of a terminal window, or runs under setsid): then the
// program goes on as if nothing had happened.
extern "C" void onStopSignal(int signal, siginfo_t*, void*)
{
    if (terminal.leadsSession != 0) return;
    const int savedErrno = errno;
    restoreFoundSettings();
    setDefault(signal);
    sigset_t stop;
    sigset_t previous;
    sigemptyset(&stop);
    sigaddset(&stop, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &stop, &previous);
    // Stopped here until SIGCONT, unless the system dropped the stop: it
    // does for any other orphaned process group.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    setHandler(signal, onStopSignal);
    takeHeldMode();
    errno = savedErrno;
}

// Continued, after Ctrl-Z or any other stop: in the foreground the
// terminal takes the program's mode again.
extern "C" void onContinueSignal(int, siginfo_t*, void*)
{
    const int savedErrno = errno;
    takeHeldMode();
    errno = savedErrno;
}

// The window's size changed: the console asks for it at the next key.
extern "C" void onWindowChange(int, siginfo_t*, void*) { terminal.resized = 1; }

// Installs a handler unless the signal was ignored when the program
// started (as it is for a program run in the background by some shells).
void catchSignal(int signal, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction& current = previousActions[signal];
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    setHandler(signal, handler);
}

// How many times a background program lets the terminal stop it before it
// gives up waiting for the foreground; each stop lasts until it is
// continued, so only a program that cannot be stopped comes near it.
constexpr int foregroundTries = 100;

// Returns once the program's process group may change the terminal. In
// the background, tcdrain makes the terminal send SIGTTOU, which stops the
// program until it is continued; a program that cannot be stopped that
// way (SIGTTOU ignored, an orphaned process group) gets false.
bool waitForForeground(int fd)
{
    for (int tries = 0; !mayChangeTerminal(fd); ++tries) {
        if (tries == foregroundTries) return false;
        if (tcdrain(fd) != 0 && errno != EINTR) return false;
    }
    return true;
}

void giveBackAtExit() { giveBackTerminal(); }

// Takes the settings to keep as the terminal has them, in the foreground,
// and the first time installs what puts them back: the signal handlers and
// the exit handler.
bool saveTerminal(int fd)
{
    if (tcgetattr(fd, &terminal.found) != 0) return false;
    terminal.fd = fd;
    makeMode();
    if (terminal.catching != 0) return true;
    terminal.leadsSession = getsid(0) == getpgrp() ? 1 : 0;
    terminal.catching = 1;
    forEachEndingSignal([](int signal) { catchSignal(signal, onEndingSignal); });
    catchSignal(SIGTSTP, onStopSignal);
    catchSignal(SIGCONT, onContinueSignal);
    catchSignal(SIGWINCH, onWindowChange);
    std::atexit(giveBackAtExit);
    return true;
}

enum class Wait { ready, timedOut, broken };

using Clock = std::chrono::steady_clock;

// The milliseconds left until deadline, rounded up so that a wait never
// ends before it; 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd can be read (POLLIN) or written (POLLOUT), or, for a
// timeoutMs that is not negative, until timeoutMs have passed since the
// call: a signal that interrupts the wait does not start it again. A
// hang-up or an error counts as ready: the read or write that follows
// tells the end or the failure. broken: poll failed, or fd is not an open
// descriptor.
Wait waitFor(int fd, short events, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    struct pollfd watched = {fd, events, 0};
    for (int wait = timeoutMs;; wait = timeoutMs < 0 ? -1 : millisecondsUntil(deadline)) {
        const int ready = poll(&watched, 1, wait);
        if (ready > 0) return (watched.revents & POLLNVAL) != 0 ? Wait::broken : Wait::ready;
        if (ready == 0) return Wait::timedOut;
        if (errno != EINTR) return Wait::broken;
    }
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A terminal that edits its lines echoes them unless told not to (stty
// -echo); one left without line editing (raw, by another program) has no
// rule of its own to follow, and gets the echo.
bool echoes(tcflag_t localFlags) { return (localFlags & ECHO) != 0 || (localFlags & ICANON) == 0; }

// Whether the program went on after a stop since the last time asked.
bool takeResumed()
{
    const HandledSignalsBlocked blocked;
    const bool resumed = terminal.resumed != 0;
    terminal.resumed = 0;
    return resumed;
}

// Holds the terminal in the program's mode, unless it has it already.
void holdTerminal(int inputFd)
{
    // The common case: the terminal has the mode already.
    if (terminal.modeSet != 0) return;
    for (;;) {
        // Stopping must be possible here, so nothing is blocked yet.
        if (!waitForForeground(inputFd)) return;
        const HandledSignalsBlocked blocked;
        // Continued in the foreground meanwhile: the handler took the
        // settings the terminal had then, and the mode.
        if (terminal.modeSet != 0) return;
        // Stopped and sent to the background since: wait again.
        if (!mayChangeTerminal(inputFd)) continue;
        // Settings taken at the first hold, and afresh when a stop gave
        // them back and the program has not yet been continued in the
        // foreground.
        if (!saveTerminal(inputFd)) return;
        // A terminal that refuses the mode is not held: the next read
        // tries again, and the end has nothing to give back.
        if (setTerminal(terminal.mode)) {
            terminal.held = 1;
            terminal.modeSet = 1;
        }
        return;
    }
}

// Holds the taken terminal where it is not held yet, or no longer (the
// mode refused, or given back by a stop): tried once for each read, at its
// first write, so that the read's prompt shows with the terminal in the
// mode, or at the read itself. In the background this waits, stopped,
// for the foreground.
void holdForTheRead()
{
    if (takenFd < 0 || terminal.modeSet != 0 || triedForTheRead) return;
    triedForTheRead = true;
    holdTerminal(takenFd);
}

}  // namespace

std::optional<LineEditing> lineEditingOf(int inputFd)
{
    const HandledSignalsBlocked blocked;
    // Before the first hold, or held by no terminal: as the terminal has them
    // now, and nothing where it is none.
    struct termios now;
    const struct termios* settings = &terminal.found;
    if (terminal.held == 0 || terminal.fd != inputFd) {
        if (tcgetattr(inputFd, &now) != 0) return std::nullopt;
        settings = &now;
    }
    const auto character = [settings](int index) {
        const cc_t value = settings->c_cc[index];
        return value == _POSIX_VDISABLE ? noEditingCharacter : static_cast<int>(value);
    };
    return LineEditing{character(VERASE),   character(VKILL),  character(VWERASE),       character(VEOF),
                       character(VREPRINT), character(VLNEXT), echoes(settings->c_lflag)};
}

WindowSize windowSizeOf(int outputFd)
{
    struct winsize size;
    if (ioctl(outputFd, TIOCGWINSZ, &size) != 0) return {0, 0};
    return {size.ws_col, size.ws_row};
}

bool windowResized()
{
    if (terminal.resized == 0) return false;
    terminal.resized = 0;
    return true;
}

// A terminal of the system has a keyboard of its own: nothing to tell it.
Input takeInput(int inputFd)
{
    if (isatty(inputFd) != 1) return {Terminal::none, nullptr};
    takenFd = inputFd;
    triedForTheRead = false;
    return {Terminal::bytes, nullptr};
}

// A terminal takes escape sequences unless TERM says it knows none; bytes
// empty its screen, and a file's or a pipe's.
Output takeOutput(int outputFd)
{
    const char* term = std::getenv("TERM");
    const bool understandsSequences = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    return {isatty(outputFd) == 1 && understandsSequences, nullptr};
}

void giveBackTerminal()
{
    const HandledSignalsBlocked blocked;
    takenFd = -1;
    terminal.held = 0;
    // Not set after a stop that left the program in the background: the
    // terminal then belongs to the foreground job.
    restoreFoundSettings();
}

namespace {

// What a read of fd that failed with errno comes to: nothing yet, when it
// is to be made again, or the result.
std::optional<ReadResult> afterAFailedRead(int fd, int timeoutMs)
{
    if (errno == EINTR) {
        // A wait as long as it takes tells the console of a stop it was in.
        if (timeoutMs < 0 && takeResumed()) return ReadResult{Read::resumed, 0};
        return std::nullopt;
    }
    // Standard input left in non-blocking mode by another program: wait for
    // bytes, or for the hang-up that the next read shows as the end.
    if (wouldBlock(errno) && waitFor(fd, POLLIN, -1) == Wait::ready) return std::nullopt;
    // EIO: the terminal went away, which ends the input like a hang-up. Any
    // other failure does not get better by reading again either.
    return ReadResult{errno == EIO ? Read::ended : Read::failed, 0};
}

ReadResult readDescriptor(int fd, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    // A broken descriptor is reported by the read that follows.
    if (timeoutMs >= 0 && waitFor(fd, POLLIN, timeoutMs) == Wait::timedOut) return {Read::timedOut, 0};
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got > 0) return {Read::bytes, static_cast<std::size_t>(got)};
        if (got == 0) return {Read::ended, 0};
        if (const std::optional<ReadResult> result = afterAFailedRead(fd, timeoutMs)) return *result;
    }
}

}  // namespace

ReadResult readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs)
{
    if (fd != takenFd) return readDescriptor(fd, buffer, size, timeoutMs);
    holdForTheRead();
    const ReadResult result = readDescriptor(fd, buffer, size, timeoutMs);
    triedForTheRead = false;
    return result;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    holdForTheRead();
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (wouldBlock(errno) && waitFor(fd, POLLOUT, -1) == Wait::ready) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace console::platform
