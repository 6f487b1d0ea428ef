/*
 * Does with threads what needs no second process: each delayed write runs in a thread of its own
 * on the shared writing end. The thread handles are kept as integers until close waits for them. A
 * write that fails or is cut short ends in an abort, at once or when its thread is waited for.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "console/console.h"
#include "support/piped_console.h"
#include "support/temporary_file.h"

PipedConsole::PipedConsole() : output_(openTemporaryFile())
{
    int ends[2];
    // Binary mode passes bytes through unchanged; text mode would turn each \n written into \r\n.
    if (_pipe(ends, 64 * 1024, _O_BINARY) != 0) std::abort();
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    console::useDescriptors(readEnd_, _fileno(output_));
}

PipedConsole::~PipedConsole()
{
    console::finishOutput();
    console::useDescriptors(0, 1);
    close();
    _close(readEnd_);
    std::fclose(output_);
}

void PipedConsole::write(const std::string& bytes)
{
    const int size = static_cast<int>(bytes.size());
    if (_write(writeEnd_, bytes.data(), static_cast<unsigned>(size)) != size) std::abort();
}

namespace {

struct LaterWrite {
    int fd;
    std::string bytes;
    int delayMs;
};

DWORD WINAPI writeAfterDelay(void* parameter)
{
    const LaterWrite* later = static_cast<LaterWrite*>(parameter);
    Sleep(static_cast<DWORD>(later->delayMs));
    const int size = static_cast<int>(later->bytes.size());
    const bool whole = _write(later->fd, later->bytes.data(), static_cast<unsigned>(size)) == size;
    // The thread owns its LaterWrite and frees it once the write is done.
    delete later;
    return whole ? 0 : 1;
}

}  // namespace

void PipedConsole::writeLater(const std::string& bytes, int delayMs)
{
    // The new LaterWrite holds its own copy of the bytes, as the caller's string may be gone
    // before the delay ends.
    const HANDLE writer =
        CreateThread(nullptr, 0, writeAfterDelay, new LaterWrite{writeEnd_, bytes, delayMs}, 0, nullptr);
    if (writer == nullptr) std::abort();
    writers_.push_back(reinterpret_cast<std::intptr_t>(writer));
}

void PipedConsole::waitForWriters()
{
    for (const std::intptr_t writer : writers_) {
        auto* const thread = reinterpret_cast<HANDLE>(writer);
        DWORD status = 1;
        if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0 ||
            GetExitCodeThread(thread, &status) == 0 || status != 0) {
            std::abort();
        }
        CloseHandle(thread);
    }
    writers_.clear();
}

void PipedConsole::close()
{
    // Waiting comes first because the threads write to this same descriptor, which must stay open
    // until they finish.
    waitForWriters();
    if (writeEnd_ >= 0) _close(writeEnd_);
    writeEnd_ = -1;
}
