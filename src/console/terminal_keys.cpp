// The reads of a console that gives whole keys (Windows'): a key comes
// from the system's key read, a line whole from the console's line mode,
// which echoes and edits it.
#include <optional>

#include "console/key_console.h"
#include "console/terminal_reads.h"

namespace console::terminal {

// The system's key read, unless bytes of a started key wait in the buffer:
// those a line read left are decoded first.
std::optional<int> awaitKey()
{
    if (inputEnded() || !atRest(decoder())) return awaitBytes();
    flushOutput();
    const int key = platform::readConsoleKey();
    keyReadElsewhere(decoder());
    if (key == keyEndOfInput) endInput();
    return key;
}

bool readLine(Line& line) { return readLineAsItComes(line); }

}  // namespace console::terminal
