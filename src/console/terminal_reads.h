// The console's reads of a terminal: the part that differs with the kind
// of terminal the platform has, in console::terminal. The build picks one
// file for them: byte_terminal_reads.cpp for a terminal that gives bytes
// (POSIX, the page), key_console_reads.cpp for a console that gives whole
// keys (Windows). console.cpp reads files and pipes itself, asks these
// where standard input is a terminal, and lends them its buffers, in
// console::buffers.
#ifndef ESE1_CONSOLE_TERMINAL_READS_H
#define ESE1_CONSOLE_TERMINAL_READS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/line_editor.h"

// console.h's line, which these only pass on.
namespace console {
struct Line;
}

// ------------------------------------------- defined by the terminal's file
namespace console::terminal {

// Waits for more bytes of a key typed on the terminal: nothing once they
// are in the buffer, or the key when there are none to come.
std::optional<int> awaitKey();

// Reads a line typed on the terminal. Returns false at the end of input.
bool readLine(Line& line);

}  // namespace console::terminal

// ------------------------------------------------------ lent by console.cpp
namespace console::buffers {

// Not a key: the program went on after a stop while a key was awaited.
constexpr int keyResumed = -3;

// The bytes of a key, as far as a character beyond ASCII has them.
struct KeyBytes {
    static constexpr std::size_t most = 4;
    unsigned char bytes[most];
    std::size_t size = 0;
};

// Decodes the next key from the buffered bytes and those still to come,
// keeping its bytes; keyResumed when the program went on after a stop.
int decodeKey(KeyBytes& key);

// Waits for more bytes of a key, once the buffer is used up: nothing when
// they came, or the key that the end of input, a stop or a pause makes.
// From a keyboard the bytes of one key come together, and a pause ends
// the key; other input is read as it comes, whatever its timing.
std::optional<int> awaitBytes();

// Reads a line as its bytes come, whatever gives them.
bool readLineAsItComes(Line& line);

// Stores text as a line read.
void store(Line& line, std::string_view text);

// Writes bytes to the output buffer; flushOutput hands it to the system.
void write(const char* data, std::size_t size);
void flushOutput();

// The text of the row the cursor is on once what is buffered is written.
std::string cursorRow();

// Reads nothing more: every read from now on finds the end of input.
void endInput();
bool inputEnded();

int inputFd();
int outputFd();
// Whether standard output takes the escape sequences that move the cursor
// and erase.
bool outputTakesEscapes();
KeyDecoder& decoder();
// The lines typed at the run's prompts.
LineHistory& history();

}  // namespace console::buffers

#endif
