// The runtime's tmpfile is no good here: it makes its names in the root of
// the current drive from a counter of its own, so two test programs side
// by side can pick the same name, and one of them fails with "Permission
// denied" (seen under wine). These names hold the process id and a
// counter, and are created only if no such file exists.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "support/temporary_file.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "temporary file: %s failed: error %lu\n", what, GetLastError());
    std::abort();
}

// One more than the number of names tried so far by this process; threads
// of a test may make files at the same time.
volatile LONG namesTried = 0;

}  // namespace

std::FILE* openTemporaryFile()
{
    // The user's folder for temporary files; under wine it lies inside the
    // build's own wine prefix.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) fail("GetTempPath");
    for (;;) {
        wchar_t path[MAX_PATH + 64];
        std::swprintf(path, sizeof path / sizeof *path, L"%lsese1-test-%lu-%ld.tmp", folder,
                      GetCurrentProcessId(), InterlockedIncrement(&namesTried));
        // CREATE_NEW: a file left by an earlier process with the same id
        // makes this name fail, and the next one is tried.
        const HANDLE handle = CreateFileW(
            path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            fail("CreateFile");
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) fail("_open_osfhandle");
        std::FILE* file = _fdopen(fd, "w+b");
        if (file == nullptr) fail("_fdopen");
        return file;
    }
}
