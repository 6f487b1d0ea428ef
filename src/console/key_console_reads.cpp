// The reads of a console that gives whole keys (Windows'): a key comes
// from the system's key read, a line whole from the console's line mode,
// which echoes and edits it.
#include <optional>

#include "console/key_console.h"
#include "console/terminal_reads.h"

namespace console::terminal {

// The system's key read, unless the decoder waits for more bytes of a key
// begun in what a line read gave: those come as bytes.
std::optional<int> awaitKey()
{
    if (buffers::inputEnded() || !atRest(buffers::decoder())) return buffers::awaitBytes();
    buffers::flushOutput();
    const int key = platform::readConsoleKey();
    keyReadElsewhere(buffers::decoder());
    if (key == keyEndOfInput) buffers::endInput();
    return key;
}

bool readLine(Line& line) { return buffers::readLineAsItComes(line); }

}  // namespace console::terminal
