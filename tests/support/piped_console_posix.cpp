#include <unistd.h>

#include <cstdlib>

#include "console/console.h"
#include "support/piped_console.h"

PipedConsole::PipedConsole() : output_(std::tmpfile())
{
    int ends[2];
    if (pipe(ends) != 0 || output_ == nullptr) std::abort();
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    console::useDescriptors(readEnd_, fileno(output_));
}

PipedConsole::~PipedConsole()
{
    console::finishOutput();
    console::useDescriptors(0, 1);
    close();
    ::close(readEnd_);
    std::fclose(output_);
}

void PipedConsole::write(const std::string& bytes)
{
    if (::write(writeEnd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
}

void PipedConsole::close()
{
    if (writeEnd_ >= 0) ::close(writeEnd_);
    writeEnd_ = -1;
}
