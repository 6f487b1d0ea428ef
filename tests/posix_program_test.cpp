// The built program with standard input and output that are hard to use:
// a closed pipe, a closed descriptor, descriptors in non-blocking mode, a
// pipe whose bytes come with pauses, too little memory. POSIX only: the
// descriptors are set up with fork and exec.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/exit_status.h"
#include "support/files.h"
#include "support/screens.h"
#include "support/temporary_file.h"

namespace {

struct Ended {
    // The exit status, or 128 plus the signal that ended the program.
    int status;
    std::string errors;
    // The calls the shim logged, one a line ("read", "write", ...); empty
    // unless asked for.
    std::string calls;
};

// What the shim logs, in the file that its variable names.
enum class Logged {
    nothing,
    blockedCalls,  // ESE1_BLOCKED_CALLS: the reads and writes that met EAGAIN
    systemCalls,   // ESE1_SYSTEM_CALLS: the reads, writes and terminal calls
};

// Runs the program with the given descriptors as standard input and output
// (-1: closed), SIGPIPE at its default action or ignored, and at most
// addressSpace bytes of address space. What it writes on standard error is
// collected, and the calls that the shim logs, as asked.
Ended runWith(int input, int output, bool ignoreSigpipe, rlim_t addressSpace = RLIM_INFINITY,
              Logged logged = Logged::nothing)
{
    std::FILE* log = logged == Logged::nothing ? nullptr : openTemporaryFile();
    // The shim opens the file afresh, by the descriptor the child inherits.
    const std::string logPath = log == nullptr ? "" : "/proc/self/fd/" + std::to_string(fileno(log));
    int errors[2];
    if (pipe(errors) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
        // Out of the way of 0 to 2 first: the test may have been started
        // with one of them closed, and then got it back from open or pipe.
        const int in = input >= 0 ? fcntl(input, F_DUPFD, 10) : -1;
        const int out = output >= 0 ? fcntl(output, F_DUPFD, 10) : -1;
        const int err = fcntl(errors[1], F_DUPFD, 10);
        if (in >= 0) {
            dup2(in, 0);
        } else {
            close(0);
        }
        if (out >= 0) {
            dup2(out, 1);
        } else {
            close(1);
        }
        dup2(err, 2);
        if (log != nullptr) {
            setenv("LD_PRELOAD", ESE1_SHIM, 1);
            const bool blocked = logged == Logged::blockedCalls;
            setenv(blocked ? "ESE1_BLOCKED_CALLS" : "ESE1_SYSTEM_CALLS", logPath.c_str(), 1);
        }
        const struct rlimit limit = {addressSpace, addressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        execl(ESE1_PROGRAM, ESE1_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errors[1]);
    Ended ended{};
    char chunk[256];
    ssize_t got;
    while ((got = read(errors[0], chunk, sizeof chunk)) > 0) ended.errors.append(chunk, got);
    close(errors[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    ended.status = exitStatus(wstatus);
    if (log != nullptr) {
        ended.calls = contentsOf(log);
        std::fclose(log);
    }
    return ended;
}

// How many lines of calls are the call named.
long countOf(const std::string& calls, const std::string& name)
{
    long count = 0;
    for (std::size_t at = 0; (at = calls.find(name + "\n", at)) != std::string::npos; at += name.size() + 1) {
        if (at == 0 || calls[at - 1] == '\n') ++count;
    }
    return count;
}

// A program that waits for a descriptor in non-blocking mode meets EAGAIN
// about once each time it has to wait; one that spins on it, in a loop of
// failing calls, thousands of times in the 300 ms the cases make it wait,
// however loaded the machine.
constexpr long mostBlockedCallsOfAWait = 100;

int openNull(int flags)
{
    const int fd = open("/dev/null", flags);
    if (fd < 0) std::abort();
    return fd;
}

// A pipe whose reading end is already closed, as after "./ese1 | head -c0".
int closedPipe()
{
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    close(ends[0]);
    return ends[1];
}

// Bytes for standard input, written delayMs after the ones before.
struct Feed {
    int delayMs;
    std::string bytes;
};

// A pipe that another process fills with the feeds, then closes; the
// reading end is returned, in non-blocking mode if asked, as a program
// that started this one may leave it. The writer is no child of the test:
// nothing is left to wait for.
int fedPipe(const std::vector<Feed>& feeds, bool nonBlocking)
{
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    if (nonBlocking && fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) std::abort();
    const pid_t middle = fork();
    if (middle == 0) {
        if (fork() != 0) _exit(0);
        close(ends[0]);
        for (const Feed& feed : feeds) {
            usleep(static_cast<useconds_t>(feed.delayMs) * 1000);
            const auto size = static_cast<ssize_t>(feed.bytes.size());
            if (write(ends[1], feed.bytes.data(), feed.bytes.size()) != size) _exit(1);
        }
        _exit(0);
    }
    close(ends[1]);
    waitpid(middle, nullptr, 0);
    return ends[0];
}

const std::string writeFailure = "ese1: scrittura sullo standard output non riuscita\n";
const std::string readFailure = "ese1: lettura dello standard input non riuscita\n";

int nullInput() { return openNull(O_RDONLY); }
int nullOutput() { return openNull(O_WRONLY); }
int closedDescriptor() { return -1; }
int rootDirectory() { return open("/", O_RDONLY | O_DIRECTORY); }
// The reads meet EAGAIN, then the end of input: at the menu, and after "a"
// at the name.
int nonBlockingPipeEndingAtTheMenu() { return fedPipe({{100, "dx"}, {100, ""}}, true); }
int nonBlockingPipeEndingAtTheName() { return fedPipe({{100, "a"}, {100, ""}}, true); }
// A whole arrow key, its ESC a while before the rest, then "e": the key
// only redraws the menu, and "e" leaves.
int arrowSplitByAPause() { return fedPipe({{0, "\x1b"}, {120, "[A"}, {50, "e"}}, false); }

struct BrokenCase : cases::Named {
    int (*input)();
    int (*output)();
    bool ignoreSigpipe;
    int status;
    std::string errors;
};

class DescriptorTest : public ::testing::TestWithParam<BrokenCase> {};

// Output that cannot be written, or input that cannot be read (which is not
// an end of input), is never reported as success, even at the menu; input
// that ends is an end of input, whatever the descriptor's mode and timing.
TEST_P(DescriptorTest, EndsWithItsStatusAndMessage)
{
    const BrokenCase& c = GetParam();
    const int input = c.input();
    const int output = c.output();
    ASSERT_TRUE(input >= 0 || c.input == closedDescriptor);
    const Ended ended = runWith(input, output, c.ignoreSigpipe);
    if (input >= 0) close(input);
    if (output >= 0) close(output);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.errors, c.errors);
}

// clang-format off
const BrokenCase brokenCases[] = {
    {"ClosedPipeEndsWithSigpipe", nullInput, closedPipe, false, 128 + SIGPIPE, ""},
    {"ClosedPipeWithSigpipeIgnored", nullInput, closedPipe, true, 1, writeFailure},
    {"ClosedStandardOutput", nullInput, closedDescriptor, false, 1, writeFailure},
    {"ClosedStandardInput", closedDescriptor, nullOutput, false, 1, readFailure},
    {"DirectoryAsStandardInput", rootDirectory, nullOutput, false, 1, readFailure},
    {"NonBlockingPipeEndingAtTheMenu", nonBlockingPipeEndingAtTheMenu, nullOutput, false, 0, ""},
    {"NonBlockingPipeEndingAtTheName", nonBlockingPipeEndingAtTheName, nullOutput, false, 1, ""},
    {"ArrowSplitByAPauseInAPipe", arrowSplitByAPause, nullOutput, false, 0, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Descriptors, DescriptorTest, ::testing::ValuesIn(brokenCases), cases::byName);

// A screen that cannot be written ends the session at the first write that
// fails: the keys typed for it are never read, although they go on.
TEST(UnwritableScreen, StopsTheReadingAtOnce)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string keys(10000, 'x');
    ASSERT_EQ(write(ends[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(ends[1]);
    const int output = closedPipe();
    const Ended ended = runWith(ends[0], output, true);
    close(output);
    int unread = 0;
    ASSERT_EQ(ioctl(ends[0], FIONREAD, &unread), 0);
    close(ends[0]);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.errors, writeFailure);
    EXPECT_EQ(unread, static_cast<int>(keys.size()));
}

TEST(NonBlocking, InputIsWaitedForNotSpunOn)
{
    // The keys come a while after the start: the program's reads meet
    // EAGAIN until then.
    const int input = fedPipe({{200, "dxd"}, {100, "xe"}}, true);
    const int output = openNull(O_WRONLY);
    const Ended ended = runWith(input, output, false, RLIM_INFINITY, Logged::blockedCalls);
    close(input);
    close(output);
    EXPECT_EQ(ended.status, 0);
    const long reads = countOf(ended.calls, "read");
    // A machine so loaded that the program first read after the keys came.
    if (reads == 0) GTEST_SKIP() << "the reads never met EAGAIN: the case shows nothing";
    EXPECT_LT(reads, mostBlockedCallsOfAWait);
}

TEST(NonBlocking, OutputIsWaitedForNotSpunOn)
{
    // Some 100 menus: more than a pipe holds, read only after a pause.
    const std::string keys = std::string(1000, 'x') + "e";
    const std::string& menuScreen = screens::mainScreen;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    int counted[2];
    ASSERT_EQ(pipe(counted), 0);
    const pid_t reader = fork();
    if (reader == 0) {
        close(ends[1]);
        usleep(300 * 1000);
        char chunk[4096];
        long total = 0;
        ssize_t got;
        while ((got = read(ends[0], chunk, sizeof chunk)) > 0) total += got;
        _exit(write(counted[1], &total, sizeof total) == sizeof total ? 0 : 1);
    }
    close(ends[0]);
    close(counted[1]);
    const int input = fedPipe({{0, keys}}, false);
    const Ended ended = runWith(input, ends[1], false, RLIM_INFINITY, Logged::blockedCalls);
    close(input);
    close(ends[1]);
    long total = 0;
    ASSERT_EQ(read(counted[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    close(counted[0]);
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.errors, "");
    EXPECT_EQ(total, static_cast<long>(1001 * menuScreen.size()));
    const long writes = countOf(ended.calls, "write");
    // A machine so loaded that the reader began before the pipe was full.
    if (writes == 0) GTEST_SKIP() << "the writes never met EAGAIN: the case shows nothing";
    EXPECT_LT(writes, mostBlockedCallsOfAWait);
}

// The keys of a scripted session of n tickets: each added, the list shown
// with a key for each ticket, then half of them deleted.
std::string sessionOf(int tickets)
{
    const std::string ticket = "aMario\n1\r1\rFCO\n1\r1\r1\r1\r1\rLIN\n1\r1\r1\r1\r1\r ";
    std::string keys;
    for (int i = 0; i < tickets; ++i) keys += ticket;
    keys += "v" + std::string(static_cast<std::size_t>(tickets) + 1, ' ');
    for (int i = 0; i < tickets / 2; ++i) keys += "d ";
    return keys + "e";
}

// A pipe that holds all of bytes, its writing end closed: what the program
// reads does not depend on when another process writes.
int filledPipe(const std::string& bytes)
{
    int ends[2];
    if (pipe(ends) != 0) std::abort();
#ifdef F_SETPIPE_SZ
    if (fcntl(ends[1], F_GETPIPE_SZ) < static_cast<int>(bytes.size()) &&
        fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(bytes.size())) < 0)
        std::abort();
#endif
    if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(ends[1]);
    return ends[0];
}

// What a piped session costs in calls.
struct SessionCalls {
    std::size_t inputBytes;
    std::size_t outputBytes;
    std::string calls;
};

SessionCalls callsOfASession(int tickets)
{
    const std::string keys = sessionOf(tickets);
    const int input = filledPipe(keys);
    std::FILE* output = openTemporaryFile();
    const Ended ended = runWith(input, fileno(output), false, RLIM_INFINITY, Logged::systemCalls);
    close(input);
    const std::string written = contentsOf(output);
    std::fclose(output);
    EXPECT_EQ(ended.status, 0) << ended.errors;
    long entered = 0;
    for (std::size_t at = written.find("dati inseriti!!"); at != std::string::npos;
         at = written.find("dati inseriti!!", at + 1))
        ++entered;
    EXPECT_EQ(entered, tickets) << "the session did not enter every ticket";
    return {keys.size(), written.size(), ended.calls};
}

// A piped session's output goes out in large writes, and what standard
// input and output are is asked once, not at each screen: the writes grow
// with the bytes written and not with the screens, and the calls that ask
// a descriptor what it is do not grow with the session at all. Counted by
// the shim, call by call, so no load of the machine moves the figures.
TEST(PipedSession, CallsGrowWithItsBytesNotItsScreens)
{
    // A write per 4096 bytes is far more than the program needs; a write
    // per screen is far more than that.
    const auto most = [](std::size_t bytes) { return static_cast<long>(bytes / 4096 + 8); };
    const SessionCalls small = callsOfASession(100);
    const SessionCalls large = callsOfASession(1000);
    for (const SessionCalls* session : {&small, &large}) {
        EXPECT_LE(countOf(session->calls, "write"), most(session->outputBytes))
            << session->outputBytes << " bytes written";
        EXPECT_LE(countOf(session->calls, "read"), most(session->inputBytes))
            << session->inputBytes << " bytes read";
    }
    EXPECT_GT(countOf(large.calls, "write"), 0) << "the shim logged no call";
    for (const char* call : {"isatty", "ioctl", "tcgetattr", "tcsetattr", "tcgetpgrp", "tcdrain"}) {
        EXPECT_EQ(countOf(large.calls, call), countOf(small.calls, call))
            << call << " at 1000 tickets and at 100";
    }
}

// Under an address-space limit that leaves the program just enough to
// start, or a little more, the first records cannot be created. Whatever
// the limit, the program either does the whole session or says it ran out
// of memory with status 1; it never aborts. Each limit is tried from the
// size at which the program first starts (which the system's address-space
// layout moves from run to run) up by a few hundred kilobytes a step.
TEST(OutOfMemory, IsReportedNeverAnAbort)
{
    const std::string oneTicket = "aMario\n1\r1\rFCO\n1\r1\r1\r1\r1\rLIN\n1\r1\r1\r1\r1\r e";
    const std::string outOfMemory = "ese1: memoria esaurita\n";
    const auto run = [&](rlim_t limit) {
        const int input = fedPipe({{0, oneTicket}}, false);
        const int output = openNull(O_WRONLY);
        Ended ended = runWith(input, output, false, limit);
        close(input);
        close(output);
        return ended;
    };
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps far more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer maps far more address space than any limit here";
#endif
#endif
    // The exec or the dynamic loader fails below what the program needs.
    const auto started = [](const Ended& ended) { return ended.status != 127; };
    int reported = 0;
    int done = 0;
    for (rlim_t limit = rlim_t{1} << 20; limit < rlim_t{12} << 20; limit += rlim_t{32} << 10) {
        const Ended ended = run(limit);
        if (!started(ended)) continue;
        if (ended.status == 0) {
            ++done;
            continue;
        }
        EXPECT_EQ(ended.status, 1) << "at " << limit << " bytes: " << ended.errors;
        EXPECT_EQ(ended.errors, outOfMemory) << "at " << limit << " bytes";
        ++reported;
    }
    EXPECT_GT(reported, 0) << "no limit left the program short of memory for a ticket";
    EXPECT_GT(done, 0) << "no limit let the program do the session";
}

}  // namespace
