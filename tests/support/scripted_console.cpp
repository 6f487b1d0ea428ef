/*
 * Runs the console on two temporary files for the lifetime of one object, then points it back at
 * descriptors 0 and 1.
 */
#include "support/scripted_console.h"

#include <cstdio>

#include "console/console.h"
#include "support/files.h"
#include "support/temporary_file.h"

ScriptedConsole::ScriptedConsole(const std::string& script)
    : input_(openTemporaryFile()), output_(openTemporaryFile())
{
    std::fwrite(script.data(), 1, script.size(), input_);
    std::fflush(input_);
    std::rewind(input_);
    console::useDescriptors(fileno(input_), fileno(output_));
}

ScriptedConsole::~ScriptedConsole()
{
    // The console lets go of both descriptors before the files below close them.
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
