// What a terminal that gives bytes adds to the seam of platform.h: the
// platforms that have one (POSIX, the page) answer these; the console asks
// them where takeInput answered Terminal::bytes, and edits the lines typed
// there itself.
#ifndef ESE1_CONSOLE_BYTE_TERMINAL_H
#define ESE1_CONSOLE_BYTE_TERMINAL_H

#include <optional>

namespace console::platform {

// The characters that edit a line typed on a terminal;
// noEditingCharacter for one the terminal has turned off.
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

// The editing characters of the terminal inputFd: those of the settings
// found when the program held it (at its first read, or afresh when it
// went on after a stop), or of the settings it has now when it is not
// held; nothing when they cannot be read (the terminal went away).
std::optional<LineEditing> lineEditingOf(int inputFd);

// The size of the window of outputFd; 0 for what is not known.
struct WindowSize {
    int columns;
    int rows;
};
WindowSize windowSizeOf(int outputFd);

// True once after the window may have changed its size.
bool windowResized();

}  // namespace console::platform

#endif
