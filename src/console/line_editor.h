// A line typed on a terminal, edited by the program: what each key does to
// the line, and what it writes to show it.
//
// A pure state machine over keys, as the key decoder is over bytes: it
// reads nothing and writes only through the function it is given, so it
// can be tested without a terminal. The console feeds it the keys of a
// line read on a terminal held in its one mode; its state lives for that
// read, on the console's stack.
//
//   a printable key             goes in at the cursor (over the character
//                               there in overwrite mode)
//   keyBeyondAscii              likewise, its bytes (a UTF-8 character is
//                               one character, with the marks that follow it)
//   a tab, another control      likewise; a control character shows as ^ and
//   character                   a letter (^X)
//   Left, Right, Ctrl-B, Ctrl-F one character back or on
//   Ctrl-Left, Ctrl-Right,      one word back or on
//   Alt-B, Alt-F
//   Home, End, Ctrl-A, Ctrl-E   to the start, to the end
//   Insert                      insert and overwrite mode in turn; each line
//                               starts in insert mode
//   Delete                      deletes the character under the cursor
//   the end-of-file character   on an empty line the end of input; elsewhere
//                               as Delete
//   the erase character, Backspace and DEL
//                               delete the character before the cursor
//   the kill character          deletes back to the start
//   Ctrl-K                      deletes to the end
//   the word-erase character    deletes the word before the cursor: back over
//                               anything but letters, digits and "_", then
//                               over those
//   Escape                      clears the line
//   Up, Down                    an earlier line of the history, a later one;
//                               Down past the newest gives back the line
//                               being typed
//   Page Up, Page Down          the oldest line of the history, the newest
//   the reprint character       the prompt's row and the line drawn again
//   the literal-next character  the next key's character goes in as it is
//   Enter                       ends the line, echoed as "\n", and keeps it
//                               in the history
//   any other key               nothing: a function key, a reply, a paste
//                               marker, Alt with another character
//
// What the screen shows follows every key: an edit writes the line from
// the first character it changed, after clearing from there. A character
// takes the columns the terminal gives it (characters.h): two for a wide
// one, which wraps whole when one column is left, none for a combining
// mark; a tab goes to the row's next tab stop, or stays put at its last
// column. A line taller than the window shows the rows around the cursor:
// a move above the screen's top scrolls the screen down to it, one below
// its bottom scrolls it up, and the rows that come in are drawn. The
// escape sequences it writes:
//   CR          cursor to the left of its row
//   BS          cursor one column left
//   ESC M       cursor up a row, the screen scrolled down at its top row
//   ESC [ n A   cursor up n rows        ESC [ n B   cursor down n rows
//   ESC [ n C   cursor right n columns  ESC [ n D   cursor left n columns
//   ESC [ J     erase from the cursor to the end of the screen
#ifndef ESE1_CONSOLE_LINE_EDITOR_H
#define ESE1_CONSOLE_LINE_EDITOR_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The most bytes a line holds; further characters are dropped, as a
// terminal's line buffer drops them.
constexpr std::size_t mostEditedBytes = 4095;

// The key codes that edit a line as the terminal's settings have them, or
// noEditingKey for one turned off, and whether the terminal echoes.
constexpr int noEditingKey = -1;
struct EditingKeys {
    int erase;
    int kill;
    int wordErase;
    int endOfFile;
    int reprint = noEditingKey;
    int literalNext = noEditingKey;
    bool echo = true;
};

// The lines typed at the run's prompts, oldest first, at most mostLines.
struct LineHistory {
    static constexpr std::size_t mostLines = 100;
    std::vector<std::string> lines;
};

// The window a line is shown in: its size, 0 for a size that is not
// known, and whether it takes the escape sequences that move the cursor.
// One that takes none (a dumb terminal's) gets a line edited at its end,
// as the terminal's own editing edits it: the keys that move the cursor do
// nothing, and erasing writes BS, space, BS alone.
struct Window {
    std::size_t columns = 0;
    std::size_t rows = 0;
    bool movesCursor = true;
};

// What the editor writes to show the line, with the context it was given.
using Write = void (*)(void* context, const char* data, std::size_t size);

// Where the terminal's cursor is: rows counted from the row the line's
// prompt row begins on, and a column of the row. A column equal to the
// width is a row filled to its right edge, the wrap still to come.
struct Place {
    std::size_t row = 0;
    std::size_t column = 0;
};

struct LineEditor {
    EditingKeys keys;
    Write write = nullptr;
    void* context = nullptr;
    LineHistory* history = nullptr;
    // The window's width in columns; 0 when it is not known, and then the
    // line is taken to fit its row.
    std::size_t width = 0;
    // Its height in rows; 0 when it is not known, and then every row of the
    // line is taken to stay on the screen.
    std::size_t height = 0;
    bool movesCursor = true;
    // The prompt's row as written before the line, for drawing it again.
    std::string promptRow;
    // Where the line's first character goes.
    Place start;
    // The text, and the cursor: the byte it is before.
    unsigned char text[mostEditedBytes];
    std::size_t used = 0;
    std::size_t cursor = 0;
    bool overwrite = false;
    // The literal-next character came: the next key goes in as it is.
    bool literalNext = false;
    // The terminal's cursor, and how many rows from the prompt's have been
    // drawn on: the rows that exist below the line's first. Once the line
    // has filled the window, the last of them is at the screen's bottom.
    Place shown;
    std::size_t rowsDrawn = 1;
    // The history line shown, history->lines.size() for the line being
    // typed, which typed keeps while an earlier one is shown.
    std::size_t historyIndex = 0;
    std::string typed;
};

// Begins a new, empty line after promptRow, the text written on the row
// before it (its escape sequences aside), in a window of the given size.
// Lines ended go into history, which may be null.
void startLine(LineEditor& editor, const EditingKeys& keys, Window window, std::string_view promptRow,
               LineHistory* history, Write write, void* context);

enum class Edited : unsigned char {
    editing,     // the line goes on
    ended,       // Enter: the line is complete
    endOfInput,  // the end-of-file character on an empty line
};

// Applies one key to the line. A key comes with its bytes as typed, where
// the key decoder kept them (a keyBeyondAscii key needs them).
Edited editLine(LineEditor& editor, int key, const unsigned char* bytes, std::size_t size);

// The text of the line.
std::string_view lineOf(const LineEditor& editor);

// Draws the prompt's row and the line again on a fresh row, the cursor
// where it was in the line: after a stop, when what the screen shows is not
// known, and, with window, after the window changed its size.
void drawAgain(LineEditor& editor, Window window);

// The editing keys changed (a stty while the program was stopped).
void useKeys(LineEditor& editor, const EditingKeys& keys);

// The column of the cursor after data is written from column: counted from
// the last line end in data, where there is one. Tabs move to the next
// multiple of 8; an escape sequence takes no room.
std::size_t columnAfter(const char* data, std::size_t size, std::size_t column);

// The text of the row that data ends on, its escape sequences dropped: what
// a line's prompt row is when data is what was written before it.
std::string rowOf(const char* data, std::size_t size);

}  // namespace console

#endif
