// The built program with standard input and output that are hard to use:
// a closed pipe, a closed descriptor, input in non-blocking mode. POSIX
// only: the descriptors are set up with fork and exec.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/cases.h"

namespace {

struct Ended {
    // The exit status, or 128 plus the signal that ended the program.
    int status;
    std::string errors;
    // Processor time used, user and system, in seconds.
    double cpuSeconds;
};

// Runs the program with the given descriptors as standard input and output
// (-1: closed) and SIGPIPE at its default action or ignored. What it writes
// on standard error is collected.
Ended runWith(int input, int output, bool ignoreSigpipe)
{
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
    struct rusage usage {};
    wait4(child, &wstatus, 0, &usage);
    ended.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    ended.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return ended;
}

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

const std::string writeFailure = "ese1: scrittura sullo standard output non riuscita\n";
const std::string readFailure = "ese1: lettura dello standard input non riuscita\n";

int nullInput() { return openNull(O_RDONLY); }
int nullOutput() { return openNull(O_WRONLY); }
int closedDescriptor() { return -1; }
int rootDirectory() { return open("/", O_RDONLY | O_DIRECTORY); }

struct BrokenCase : cases::Named {
    int (*input)();
    int (*output)();
    bool ignoreSigpipe;
    int status;
    std::string errors;
};

class BrokenDescriptorTest : public ::testing::TestWithParam<BrokenCase> {};

// Output that cannot be written, or input that cannot be read (which is not
// an end of input), is never reported as success, even at the menu.
TEST_P(BrokenDescriptorTest, IsNotSuccess)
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
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Descriptors, BrokenDescriptorTest, ::testing::ValuesIn(brokenCases), cases::byName);

TEST(ReadErrors, NonBlockingInputIsWaitedForNotSpunOn)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    const int output = openNull(O_WRONLY);
    // The keys come from another process, a while after the start: the
    // program's reads meet EAGAIN until then.
    const pid_t writer = fork();
    if (writer == 0) {
        close(ends[0]);
        usleep(200 * 1000);
        const char keys[] = "dxd";
        if (write(ends[1], keys, 3) != 3) _exit(1);
        usleep(100 * 1000);
        if (write(ends[1], "xe", 2) != 2) _exit(1);
        _exit(0);
    }
    close(ends[1]);
    const Ended ended = runWith(ends[0], output, false);
    close(ends[0]);
    close(output);
    int wstatus = 0;
    waitpid(writer, &wstatus, 0);
    EXPECT_EQ(ended.status, 0);
    // Waiting 300 ms in a loop of failing reads would use about as much.
    EXPECT_LT(ended.cpuSeconds, 0.15);
}

}  // namespace
