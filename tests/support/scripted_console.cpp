#include "support/scripted_console.h"

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "support/files.h"

namespace {

std::FILE* openTemporary()
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    return file;
}

}  // namespace

ScriptedConsole::ScriptedConsole(const std::string& script)
    : input_(openTemporary()), output_(openTemporary())
{
    std::fwrite(script.data(), 1, script.size(), input_);
    std::fflush(input_);
    std::rewind(input_);
    console::useDescriptors(fileno(input_), fileno(output_));
}

ScriptedConsole::~ScriptedConsole()
{
    console::finishOutput();
    console::useDescriptors(0, 1);
    std::fclose(input_);
    std::fclose(output_);
}

std::string ScriptedConsole::output()
{
    console::finishOutput();
    return contentsOf(output_);
}
