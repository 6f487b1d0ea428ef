// A terminal that refuses the program's mode, for the pseudo-terminal
// cases: loaded with LD_PRELOAD, it makes tcsetattr fail with EIO for
// settings without line editing (ICANON off), as ESE1_REFUSE_MODE says:
// "PASS:REFUSE" lets the first PASS such calls through, refuses the REFUSE
// after them, and lets every later one through. Settings with line editing,
// the ones a program gives back, always pass.
#include <dlfcn.h>
#include <termios.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int seen = 0;

// Whether the call numbered seen (from 0) is refused.
bool refused(int call)
{
    const char* rule = std::getenv("ESE1_REFUSE_MODE");
    int pass = 0;
    int refuse = 0;
    if (rule == nullptr || std::sscanf(rule, "%d:%d", &pass, &refuse) != 2) return false;
    return call >= pass && call < pass + refuse;
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const struct termios* settings)
{
    using Real = int (*)(int, int, const struct termios*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
    if ((settings->c_lflag & ICANON) == 0 && refused(seen++)) {
        errno = EIO;
        return -1;
    }
    return real(fd, when, settings);
}
