#include <cstdio>
#include <cstdlib>

#include "support/temporary_file.h"

// tmpfile makes its names with mkstemp (or makes no name at all), so tests
// side by side cannot meet in one file.
std::FILE* openTemporaryFile()
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    return file;
}
