// How the tests and the benchmark tell how a child program ended. POSIX
// only.
#ifndef ESE1_TESTS_EXIT_STATUS_H
#define ESE1_TESTS_EXIT_STATUS_H

#include <sys/wait.h>

// The exit status in what waitpid or wait4 gave, or 128 plus the signal
// that ended the child, as a shell shows it.
inline int exitStatus(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

#endif
