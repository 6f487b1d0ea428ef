// The console on a pseudo-terminal opened by the test itself: how it clears
// a terminal, what it leaves of the terminal once it has given it back, and
// how long it waits for the rest of a key while signals come. POSIX only.
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "support/cases.h"
#include "support/files.h"
#include "support/temporary_file.h"

namespace {

const std::string clearSequence = "\x1b[H\x1b[2J\x1b[3J";
const std::string formFeed = "\f";

// A new pseudo-terminal, the controlling terminal of no process: its
// slave side is the console's terminal, its master side the keyboard and
// the screen.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0) std::abort();
    }
    ~PseudoTerminal()
    {
        close(slave_);
        close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    [[nodiscard]] int slave() const { return slave_; }

    // Types the bytes. A signal that comes while the terminal makes the
    // write wait (a loaded machine) interrupts it: the write goes on.
    void type(const std::string& bytes) const
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) std::abort();
            done += static_cast<std::size_t>(written);
        }
    }

    // Returns once the slave side has bytes to read (in a mode without line
    // editing, the bytes typed), or after two seconds.
    void awaitTyped() const
    {
        struct pollfd readable = {slave_, POLLIN, 0};
        while (poll(&readable, 1, 2000) < 0 && errno == EINTR) {
        }
    }

    // What the screen has shown since the last call, read until it holds
    // at least size bytes or nothing more comes for a while.
    [[nodiscard]] std::string shown(std::size_t size) const
    {
        std::string text;
        struct pollfd readable = {master_, POLLIN, 0};
        while (text.size() < size && poll(&readable, 1, 2000) > 0) {
            char chunk[256];
            const ssize_t got = read(master_, chunk, sizeof chunk);
            if (got <= 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return text;
    }

    [[nodiscard]] struct termios settings() const
    {
        struct termios now {};
        if (tcgetattr(slave_, &now) != 0) std::abort();
        return now;
    }

private:
    int master_;
    int slave_;
};

// The settings a program can change, as one text, so that two of them
// compare and a difference shows.
std::string describe(const struct termios& settings)
{
    std::string text = "iflag " + std::to_string(settings.c_iflag) + " oflag " +
                       std::to_string(settings.c_oflag) + " lflag " + std::to_string(settings.c_lflag) +
                       " cc";
    for (const cc_t character : settings.c_cc) text += " " + std::to_string(character);
    return text;
}

// TERM as a test sets it, put back as it was when the test ends.
class TermVariable {
public:
    explicit TermVariable(const char* value)
    {
        if (const char* old = std::getenv("TERM")) old_ = old;
        if (value == nullptr) {
            unsetenv("TERM");
        } else {
            setenv("TERM", value, 1);
        }
    }
    ~TermVariable()
    {
        if (old_) {
            setenv("TERM", old_->c_str(), 1);
        } else {
            unsetenv("TERM");
        }
    }
    TermVariable(const TermVariable&) = delete;
    TermVariable& operator=(const TermVariable&) = delete;

private:
    std::optional<std::string> old_;
};

// A temporary file for the console's output, closed at the end of a test.
class OutputFile {
public:
    OutputFile() : file_(openTemporaryFile()) {}
    ~OutputFile() { std::fclose(file_); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] int fd() const { return fileno(file_); }
    [[nodiscard]] std::string contents() const { return contentsOf(file_); }

private:
    std::FILE* file_;
};

// The console at the end of a test: standard input and output again,
// which gives the test's terminal back.
class ConsoleGivenBack {
public:
    ConsoleGivenBack() = default;
    ~ConsoleGivenBack()
    {
        console::finishOutput();
        console::useDescriptors(0, 1);
    }
    ConsoleGivenBack(const ConsoleGivenBack&) = delete;
    ConsoleGivenBack& operator=(const ConsoleGivenBack&) = delete;
};

// ---------------------------------------------------------------- clearing

struct ClearCase : cases::Named {
    const char* term;  // nullptr: TERM unset
    std::string shown;
};

class ClearingTest : public ::testing::TestWithParam<ClearCase> {};

// A terminal gets the escape sequences only where TERM names a terminal
// that understands them.
TEST_P(ClearingTest, OfATerminalFollowsTerm)
{
    const TermVariable term(GetParam().term);
    const PseudoTerminal terminal;
    const ConsoleGivenBack givenBack;
    console::useDescriptors(terminal.slave(), terminal.slave());
    console::clearScreen();
    console::finishOutput();
    EXPECT_EQ(terminal.shown(GetParam().shown.size()), GetParam().shown);
}

// clang-format off
const ClearCase clearCases[] = {
    {"TermUnset", nullptr, formFeed},
    {"TermEmpty", "", formFeed},
    {"TermDumb", "dumb", formFeed},
    {"TermXterm", "xterm", clearSequence},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Terms, ClearingTest, ::testing::ValuesIn(clearCases), cases::byName);

// The way to clear belongs to the output it was asked for: pointed at a
// file after a terminal, and at the terminal again, the console asks anew.
TEST(Clearing, IsAskedAgainForNewDescriptors)
{
    const TermVariable term("xterm");
    const PseudoTerminal terminal;
    const OutputFile file;
    const ConsoleGivenBack givenBack;
    console::useDescriptors(terminal.slave(), terminal.slave());
    console::clearScreen();
    console::finishOutput();
    EXPECT_EQ(terminal.shown(clearSequence.size()), clearSequence);
    console::useDescriptors(terminal.slave(), file.fd());
    console::clearScreen();
    console::finishOutput();
    EXPECT_EQ(file.contents(), formFeed);
    console::useDescriptors(terminal.slave(), terminal.slave());
    console::clearScreen();
    console::finishOutput();
    EXPECT_EQ(terminal.shown(clearSequence.size()), clearSequence);
}

// ---------------------------------------------------------------- giving back

// Once the console has given the terminal back, a SIGCONT (a stop and a
// continue, say) leaves the terminal as it is: it is no longer the
// console's to take.
TEST(GivenBack, SigcontLeavesTheTerminalAlone)
{
    const PseudoTerminal terminal;
    const OutputFile file;
    const ConsoleGivenBack givenBack;
    const std::string found = describe(terminal.settings());
    ASSERT_NE(terminal.settings().c_lflag & ICANON, 0u) << "a new terminal without line editing";
    console::useDescriptors(terminal.slave(), file.fd());
    terminal.type("x");
    EXPECT_EQ(console::readKey(), 'x');
    EXPECT_EQ(terminal.settings().c_lflag & ICANON, 0u) << "the key read did not hold the terminal";
    console::useDescriptors(file.fd(), file.fd());
    EXPECT_EQ(describe(terminal.settings()), found) << "not given back";
    std::raise(SIGCONT);
    EXPECT_EQ(describe(terminal.settings()), found) << "taken again by SIGCONT";
}

// ---------------------------------------------------------------- escape wait

volatile sig_atomic_t alarms = 0;

extern "C" void countAlarm(int) { alarms = alarms + 1; }

// SIGALRM every millisecond while the test runs, counted.
class AlarmEveryMillisecond {
public:
    AlarmEveryMillisecond()
    {
        struct sigaction counting {};
        counting.sa_handler = countAlarm;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGALRM, &counting, &previous_);
        const struct itimerval every = {{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~AlarmEveryMillisecond()
    {
        const struct itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    AlarmEveryMillisecond(const AlarmEveryMillisecond&) = delete;
    AlarmEveryMillisecond& operator=(const AlarmEveryMillisecond&) = delete;

private:
    struct sigaction previous_ {};
};

// A lone ESC typed is Escape once the escape timeout has passed, never
// before, however often a signal interrupts the wait: each interruption
// waits on for what is left, never for less. Several waits, as the
// interruptions fall differently in each.
TEST(EscapeWait, NeverEndsBeforeItsTimeoutWhileSignalsCome)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto timeout = std::chrono::milliseconds(50);
    const PseudoTerminal terminal;
    const OutputFile file;
    const ConsoleGivenBack givenBack;
    console::useDescriptors(terminal.slave(), file.fd());
    // The first read holds the terminal (and installs the console's
    // handlers, SIGALRM's among them, which the counting one replaces).
    terminal.type("x");
    ASSERT_EQ(console::readKey(), 'x');
    const AlarmEveryMillisecond alarm;
    for (int wait = 0; wait < 10; ++wait) {
        terminal.type("\x1b");
        // The clock starts once the ESC is there to read: the wait for the
        // rest of the key begins as soon as the console has it.
        terminal.awaitTyped();
        const sig_atomic_t alarmsBefore = alarms;
        const Clock::time_point start = Clock::now();
        const int key = console::readKey();
        const auto waited = Clock::now() - start;
        EXPECT_EQ(key, console::keyEscape) << "wait " << wait;
        EXPECT_GE(waited, timeout) << "wait " << wait << " ended early";
        EXPECT_GT(alarms, alarmsBefore) << "no signal came during wait " << wait;
    }
}

}  // namespace
