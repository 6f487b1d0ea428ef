// What the console needs from the operating system. One implementation
// per platform; the build picks it. Nothing outside src/console/ sees this.
#ifndef ESE1_CONSOLE_PLATFORM_H
#define ESE1_CONSOLE_PLATFORM_H

#include <cstddef>
#include <optional>

namespace console::platform {

bool isTerminal(int fd);

// How the screen of outputFd is cleared: the platform's answer, which the
// console asks once per descriptor.
enum class Clearing : unsigned char {
    escapeSequences,  // a terminal that understands them
    systemCalls,      // a console emptied by the system's calls: clearWithSystemCalls
    formFeed,         // a file, a pipe, or a terminal that understands none
};
Clearing clearingOf(int outputFd);

// Empties a console that clearingOf answers systemCalls for and puts its
// cursor at the top left. Everything written before must have reached it.
void clearWithSystemCalls(int outputFd);

// The modes a terminal is held in while the program reads it.
enum class Mode {
    // No line editing and no echo; each byte is delivered at once.
    keyRead,
    // Whole lines, with the terminal's echo and editing: asked only of a
    // terminal that edits its own lines (lineEditingOf answers nothing).
    lineRead,
};

// Holds the terminal in mode from now on, until a read of the other kind
// asks for its own mode or the program ends: a read calls it before it
// waits. The first call takes the settings the terminal has, to give back
// at the end; later calls change the terminal only when the mode changes.
// A terminal whose lines the program edits has one mode for every read,
// keyRead. Nothing when inputFd is not a terminal or has no such modes.
void holdMode(int inputFd, Mode mode);

// The characters that edit a line typed on a terminal, as the settings
// found by the first hold have them; noEditingCharacter for one the
// terminal has turned off.
constexpr int noEditingCharacter = -1;
struct LineEditing {
    int erase;        // erases the last character
    int kill;         // erases the whole line
    int wordErase;    // erases the last word
    int endOfFile;    // at the start of a line: the end of input
    int reprint;      // draws the line again
    int literalNext;  // takes the next key's character as it is
    bool echo;        // the terminal echoes what is typed
};

// The editing characters of inputFd when the program edits the lines typed
// on it itself: those of the settings found by the first hold, or of the
// settings it has now when it is not held yet. Nothing when it is not a
// terminal, or when its lines come whole from the terminal's own line
// mode (the Windows console).
std::optional<LineEditing> lineEditingOf(int inputFd);

// The size of the window of outputFd; 0 for what is not known.
struct WindowSize {
    int columns;
    int rows;
};
WindowSize windowSizeOf(int outputFd);

// True once after the window of outputFd may have changed its size.
bool windowResized(int outputFd);

// Gives the terminal back the settings it had when it was first held;
// nothing when it is not held. The program's end does this by itself.
void releaseTerminal();

// Waits for one key with the system's own key read, on a terminal that
// delivers whole keys rather than bytes (the Windows console). Nothing is
// echoed. A key code of keys.h, or nothing when inputFd has no key read
// of its own: its keys are decoded from the bytes of readSome.
std::optional<int> readTerminalKey(int inputFd);

// How a wait for input ended.
enum class Read : unsigned char {
    bytes,     // bytes came
    timedOut,  // the timeout expired first
    ended,     // the end of input (or the terminal went away)
    failed,    // the input cannot be read at all
    resumed,   // the program went on after a stop, and took the terminal again
};

struct ReadResult {
    Read outcome;
    std::size_t count;  // the bytes read, for Read::bytes
};

// Waits for input on fd and reads what is there, at most size bytes.
// A negative timeoutMs waits as long as it takes; otherwise the wait ends
// timeoutMs after the call, however often a signal interrupts it. A wait
// as long as it takes ends with Read::resumed once when the program was
// stopped and has gone on in the foreground since the last read. A
// timeout is asked for on terminals only. Read::failed when fd cannot be read at all (closed, a
// directory, a device error).
ReadResult readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs);

// Writes all of data. Returns false when the descriptor refused it.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace console::platform

#endif
