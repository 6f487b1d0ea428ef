// Runs one program and reports what it cost: its exit status, the wall
// time from start to end, its CPU time (user + system) and its peak
// resident set.
//
//     measure INPUT OUTPUT PROGRAM [ARGUMENT...]
//
// INPUT is a file for standard input, or =TEXT for a pipe that holds TEXT
// and is then closed (as in `printf TEXT | PROGRAM`). OUTPUT is a file for
// standard output. Prints one line: status, wall ns, CPU ns, peak KiB.
//
// The benchmark uses this small launcher rather than starting the program
// from Python: a child forked from a large process counts the parent's
// resident set in its own peak, and the launcher is small.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "support/exit_status.h"

namespace {

long long nanoseconds(const timeval& t) { return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL; }

long long now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The descriptor the child reads: the file, or a pipe already filled.
int openInput(const char* input)
{
    if (input[0] != '=') return open(input, O_RDONLY);
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const char* text = input + 1;
    const ssize_t size = static_cast<ssize_t>(std::strlen(text));
    if (write(ends[1], text, static_cast<size_t>(size)) != size) return -1;
    close(ends[1]);
    return ends[0];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: measure INPUT OUTPUT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int in = openInput(argv[1]);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("measure");
        return 2;
    }
    const long long start = now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("measure: fork");
        return 2;
    }
    if (child == 0) {
        dup2(in, 0);
        dup2(out, 1);
        close(in);
        close(out);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("measure: wait4");
        return 2;
    }
    const long long wall = now() - start;
    std::printf("%d %lld %lld %ld\n", exitStatus(status), wall,
                nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime), usage.ru_maxrss);
    return 0;
}
