// The console: the only part of the program that talks to the terminal.
//
// Keys and lines come from one buffered reader over standard input, so they
// can be mixed freely, on a terminal and with piped input alike; only a
// Windows console gives its keys through the system's own key read.
// Everything written is buffered and reaches the screen before the program
// waits for input.
#ifndef ESE1_CONSOLE_CONSOLE_H
#define ESE1_CONSOLE_CONSOLE_H

#include <cstddef>
#include <cstdint>

#include "console/keys.h"

namespace console {

// The work buffer of a line read: at most lineCapacity - 1 characters are
// stored, followed by a terminator.
constexpr std::size_t lineCapacity = 100;

struct Line {
    char text[lineCapacity];
    // The bytes typed on the line, line end excluded. It can exceed what
    // was stored in text, which then holds the first lineCapacity - 1.
    std::size_t length;
};

// Waits for one key and returns its code, or keyEndOfInput: 0 to 127 for
// the ASCII character typed, or one of the codes named in keys.h. Nothing
// is echoed and no Enter is needed. On a terminal a key whose bytes pause
// is complete after a short wait (a lone ESC is Escape); from other input
// it waits for its next byte. reading says what the key is for.
int readKey(Reading reading = Reading::choice);

// Reads one line. On a terminal the console echoes and edits it itself,
// however another program left the terminal; a Windows console gives it
// whole from its own line mode. An LF or CRLF ends it, and on a terminal a
// CR as well. A NUL byte is kept like any other character. Returns false
// at end of input, when not a single character of a new line could be
// read.
bool readLine(Line& line);

// Empties the screen and puts the cursor at its top left.
void clearScreen();

// Writes the continue prompt and waits for one key. Returns false at end
// of input.
bool pause();

// Writes a terminated string, unchanged.
void writeText(const char* text);
// Writes one character, unchanged.
void writeChar(char character);
void writeInt(std::int32_t value);
// %g with precision 6, whatever the locale.
void writeReal(float value);
// Writes "\n". It reaches the screen before the next wait for input.
void lineEnd();

// Writes a one-line message on standard error, at once.
void reportError(const char* message);

// True where the keyboard of standard input's terminal may type a comma
// for a decimal point (a phone's Italian keypad, in the page): a decimal
// number's entry takes it as the point, however long before its prompt it
// was typed. False on a terminal of the system, and for files and pipes.
bool commaIsPoint();

// True when input ended because standard input could not be read (it was
// closed, or is a directory), rather than reaching its end.
bool inputFailed();

// Flushes what is still buffered. Returns false if any write to standard
// output has failed during the run.
bool finishOutput();

// Reads from and writes to other descriptors from now on, dropping any
// buffered input. The program itself uses standard input and output; tests
// point the console at pipes and files.
void useDescriptors(int input, int output);

}  // namespace console

#endif
