#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "console/console.h"
#include "support/piped_console.h"

PipedConsole::PipedConsole() : output_(std::tmpfile())
{
    int ends[2];
    if (_pipe(ends, 64 * 1024, _O_BINARY) != 0 || output_ == nullptr) std::abort();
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

void PipedConsole::close()
{
    if (writeEnd_ >= 0) _close(writeEnd_);
    writeEnd_ = -1;
}
