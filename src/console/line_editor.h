// A line typed on a terminal, edited by the program: what each key does to
// the line, and what it writes to show it, as the terminal's own line
// editing shows a line with its usual settings (echo, visual erase, ECHOCTL).
//
// A pure state machine over keys, as the key decoder is over bytes: it
// reads nothing and writes only through the function it is given, so it
// can be tested without a terminal. The console feeds it the keys of a
// line read on a terminal held in its one mode.
//
//   a printable ASCII key       stored and echoed
//   keyBeyondAscii              its bytes stored and echoed (a UTF-8
//                               character is one character)
//   a tab                       stored and echoed
//   another control character   stored, echoed as ^ and a letter (^A)
//   the erase character, Backspace and DEL
//                               erase the last character
//   the kill character          erases the whole line
//   the word-erase character    erases back over other characters, then
//                               over letters, digits and "_"
//   the end-of-file character   at the start of the line the end of input;
//                               elsewhere nothing
//   Enter                       ends the line, echoed as "\n"
//   keyNoCharacter              nothing: an arrow, a reply, a paste marker
//
// An erase within one row of the screen writes BS, space, BS for each
// column; one that crosses the right edge of the window, where the line
// wrapped, moves the cursor back to where the erased text began and
// clears from there:
//   CR          cursor to the left of its row
//   ESC [ n A   cursor up n rows
//   ESC [ n C   cursor right n columns
//   ESC [ J     erase from the cursor to the end of the screen
#ifndef ESE1_CONSOLE_LINE_EDITOR_H
#define ESE1_CONSOLE_LINE_EDITOR_H

#include <cstddef>
#include <cstdint>

namespace console {

// The most bytes a line holds; further characters are dropped, as a
// terminal's line buffer drops them.
constexpr std::size_t mostEditedBytes = 4095;

// The key codes that edit a line, or noEditingKey for one turned off.
constexpr int noEditingKey = -1;
struct EditingKeys {
    int erase;
    int kill;
    int wordErase;
    int endOfFile;
};

struct LineEditor {
    EditingKeys keys;
    // The window's width in columns; 0 when it is not known, and then no
    // erase moves the cursor up.
    std::size_t width;
    // The cursor's column after the line's last character, counted from the
    // left of the row where the screen's line began (the line's text begins
    // where the text written before it ended).
    std::size_t column;
    // The last character echoed filled its row: the cursor waits at the
    // right edge, and the next character wraps to the next row.
    bool atRightEdge;
    // The text, and where each character begins in it and on the screen.
    unsigned char text[mostEditedBytes];
    std::size_t used;
    std::uint16_t byteOf[mostEditedBytes];
    std::uint32_t columnOf[mostEditedBytes];
    std::size_t count;
};

// Begins a new, empty line at startColumn of a window width columns wide.
void startLine(LineEditor& editor, const EditingKeys& keys, std::size_t width, std::size_t startColumn);

enum class Edited : unsigned char {
    editing,     // the line goes on
    ended,       // Enter: the line is complete
    endOfInput,  // the end-of-file character on an empty line
};

// What the editor writes to show the line.
using Write = void (*)(const char* data, std::size_t size);

// Applies one key to the line. A keyBeyondAscii key comes with its bytes;
// any other key needs none.
Edited editLine(LineEditor& editor, int key, const unsigned char* bytes, std::size_t size, Write write);

// The column of the cursor after data is written from column: counted from
// the last line end in data, where there is one. Tabs move to the next
// multiple of 8; an escape sequence takes no room.
std::size_t columnAfter(const char* data, std::size_t size, std::size_t column);

}  // namespace console

#endif
