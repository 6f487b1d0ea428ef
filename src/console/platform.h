// What the console needs from the operating system. One implementation
// per platform; the build picks it. Nothing outside src/console/ sees this.
#ifndef ESE1_CONSOLE_PLATFORM_H
#define ESE1_CONSOLE_PLATFORM_H

#include <cstddef>

namespace console::platform {

bool isTerminal(int fd);

// True when clearing the screen should use escape sequences: output is a
// terminal that understands them. Otherwise a form feed is written.
bool usesScreenControl(int outputFd);

// Key-read mode: no line editing and no echo, held for one key read only.
// beginKeyRead reports false when the terminal could not be switched.
bool beginKeyRead(int inputFd);
void endKeyRead(int inputFd);

// Result of readSome besides a byte count.
constexpr long readEnded = 0;
constexpr long readTimedOut = -1;

// Waits for input on fd and reads what is there, at most size bytes.
// A negative timeoutMs waits as long as it takes. Returns the number of
// bytes read, readEnded at end of input (or when the terminal went away),
// or readTimedOut.
long readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs);

// Writes all of data. Returns false when the descriptor refused it.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace console::platform

#endif
