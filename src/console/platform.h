// What the console needs from the operating system. One implementation
// per platform; the build picks it. Nothing outside src/console/ sees this.
#ifndef ESE1_CONSOLE_PLATFORM_H
#define ESE1_CONSOLE_PLATFORM_H

#include <cstddef>

namespace console::platform {

bool isTerminal(int fd);

// True when clearing the screen should use escape sequences: output is a
// terminal that understands them. Otherwise, unless clearsWithSystemCalls,
// a form feed is written.
bool usesScreenControl(int outputFd);

// True when output is a terminal that does not understand escape sequences
// but is emptied through the system's own calls (an older Windows console).
bool clearsWithSystemCalls(int outputFd);
// Empties such a terminal and puts its cursor at the top left. Everything
// written before must have reached it.
void clearWithSystemCalls(int outputFd);

// Key-read mode: no line editing and no echo, held for one key read only.
// beginKeyRead reports false when the terminal could not be switched.
bool beginKeyRead(int inputFd);
void endKeyRead(int inputFd);

// Result of readTerminalKey when the terminal has no key read of its own.
constexpr int noTerminalKeys = -3;

// Waits for one key with the system's own key read, on a terminal that
// delivers whole keys rather than bytes (the Windows console). Nothing is
// echoed. Returns a key code of console.h, or noTerminalKeys when inputFd
// has no such key read: its keys are decoded from the bytes of readSome.
int readTerminalKey(int inputFd);

// Result of readSome besides a byte count.
constexpr long readEnded = 0;
constexpr long readTimedOut = -1;
constexpr long readFailed = -2;

// Waits for input on fd and reads what is there, at most size bytes.
// A negative timeoutMs waits as long as it takes. Returns the number of
// bytes read, readEnded at end of input (or when the terminal went away),
// readTimedOut, or readFailed when fd cannot be read at all (closed, a
// directory, a device error).
long readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs);

// Writes all of data. Returns false when the descriptor refused it.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace console::platform

#endif
