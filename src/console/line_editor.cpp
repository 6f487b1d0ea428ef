#include "console/line_editor.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/characters.h"
#include "console/key_bytes.h"

namespace console {

namespace {

constexpr std::size_t tabWidth = 8;
// A control character is shown as a caret and the character 0x40 above it
// (DEL, which only a literal next stores, as "^?").
constexpr char caret = '^';
constexpr unsigned char controlToLetter = 0x40;
// What a character no terminal shows as it is is shown as: U+FFFD.
constexpr char replacement[] = "\xef\xbf\xbd";
// A width taken where the window's is not known: the line fits its row.
constexpr std::size_t unknownWidth = static_cast<std::size_t>(-1) / 4;

// The keys of a line that are no terminal setting.
constexpr int ctrlA = 0x01;
constexpr int ctrlB = 0x02;
constexpr int ctrlE = 0x05;
constexpr int ctrlF = 0x06;
constexpr int ctrlK = 0x0B;

constexpr char eraseColumn[] = "\b \b";
constexpr char eraseBelow[] = "\x1b[J";
constexpr char freshRow[] = "\r\n";
constexpr char reverseIndex[] = "\x1bM";

// ---------------------------------------------------------------- characters

constexpr unsigned char utf8ContinuationFirst = 0x80;
constexpr unsigned char utf8ContinuationEnd = 0xC0;

bool isContinuation(unsigned char byte)
{
    return byte >= utf8ContinuationFirst && byte < utf8ContinuationEnd;
}

// The column after a byte written at column, an escape aside.
std::size_t columnAfterByte(unsigned char byte, std::size_t column)
{
    if (byte == '\t') return (column / tabWidth + 1) * tabWidth;
    if (byte == '\b') return column > 0 ? column - 1 : 0;
    if (byte < bytes::space || byte == bytes::del) return column;
    // A UTF-8 character takes one column, at its lead byte.
    return isContinuation(byte) ? column : column + 1;
}

// A byte that begins no code point reads as U+FFFD, and is shown as it.
constexpr char32_t replacementCharacter = 0xFFFD;

// One code point of the text: its bytes and its value (U+FFFD for a byte
// that begins none).
struct CodePoint {
    std::size_t size;
    char32_t value;
};

// The lead bytes of UTF-8 code points of two, three and four bytes, and the
// bits of the value each lead byte and each continuation byte carries.
struct Lead {
    unsigned char first;
    unsigned char end;
    std::size_t size;
    unsigned char valueBits;
};
constexpr Lead utf8Leads[] = {{0xC2, 0xE0, 2, 0x1F}, {0xE0, 0xF0, 3, 0x0F}, {0xF0, 0xF5, 4, 0x07}};
constexpr unsigned char continuationBits = 0x3F;
constexpr unsigned continuationShift = 6;

CodePoint codePointAt(const unsigned char* text, std::size_t used, std::size_t at)
{
    const unsigned char lead = text[at];
    if (lead < bytes::asciiEnd) return {1, lead};
    for (const Lead& form : utf8Leads) {
        if (lead < form.first || lead >= form.end) continue;
        if (at + form.size > used) break;
        char32_t value = lead & form.valueBits;
        for (std::size_t i = 1; i < form.size; ++i) {
            if (!isContinuation(text[at + i])) return {1, replacementCharacter};
            value = (value << continuationShift) | (text[at + i] & continuationBits);
        }
        return {form.size, value};
    }
    return {1, replacementCharacter};
}

// How a code point is shown.
enum class Shown : unsigned char {
    asIs,         // its bytes, in its columns
    control,      // a caret and a letter, two columns that may wrap apart
    tab,          // a tab: to the row's next stop
    replacement,  // U+FFFD, one column
};

struct Look {
    Shown shown;
    std::size_t columns;
};

Look lookOf(char32_t value, std::size_t width)
{
    if (value == '\t') return {Shown::tab, 0};
    if (value == replacementCharacter) return {Shown::replacement, 1};
    if (value < bytes::space || value == bytes::del) return {Shown::control, 2};
    if (value < bytes::asciiEnd) return {Shown::asIs, 1};
    const int columns = columnsOf(value);
    if (columns == unprintable || (columns == 2 && width < 2)) return {Shown::replacement, 1};
    return {Shown::asIs, static_cast<std::size_t>(columns)};
}

std::size_t widthOf(const LineEditor& editor) { return editor.width == 0 ? unknownWidth : editor.width; }

// How the code point at byte at of the line is shown. A combining mark
// with no character of the line to go with, at its start or after a tab,
// is shown as U+FFFD, so that it never joins the prompt's last character
// or a cell a tab passed over.
Look lookAt(const LineEditor& editor, std::size_t at)
{
    const Look look = lookOf(codePointAt(editor.text, editor.used, at).value, widthOf(editor));
    if (look.shown != Shown::asIs || look.columns != 0) return look;
    if (at == 0 || editor.text[at - 1] == '\t') return {Shown::replacement, 1};
    return look;
}

bool isZeroWidth(const LineEditor& editor, std::size_t at)
{
    const Look look = lookAt(editor, at);
    return look.shown == Shown::asIs && look.columns == 0;
}

// A character of the line: a code point and the combining marks after it.
// Where the character after the one at `at` begins.
std::size_t nextCharacter(const LineEditor& editor, std::size_t at)
{
    if (at >= editor.used) return editor.used;
    at += codePointAt(editor.text, editor.used, at).size;
    while (at < editor.used && isZeroWidth(editor, at)) at += codePointAt(editor.text, editor.used, at).size;
    return at;
}

// Where the character before at begins.
std::size_t previousCharacter(const LineEditor& editor, std::size_t at)
{
    std::size_t begin = 0;
    for (std::size_t next = 0; next < at; next = nextCharacter(editor, next)) begin = next;
    return begin;
}

// Letters and digits of any script, and "_": what a word is made of.
bool isWordCharacter(const LineEditor& editor, std::size_t at)
{
    const char32_t value = codePointAt(editor.text, editor.used, at).value;
    return value == '_' || isAlphanumeric(value);
}

// Where the word before at begins: back over anything else, then over the
// word.
std::size_t wordBefore(const LineEditor& editor, std::size_t at)
{
    while (at > 0 && !isWordCharacter(editor, previousCharacter(editor, at)))
        at = previousCharacter(editor, at);
    while (at > 0 && isWordCharacter(editor, previousCharacter(editor, at)))
        at = previousCharacter(editor, at);
    return at;
}

// Where the word after at ends: on over anything else, then over the word.
std::size_t wordAfter(const LineEditor& editor, std::size_t at)
{
    while (at < editor.used && !isWordCharacter(editor, at)) at = nextCharacter(editor, at);
    while (at < editor.used && isWordCharacter(editor, at)) at = nextCharacter(editor, at);
    return at;
}

// ---------------------------------------------------------------- layout

// Where a glyph of columns columns drawn at `at` goes, and `at` after it:
// past a full row it wraps, and a wide glyph with one column left wraps
// whole (pad: a space fills that column first).
Place placeGlyph(Place& at, std::size_t columns, std::size_t width, bool& pad)
{
    pad = false;
    if (columns == 0) return at;
    if (at.column == width) at = {at.row + 1, 0};
    if (columns == 2 && at.column + 1 == width) {
        pad = true;
        at = {at.row + 1, 0};
    }
    const Place drawn = at;
    at.column += columns;
    return drawn;
}

// Where a tab drawn at `at` leaves the cursor: the row's next stop, or its
// last column; a full row, or its last column, keeps it where it is.
std::size_t tabStop(const Place& at, std::size_t width)
{
    if (at.column + 1 >= width) return at.column;
    return std::min((at.column / tabWidth + 1) * tabWidth, width - 1);
}

// Moves at past the code point at byte i.
void placeCodePoint(const LineEditor& editor, std::size_t i, Place& at)
{
    const std::size_t width = widthOf(editor);
    const Look look = lookAt(editor, i);
    bool pad = false;
    if (look.shown == Shown::tab) {
        at.column = tabStop(at, width);
    } else if (look.shown == Shown::control) {
        placeGlyph(at, 1, width, pad);
        placeGlyph(at, 1, width, pad);
    } else {
        placeGlyph(at, look.columns, width, pad);
    }
}

// The place after the text before byte end.
Place placeAfter(const LineEditor& editor, std::size_t end)
{
    Place at = editor.start;
    for (std::size_t i = 0; i < end; i += codePointAt(editor.text, editor.used, i).size) {
        placeCodePoint(editor, i, at);
    }
    return at;
}

// Where the cursor shows when it is before byte at: on the character there
// (on the next row where it wraps), or after the last one.
Place cursorPlace(const LineEditor& editor, std::size_t at)
{
    Place place = placeAfter(editor, at);
    if (at >= editor.used) return place;
    const std::size_t width = widthOf(editor);
    const Look look = lookAt(editor, at);
    const std::size_t columns = look.shown == Shown::control ? 1 : look.columns;
    bool pad = false;
    if (look.shown == Shown::tab) return place;
    return columns == 0 ? place : placeGlyph(place, columns, width, pad);
}

bool operator==(const Place& a, const Place& b) { return a.row == b.row && a.column == b.column; }

// A full row's end is the start of the row below, where that row is drawn:
// the next character goes there either way.
Place normalized(const LineEditor& editor, Place place)
{
    if (place.column == widthOf(editor) && place.row + 1 < editor.rowsDrawn) return {place.row + 1, 0};
    return place;
}

// The terminal's cursor is where the text before byte at ends.
bool shownAfter(const LineEditor& editor, std::size_t at)
{
    return normalized(editor, editor.shown) == normalized(editor, placeAfter(editor, at));
}

// ---------------------------------------------------------------- the window

// The rows of the layout a drawing writes: from first to end, not included.
struct Rows {
    std::size_t first;
    std::size_t end;
};
constexpr Rows everyRow = {0, static_cast<std::size_t>(-1)};

// The first row on the screen: those above it went off its top.
std::size_t topRow(const LineEditor& editor)
{
    return editor.height > 0 && editor.rowsDrawn > editor.height ? editor.rowsDrawn - editor.height : 0;
}

// The rows an edit draws down to: those on the screen, with the window's
// first rows and the cursor's, where the line reaches them; any below the
// screen's bottom are drawn when the cursor goes there.
std::size_t rowsToDraw(const LineEditor& editor, std::size_t cursorRow)
{
    if (editor.height == 0) return everyRow.end;
    return std::max({editor.rowsDrawn, editor.height, cursorRow + 1});
}

// ---------------------------------------------------------------- drawing

void put(LineEditor& editor, const char* data, std::size_t size)
{
    if (editor.keys.echo && size > 0) editor.write(editor.context, data, size);
}

// Writes ESC [ count final.
void putCursorMove(LineEditor& editor, std::size_t count, char final)
{
    constexpr std::size_t moveCapacity = 24;
    char move[moveCapacity] = {'\x1b', '['};
    const auto end = std::to_chars(move + 2, move + moveCapacity - 1, count).ptr;
    *end = final;
    put(editor, move, static_cast<std::size_t>(end + 1 - move));
}

void noteRow(LineEditor& editor) { editor.rowsDrawn = std::max(editor.rowsDrawn, editor.shown.row + 1); }

// Writes a glyph where the layout puts it after at, the place the text
// before it ends, and moves at past it; a glyph on a row before rows.first
// is passed over, and false says one on rows.end or below, not written.
// The terminal's cursor is at at, or, for a full row, at the start of the
// row below: either way the glyph goes in the same cell.
bool putGlyph(LineEditor& editor, Place& at, const char* data, std::size_t size, std::size_t columns,
              Rows rows)
{
    bool pad = false;
    Place after = at;
    const Place cell = placeGlyph(after, columns, widthOf(editor), pad);
    if (cell.row >= rows.end) return false;
    at = after;
    if (cell.row < rows.first) return true;
    // The space that pads a row before a wide glyph is on the row above.
    if (pad && cell.row > rows.first) put(editor, " ", 1);
    put(editor, data, size);
    if (columns > 0) editor.shown = at;
    noteRow(editor);
    return true;
}

// Writes the code point at byte i, at in the layout, as putGlyph writes a
// glyph.
bool putCodePoint(LineEditor& editor, std::size_t i, const CodePoint& point, Place& at, Rows rows)
{
    const Look look = lookAt(editor, i);
    const auto* bytes = reinterpret_cast<const char*>(editor.text + i);
    switch (look.shown) {
        case Shown::asIs:
            return putGlyph(editor, at, bytes, point.size, look.columns, rows);
        case Shown::control: {
            const char letter =
                static_cast<char>(point.value == bytes::del ? '?' : point.value + controlToLetter);
            return putGlyph(editor, at, &caret, 1, 1, rows) && putGlyph(editor, at, &letter, 1, 1, rows);
        }
        case Shown::tab: {
            // A tab that goes nowhere is not written: after a full row the
            // cursor may be on the row below already.
            const std::size_t stop = tabStop(at, widthOf(editor));
            const bool passedOver = at.row < rows.first;
            if (stop == at.column) return true;
            at.column = stop;
            if (passedOver) return true;
            put(editor, "\t", 1);
            editor.shown = at;
            return true;
        }
        case Shown::replacement:
            return putGlyph(editor, at, replacement, sizeof replacement - 1, 1, rows);
    }
    return true;
}

// Writes the text from byte from, at in the layout, on the rows given; the
// terminal's cursor is where the first glyph written follows on.
void drawText(LineEditor& editor, std::size_t from, Place at, Rows rows)
{
    for (std::size_t i = from; i < editor.used;) {
        const CodePoint point = codePointAt(editor.text, editor.used, i);
        if (!putCodePoint(editor, i, point, at, rows)) return;
        i += point.size;
    }
}

// Writes the text from byte from to its end; the terminal's cursor is
// where the text before it ends, and goes where the text ends.
void drawFrom(LineEditor& editor, std::size_t from)
{
    drawText(editor, from, placeAfter(editor, from), everyRow);
}

// The part of the prompt's row that goes on the rows given, in a window
// width columns wide.
std::string_view promptOn(std::string_view prompt, std::size_t width, Rows rows)
{
    std::size_t begin = prompt.size();
    std::size_t end = prompt.size();
    std::size_t column = 0;
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        const auto byte = static_cast<unsigned char>(prompt[i]);
        if (!isContinuation(byte)) {
            if (begin == prompt.size() && column >= rows.first * width) begin = i;
            if (column >= rows.end * width) {
                end = i;
                break;
            }
        }
        column = columnAfterByte(byte, column);
    }
    return prompt.substr(begin, end - begin);
}

// Writes the rows given of the prompt and the line; the terminal's cursor
// is at the start of the first, and they are blank.
void drawRows(LineEditor& editor, Rows rows)
{
    editor.shown = {rows.first, 0};
    if (rows.first <= editor.start.row) {
        const std::string_view prompt = promptOn(editor.promptRow, widthOf(editor), rows);
        put(editor, prompt.data(), prompt.size());
        editor.shown = editor.start.row < rows.end ? editor.start : Place{rows.end - 1, widthOf(editor)};
    }
    drawText(editor, 0, editor.start, rows);
}

void moveTo(LineEditor& editor, Place target);

// The cursor to the end of the prompt's row, a full row with none drawn
// below it: the prompt's last character written again leaves it there, the
// wrap to come.
void moveToPromptEnd(LineEditor& editor)
{
    const Place end = editor.start;
    const std::string_view row = promptOn(editor.promptRow, widthOf(editor), {end.row, end.row + 1});
    std::size_t last = row.size();
    while (last > 0 && isContinuation(static_cast<unsigned char>(row[--last]))) {
    }
    moveTo(editor, {end.row, end.column - 1});
    put(editor, row.data() + last, row.size() - last);
    editor.shown = end;
}

// The cursor to target, the end of a full row where no row below it is
// drawn: the row's last character written again leaves it there, the wrap
// to come.
void moveToFullRowEnd(LineEditor& editor, Place target)
{
    std::size_t last = editor.used;
    Place lastPlace;
    Place at = editor.start;
    for (std::size_t i = 0; i < editor.used;) {
        const std::size_t next = nextCharacter(editor, i);
        Place after = at;
        for (std::size_t j = i; j < next; j += codePointAt(editor.text, editor.used, j).size) {
            placeCodePoint(editor, j, after);
        }
        if (after == target && lookAt(editor, i).shown != Shown::tab) {
            last = i;
            lastPlace = at;
        }
        at = after;
        i = next;
    }
    if (last == editor.used) {
        // No character of the line ends there, only the prompt.
        if (target == editor.start) moveToPromptEnd(editor);
        return;
    }
    moveTo(editor, lastPlace);
    drawText(editor, last, lastPlace, {0, target.row + 1});
}

// Shows row, above the screen's top: the screen scrolled down to it, and
// the rows that come in drawn.
void scrollUpTo(LineEditor& editor, std::size_t row)
{
    const std::size_t top = topRow(editor);
    moveTo(editor, {top, 0});
    for (std::size_t scrolled = row; scrolled < top; ++scrolled) {
        put(editor, reverseIndex, sizeof reverseIndex - 1);
    }
    // Scrolled more than a screen, only a screen of rows comes in.
    editor.rowsDrawn = row + editor.height;
    drawRows(editor, {row, std::min(top, editor.rowsDrawn)});
}

// Shows row, below the screen's bottom: the screen scrolled up to it, and
// the rows that come in drawn.
void scrollDownTo(LineEditor& editor, std::size_t row)
{
    const std::size_t bottom = editor.rowsDrawn - 1;
    moveTo(editor, {bottom, 0});
    put(editor, freshRow, sizeof freshRow - 1);
    editor.rowsDrawn = bottom + 2;
    drawRows(editor, {bottom + 1, row + 1});
}

// Moves the terminal's cursor to column of its row. At a full row the
// cursor is in its last column, the wrap to come, where a BS does not do
// the same on every terminal: it goes from the row's start.
void moveInRow(LineEditor& editor, std::size_t column)
{
    const std::size_t width = widthOf(editor);
    const std::size_t from = editor.shown.column;
    if (from == width || column == 0) {
        put(editor, "\r", 1);
        if (column > 0) putCursorMove(editor, column, 'C');
    } else if (column + 1 == from) {
        put(editor, "\b", 1);
    } else if (column < from) {
        putCursorMove(editor, from - column, 'D');
    } else {
        putCursorMove(editor, column - from, 'C');
    }
}

// Moves the terminal's cursor to target, a place of the line.
void moveTo(LineEditor& editor, Place target)
{
    const std::size_t width = widthOf(editor);
    Place& at = editor.shown;
    target = normalized(editor, target);
    if (target.row < topRow(editor)) scrollUpTo(editor, target.row);
    if (target.row >= editor.rowsDrawn) scrollDownTo(editor, target.row);
    target = normalized(editor, target);
    if (at == target) return;
    if (target.column == width) {
        moveToFullRowEnd(editor, target);
        return;
    }
    if (target.row != at.row) {
        put(editor, "\r", 1);
        if (target.row < at.row) putCursorMove(editor, at.row - target.row, 'A');
        if (target.row > at.row) putCursorMove(editor, target.row - at.row, 'B');
        if (target.column > 0) putCursorMove(editor, target.column, 'C');
    } else {
        moveInRow(editor, target.column);
    }
    at = target;
}

void showCursor(LineEditor& editor)
{
    // A line that fits the window again shows whole, from the prompt's row.
    if (topRow(editor) > 0 && placeAfter(editor, editor.used).row < editor.height) scrollUpTo(editor, 0);
    moveTo(editor, cursorPlace(editor, editor.cursor));
}

// Erases what the cursor's row shows from place to the cursor, with BS,
// space, BS.
void eraseBackTo(LineEditor& editor, Place place)
{
    for (std::size_t column = editor.shown.column; column > place.column; --column) {
        put(editor, eraseColumn, sizeof eraseColumn - 1);
    }
    editor.shown = place;
}

// Shows the line again from the character at byte from, the text before it
// unchanged: clears from there to the end of the screen and writes the rest
// (from the screen's top, where from is above it).
void redrawFrom(LineEditor& editor, std::size_t from)
{
    const Place place = placeAfter(editor, from);
    if (!editor.movesCursor) {
        // The cursor is at the end of what is shown, on one row.
        eraseBackTo(editor, place);
        drawFrom(editor, from);
        return;
    }
    const Place shownPlace = normalized(editor, place);
    const Rows rows = {0, rowsToDraw(editor, cursorPlace(editor, editor.cursor).row)};
    const std::size_t top = topRow(editor);
    if (shownPlace.row < top) {
        moveTo(editor, {top, 0});
        put(editor, eraseBelow, sizeof eraseBelow - 1);
        drawRows(editor, {top, rows.end});
    } else if (shownPlace.column != widthOf(editor)) {
        moveTo(editor, place);
        put(editor, eraseBelow, sizeof eraseBelow - 1);
        drawText(editor, from, place, rows);
    } else {
        // Nothing was drawn after a full row: nothing to clear.
        moveTo(editor, place);
        drawText(editor, from, place, rows);
    }
    showCursor(editor);
}

// Whether the text from byte from on is shown in single columns on the
// cursor's row, so that BS, space, BS erases it as a terminal's own editing
// does.
bool erasableByColumns(const LineEditor& editor, std::size_t from, const Place& fromPlace)
{
    if (editor.shown.column == widthOf(editor) || fromPlace.row != editor.shown.row) return false;
    for (std::size_t i = from; i < editor.used; i += codePointAt(editor.text, editor.used, i).size) {
        const Look look = lookAt(editor, i);
        if (look.shown == Shown::asIs && look.columns != 1) return false;
    }
    return true;
}

// ---------------------------------------------------------------- edits

// Deletes the bytes from begin to end and shows the line.
void deleteText(LineEditor& editor, std::size_t begin, std::size_t end)
{
    if (begin >= end) return;
    const bool atTheEnd = end == editor.used && editor.cursor == editor.used;
    const Place fromPlace = normalized(editor, placeAfter(editor, begin));
    if (atTheEnd && shownAfter(editor, editor.used) &&
        (!editor.movesCursor || erasableByColumns(editor, begin, fromPlace))) {
        eraseBackTo(editor, fromPlace);
        editor.used = begin;
        editor.cursor = begin;
        return;
    }
    // A combining mark shows in the cell of the character before it: with
    // it deleted, that character is written again.
    const bool joinedTheCharacterBefore = begin > 0 && isZeroWidth(editor, begin);
    std::memmove(editor.text + begin, editor.text + end, editor.used - end);
    editor.used -= end - begin;
    if (editor.cursor >= end) {
        editor.cursor -= end - begin;
    } else if (editor.cursor > begin) {
        editor.cursor = begin;
    }
    // A combining mark left at begin joins the character before it.
    std::size_t from = begin;
    if (joinedTheCharacterBefore || (from < editor.used && isZeroWidth(editor, from))) {
        from = previousCharacter(editor, from);
    }
    redrawFrom(editor, from);
}

// Puts the bytes of a character in at the cursor, over the character there
// in overwrite mode; dropped when the line has no room for them.
void insertText(LineEditor& editor, const unsigned char* bytes, std::size_t size)
{
    const std::size_t at = editor.cursor;
    const std::size_t replaced = editor.overwrite ? nextCharacter(editor, at) - at : 0;
    if (size == 0 || editor.used - replaced + size > mostEditedBytes) return;
    const bool atTheEnd = at == editor.used;
    const bool alreadyThere = atTheEnd && shownAfter(editor, at);
    // A combining mark at the cursor shows in the cell of the character
    // before it, which the new one takes it over from, or leaves alone.
    const bool markJoinedTheCharacterBefore = at > 0 && at < editor.used && isZeroWidth(editor, at);
    std::memmove(editor.text + at + size, editor.text + at + replaced, editor.used - at - replaced);
    std::memcpy(editor.text + at, bytes, size);
    editor.used += size - replaced;
    editor.cursor = at + size;
    // A combining mark put in joins the character before it too.
    std::size_t from = at;
    if (from > 0 && (markJoinedTheCharacterBefore || isZeroWidth(editor, from))) {
        from = previousCharacter(editor, from);
    }
    if (atTheEnd && alreadyThere && from == at) {
        drawFrom(editor, at);
        return;
    }
    redrawFrom(editor, from);
}

void moveCursor(LineEditor& editor, std::size_t to)
{
    if (!editor.movesCursor) return;
    editor.cursor = to;
    showCursor(editor);
}

// Makes text the line, the cursor at its end.
void replaceLine(LineEditor& editor, std::string_view text)
{
    const std::size_t size = std::min(text.size(), mostEditedBytes);
    std::memcpy(editor.text, text.data(), size);
    editor.used = size;
    editor.cursor = size;
    redrawFrom(editor, 0);
}

// Shows the history line numbered index, history size for the line being
// typed.
void showHistory(LineEditor& editor, std::size_t index)
{
    const std::vector<std::string>& lines = editor.history->lines;
    if (index == editor.historyIndex || index > lines.size()) return;
    if (editor.historyIndex == lines.size()) editor.typed.assign(lineOf(editor));
    editor.historyIndex = index;
    replaceLine(editor,
                index == lines.size() ? std::string_view(editor.typed) : std::string_view(lines[index]));
}

// Up, Down, Page Up and Page Down.
void walkHistory(LineEditor& editor, int key)
{
    if (editor.history == nullptr || editor.history->lines.empty()) return;
    const std::size_t newest = editor.history->lines.size() - 1;
    if (key == keyUp && editor.historyIndex > 0) showHistory(editor, editor.historyIndex - 1);
    if (key == keyDown) showHistory(editor, editor.historyIndex + 1);
    if (key == keyPageUp) showHistory(editor, 0);
    if (key == keyPageDown) showHistory(editor, newest);
}

// Enter: the cursor to the start of the row after the line's last. A line
// that ends a row has it there already where the row below is drawn (an
// edit went back across the wrap): a line end would leave a blank row.
void endLine(LineEditor& editor)
{
    const Place end = placeAfter(editor, editor.used);
    moveTo(editor, end);
    const bool onTheRowBelow = end.column == widthOf(editor) && editor.shown.row == end.row + 1;
    put(editor, onTheRowBelow ? "\r" : "\n", 1);
}

void keepInHistory(LineEditor& editor)
{
    if (editor.history == nullptr || editor.used == 0) return;
    std::vector<std::string>& lines = editor.history->lines;
    const std::string_view line = lineOf(editor);
    if (!lines.empty() && lines.back() == line) return;
    if (lines.size() == LineHistory::mostLines) lines.erase(lines.begin());
    lines.emplace_back(line);
}

// A key with a name, or Alt with a character.
void editWithLineKey(LineEditor& editor, int key)
{
    const bool ctrl = (key & keyCtrl) != 0;
    switch (unmodified(key)) {
        case keyLeft:
            moveCursor(editor,
                       ctrl ? wordBefore(editor, editor.cursor) : previousCharacter(editor, editor.cursor));
            return;
        case keyRight:
            moveCursor(editor,
                       ctrl ? wordAfter(editor, editor.cursor) : nextCharacter(editor, editor.cursor));
            return;
        case keyHome:
            moveCursor(editor, 0);
            return;
        case keyEnd:
            moveCursor(editor, editor.used);
            return;
        case keyInsert:
            editor.overwrite = !editor.overwrite;
            return;
        case keyDelete:
            deleteText(editor, editor.cursor, nextCharacter(editor, editor.cursor));
            return;
        case keyUp:
        case keyDown:
        case keyPageUp:
        case keyPageDown:
            walkHistory(editor, unmodified(key));
            return;
        default:
            break;
    }
    if ((key & keyModifiers) == keyAlt) {
        const int character = key - keyAlt;
        if (character == 'b' || character == 'B') moveCursor(editor, wordBefore(editor, editor.cursor));
        if (character == 'f' || character == 'F') moveCursor(editor, wordAfter(editor, editor.cursor));
    }
}

// The key with a name that a control key every line editor gives stands
// for: Ctrl-A Home, Ctrl-E End, Ctrl-B Left, Ctrl-F Right; the key itself
// for any other.
int namedKeyOf(int key)
{
    switch (key) {
        case ctrlA:
            return keyHome;
        case ctrlE:
            return keyEnd;
        case ctrlB:
            return keyLeft;
        case ctrlF:
            return keyRight;
        default:
            return key;
    }
}

// A key that is no terminal setting and has no name: Ctrl-K, Escape, or a
// character.
void editWithKey(LineEditor& editor, int key, const unsigned char* bytes, std::size_t size)
{
    switch (key) {
        case ctrlK:
            deleteText(editor, editor.cursor, editor.used);
            return;
        case keyEscape:
            editor.cursor = editor.used;
            deleteText(editor, 0, editor.used);
            return;
        case keyBeyondAscii:
            insertText(editor, bytes, size);
            return;
        default:
            break;
    }
    if (key >= 0 && key < bytes::asciiEnd) {
        const auto byte = static_cast<unsigned char>(key);
        insertText(editor, &byte, 1);
    }
}

// The key after the literal-next character: its character as it came.
void insertLiterally(LineEditor& editor, int key, const unsigned char* bytes, std::size_t size)
{
    editor.literalNext = false;
    if (key == keyBeyondAscii) {
        insertText(editor, bytes, size);
    } else if (key >= 0 && key < keyNoCharacter && size == 1) {
        insertText(editor, bytes, 1);
    } else if (key >= 0 && key < bytes::asciiEnd) {
        const auto byte = static_cast<unsigned char>(key);
        insertText(editor, &byte, 1);
    }
}

// The window's size, its height only where its width is known too.
void useWindow(LineEditor& editor, Window window)
{
    editor.movesCursor = window.movesCursor;
    editor.width = window.movesCursor ? window.columns : 0;
    editor.height = window.movesCursor && window.columns > 0 ? window.rows : 0;
}

Place startAfter(std::string_view promptRow, std::size_t width)
{
    Place start{0, columnAfter(promptRow.data(), promptRow.size(), 0)};
    while (width > 0 && start.column > width) start = {start.row + 1, start.column - width};
    return start;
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

// Where the last row of data begins: after its last line end.
std::size_t lastRowStart(const char* data, std::size_t size)
{
    std::size_t i = size;
    while (i > 0 && data[i - 1] != '\n' && data[i - 1] != '\r') --i;
    return i;
}

}  // namespace

void startLine(LineEditor& editor, const EditingKeys& keys, Window window, std::string_view promptRow,
               LineHistory* history, Write write, void* context)
{
    editor.keys = keys;
    editor.write = write;
    editor.context = context;
    editor.history = history;
    useWindow(editor, window);
    editor.promptRow.assign(promptRow);
    editor.start = startAfter(promptRow, editor.width);
    editor.used = 0;
    editor.cursor = 0;
    editor.overwrite = false;
    editor.literalNext = false;
    editor.shown = editor.start;
    editor.rowsDrawn = editor.start.row + 1;
    editor.historyIndex = history == nullptr ? 0 : history->lines.size();
    editor.typed.clear();
}

Edited editLine(LineEditor& editor, int key, const unsigned char* bytes, std::size_t size)
{
    const EditingKeys& keys = editor.keys;
    if (key < 0) return Edited::editing;
    if (editor.literalNext) {
        insertLiterally(editor, key, bytes, size);
        return Edited::editing;
    }
    if (key == keyEnter) {
        endLine(editor);
        keepInHistory(editor);
        return Edited::ended;
    }
    if (key == keys.endOfFile) {
        if (editor.used == 0) return Edited::endOfInput;
        deleteText(editor, editor.cursor, nextCharacter(editor, editor.cursor));
    } else if (key == keyBackspace || key == keys.erase) {
        deleteText(editor, previousCharacter(editor, editor.cursor), editor.cursor);
    } else if (key == keys.kill) {
        deleteText(editor, 0, editor.cursor);
    } else if (key == keys.wordErase) {
        deleteText(editor, wordBefore(editor, editor.cursor), editor.cursor);
    } else if (key == keys.reprint) {
        const char shown[] = {caret, static_cast<char>(key + controlToLetter)};
        put(editor, shown, sizeof shown);
        drawAgain(editor, {editor.width, editor.height, editor.movesCursor});
    } else if (key == keys.literalNext) {
        editor.literalNext = true;
    } else if (isLineKey(namedKeyOf(key))) {
        editWithLineKey(editor, namedKeyOf(key));
    } else {
        editWithKey(editor, key, bytes, size);
    }
    return Edited::editing;
}

std::string_view lineOf(const LineEditor& editor)
{
    return {reinterpret_cast<const char*>(editor.text), editor.used};
}

void drawAgain(LineEditor& editor, Window window)
{
    useWindow(editor, window);
    put(editor, freshRow, sizeof freshRow - 1);
    if (editor.movesCursor) put(editor, eraseBelow, sizeof eraseBelow - 1);
    put(editor, editor.promptRow.data(), editor.promptRow.size());
    editor.start = startAfter(editor.promptRow, editor.width);
    editor.shown = editor.start;
    editor.rowsDrawn = editor.start.row + 1;
    drawFrom(editor, 0);
    showCursor(editor);
}

void useKeys(LineEditor& editor, const EditingKeys& keys) { editor.keys = keys; }

std::size_t columnAfter(const char* data, std::size_t size, std::size_t column)
{
    std::size_t i = lastRowStart(data, size);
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

std::string rowOf(const char* data, std::size_t size)
{
    std::string row;
    for (std::size_t i = lastRowStart(data, size); i < size;) {
        if (static_cast<unsigned char>(data[i]) == bytes::escape) {
            i = afterEscapeSequence(data, size, i);
            continue;
        }
        row += data[i++];
    }
    return row;
}

}  // namespace console
