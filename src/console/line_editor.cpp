#include "console/line_editor.h"

#include <charconv>

#include "console/key_bytes.h"

namespace console {

namespace {

constexpr std::size_t tabWidth = 8;
// A control character is echoed as a caret and the character 0x40 above it.
constexpr char caret = '^';
constexpr unsigned char controlToLetter = 0x40;

// The bytes after a UTF-8 lead byte: 0x80 to 0xBF.
constexpr unsigned char utf8ContinuationEnd = 0xC0;

constexpr char eraseColumn[] = "\b \b";
constexpr char toRowStart[] = "\r";
constexpr char eraseBelow[] = "\x1b[J";

bool isControl(unsigned char byte) { return byte < bytes::space; }

// Letters, digits and "_": what a word erase erases once it has met one.
bool isWordByte(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_';
}

// The columns a character that begins at column takes on the screen.
std::size_t widthOf(unsigned char first, std::size_t column)
{
    if (first == '\t') return tabWidth - column % tabWidth;
    return isControl(first) ? 2 : 1;
}

// Writes ESC [ count final.
void writeCursorMove(std::size_t count, char final, Write write)
{
    constexpr std::size_t moveCapacity = 24;
    char move[moveCapacity] = {'\x1b', '['};
    const auto end = std::to_chars(move + 2, move + moveCapacity - 1, count).ptr;
    *end = final;
    write(move, static_cast<std::size_t>(end + 1 - move));
}

// BS, space, BS for each column from the end of the line back to target,
// on the row the cursor is on.
void eraseColumnsBackTo(const LineEditor& editor, std::size_t target, Write write)
{
    for (std::size_t column = editor.column; column > target; --column) write(eraseColumn, 3);
}

// Moves the cursor from row to target, on the same row or above, and
// clears the screen from there.
void moveBackAndClear(std::size_t row, std::size_t target, std::size_t width, Write write)
{
    const std::size_t targetRow = target / width;
    write(toRowStart, 1);
    if (row > targetRow) writeCursorMove(row - targetRow, 'A', write);
    if (target % width > 0) writeCursorMove(target % width, 'C', write);
    write(eraseBelow, 3);
}

// Moves the cursor back from the end of the line to target, a column where
// a character began, and clears what was shown after it.
void eraseBackTo(LineEditor& editor, std::size_t target, Write write)
{
    const std::size_t width = editor.width;
    // A cursor at the right edge is still on the row it filled.
    const std::size_t row = width == 0 ? 0 : editor.column / width - (editor.atRightEdge ? 1 : 0);
    if (width == 0 || (!editor.atRightEdge && row == target / width)) {
        eraseColumnsBackTo(editor, target, write);
    } else {
        moveBackAndClear(row, target, width, write);
    }
    editor.column = target;
    editor.atRightEdge = false;
}

// Erases the characters from the one numbered keep on.
void keepCharacters(LineEditor& editor, std::size_t keep, Write write)
{
    if (keep >= editor.count) return;
    eraseBackTo(editor, editor.columnOf[keep], write);
    editor.used = editor.byteOf[keep];
    editor.count = keep;
}

// How many characters a word erase keeps: it goes back over anything but
// a word's bytes, then over the word.
std::size_t beforeLastWord(const LineEditor& editor)
{
    std::size_t keep = editor.count;
    bool inWord = false;
    while (keep > 0) {
        const bool wordByte = isWordByte(editor.text[editor.byteOf[keep - 1]]);
        if (wordByte) {
            inWord = true;
        } else if (inWord) {
            break;
        }
        --keep;
    }
    return keep;
}

// Stores a character of size bytes and echoes it; dropped when the line
// is full.
void addCharacter(LineEditor& editor, const unsigned char* bytes, std::size_t size, Write write)
{
    if (size == 0 || editor.used + size > mostEditedBytes) return;
    const unsigned char first = bytes[0];
    editor.byteOf[editor.count] = static_cast<std::uint16_t>(editor.used);
    editor.columnOf[editor.count] = static_cast<std::uint32_t>(editor.column);
    ++editor.count;
    for (std::size_t i = 0; i < size; ++i) editor.text[editor.used++] = bytes[i];
    if (isControl(first) && first != '\t') {
        const char shown[] = {caret, static_cast<char>(first + controlToLetter)};
        write(shown, sizeof shown);
    } else {
        write(reinterpret_cast<const char*>(bytes), size);
    }
    editor.column += widthOf(first, editor.column);
    editor.atRightEdge = editor.width > 0 && editor.column % editor.width == 0;
}

// Where the escape sequence at start ends: ESC [, parameters and a final
// byte, or ESC and one byte.
std::size_t afterEscapeSequence(const char* data, std::size_t size, std::size_t start)
{
    if (start + 1 >= size || data[start + 1] != '[') return start + 2;
    std::size_t i = start + 2;
    while (i < size && (data[i] < '@' || data[i] > '~')) ++i;
    return i + 1;
}

// The column after a byte written at column, an escape aside.
std::size_t columnAfterByte(unsigned char byte, std::size_t column)
{
    if (byte == '\t') return column + widthOf(byte, column);
    if (byte == '\b') return column > 0 ? column - 1 : 0;
    if (isControl(byte) || byte == bytes::del) return column;
    // A UTF-8 character takes one column, at its lead byte.
    const bool continuation = byte >= bytes::asciiEnd && byte < utf8ContinuationEnd;
    return continuation ? column : column + 1;
}

}  // namespace

void startLine(LineEditor& editor, const EditingKeys& keys, std::size_t width, std::size_t startColumn)
{
    editor.keys = keys;
    editor.width = width;
    editor.column = startColumn;
    // The text before the line may have filled its row too.
    editor.atRightEdge = width > 0 && startColumn > 0 && startColumn % width == 0;
    editor.used = 0;
    editor.count = 0;
}

Edited editLine(LineEditor& editor, int key, const unsigned char* bytes, std::size_t size, Write write)
{
    const EditingKeys& keys = editor.keys;
    if (key == keyEnter) {
        write("\n", 1);
        return Edited::ended;
    }
    if (key < 0 || key == keyNoCharacter) return Edited::editing;
    if (key == keys.endOfFile) return editor.count == 0 ? Edited::endOfInput : Edited::editing;
    if (key == keyBackspace || key == keys.erase) {
        if (editor.count > 0) keepCharacters(editor, editor.count - 1, write);
    } else if (key == keys.kill) {
        keepCharacters(editor, 0, write);
    } else if (key == keys.wordErase) {
        keepCharacters(editor, beforeLastWord(editor), write);
    } else if (key == keyBeyondAscii) {
        addCharacter(editor, bytes, size, write);
    } else if (key < bytes::asciiEnd) {
        const auto byte = static_cast<unsigned char>(key);
        addCharacter(editor, &byte, 1, write);
    }
    return Edited::editing;
}

std::size_t columnAfter(const char* data, std::size_t size, std::size_t column)
{
    std::size_t i = size;
    while (i > 0 && data[i - 1] != '\n' && data[i - 1] != '\r') --i;
    if (i > 0) column = 0;
    while (i < size) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == bytes::escape) {
            i = afterEscapeSequence(data, size, i);
            continue;
        }
        column = columnAfterByte(byte, column);
        ++i;
    }
    return column;
}

}  // namespace console
