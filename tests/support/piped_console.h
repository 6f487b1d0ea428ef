// Points the console's input at a pipe the test writes into while the
// console reads, so a read can find nothing waiting without input having
// ended. What the console writes goes to a temporary file.
#ifndef ESE1_TESTS_PIPED_CONSOLE_H
#define ESE1_TESTS_PIPED_CONSOLE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PipedConsole {
public:
    PipedConsole();
    ~PipedConsole();
    PipedConsole(const PipedConsole&) = delete;
    PipedConsole& operator=(const PipedConsole&) = delete;

    // Puts bytes in the pipe; they must fit in it (a few kilobytes).
    void write(const std::string& bytes);
    // Puts bytes in the pipe delayMs from now, while the test goes on (and
    // the console waits for them).
    void writeLater(const std::string& bytes, int delayMs);
    // Waits for the later writes, then closes the writing end: input ends
    // once the console has read the rest.
    void close();

private:
    void waitForWriters();

    int readEnd_;
    int writeEnd_;
    std::FILE* output_;
    // What writes later: child processes, or threads.
    std::vector<std::intptr_t> writers_;
};

#endif
