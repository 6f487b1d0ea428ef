/*
 * Lays a text out in rows as a terminal would, then compares a real screen with the result.
 * expectedScreen walks the text one code point at a time, wrapping rows and noting where the
 * cursor falls. windowMismatch puts those rows under the ones already on the screen, uses the
 * cursor to find which part of them is in view, and compares that part row by row.
 */
#include "support/expected_screen.h"

#include <algorithm>

#include "console/characters.h"
#include "support/terminal_screen.h"

namespace {

const std::string replacement = "\xef\xbf\xbd";

std::size_t sizeOfCodePoint(unsigned char lead)
{
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    return lead < 0xF0 ? 3 : 4;
}

char32_t valueOf(const std::string& bytes)
{
    if (bytes.size() == 1) return static_cast<unsigned char>(bytes[0]);
    // The mask keeps the lead byte's value bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. So C3 A8 gives 3, then 3 * 64 + 0x28 = 0xE8.
    char32_t value = static_cast<unsigned char>(bytes[0]) & (0x3FU >> (bytes.size() - 1));
    for (std::size_t i = 1; i < bytes.size(); ++i)
        value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3FU);
    return value;
}

}  // namespace

Expected expectedScreen(const std::string& text, std::size_t cursor, std::size_t width, std::size_t lineStart)
{
    Expected shown;
    std::size_t column = 0;
    const auto newRow = [&] {
        shown.rows.emplace_back();
        column = 0;
    };
    const auto cursorHere = [&] {
        shown.row = shown.rows.size() - 1;
        shown.column = column;
    };
    const auto glyph = [&](const std::string& bytes, std::size_t columns, bool atCursor) {
        // A full row is left only when something that takes a column follows, so a combining mark
        // still joins the row's last character.
        if (columns > 0 && column == width) newRow();
        if (columns == 2 && column + 1 == width) {
            shown.rows.back() += ' ';
            newRow();
        }
        // Noted after the wraps above, so a cursor before a wide character that does not fit is on
        // the row below.
        if (atCursor) cursorHere();
        shown.rows.back() += bytes;
        column += columns;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::string bytes = text.substr(i, sizeOfCodePoint(lead));
        // The cursor must be at the first byte of a character or at the end: inside a character it
        // matches no step and stays at row 0, column 0.
        const bool atCursor = i == cursor;
        if (lead == '\t') {
            if (atCursor) cursorHere();
            // In a width of 20, a tab at column 5 goes to 8, one at 17 stops at 19 instead of 24,
            // and one at 19 or 20 stays.
            const std::size_t stop = column + 1 >= width ? column : std::min((column / 8 + 1) * 8, width - 1);
            shown.rows.back() += std::string(stop - column, ' ');
            column = stop;
        } else if (lead < 0x20 || lead == 0x7F) {
            // DEL shows as ^?.
            glyph("^", 1, atCursor);
            // Byte 0x01 shows as ^A, since 0x01 + 0x40 is A. The letter may wrap apart from its ^,
            // where the cursor stays.
            glyph(std::string(1, lead == 0x7F ? '?' : static_cast<char>(lead + 0x40)), 1, false);
        } else {
            const int columns = bytes.size() == 1 ? 1 : console::columnsOf(valueOf(bytes));
            const bool alone = columns == 0 && (i == lineStart || (i > 0 && text[i - 1] == '\t'));
            if (columns < 0 || (columns == 2 && width < 2) || alone) {
                glyph(replacement, 1, atCursor);
            } else {
                glyph(bytes, static_cast<std::size_t>(columns), atCursor);
            }
        }
        i += bytes.size();
    }
    if (cursor >= text.size()) cursorHere();
    shown.full = shown.column == width;
    return shown;
}

namespace {

std::string describe(const std::vector<std::string>& shown, const std::vector<std::string>& wanted)
{
    std::string description = "the screen, then what it should show:\n";
    for (std::size_t row = 0; row < shown.size(); ++row) {
        description += "  |" + shown[row] + "|  |" + wanted[row] + "|\n";
    }
    return description;
}

}  // namespace

std::string windowMismatch(const TerminalScreen& screen, const std::vector<std::string>& above,
                           const Expected& expected)
{
    std::size_t row = above.size() + expected.row;
    std::string where = "the cursor at row " + std::to_string(screen.row) + ", column " +
                        std::to_string(screen.column) + (screen.wrapPending ? ", the wrap to come" : "") +
                        "; in the line's rows it should be at row " + std::to_string(row) + ", column " +
                        std::to_string(expected.column) + "\n";
    bool cursorRight = false;
    if (expected.full && screen.wrapPending) {
        // With the wrap to come the screen's cursor is still on the last column, while
        // expected.column equals the width.
        cursorRight = screen.column == screen.columns - 1;
    } else if (expected.full) {
        ++row;
        cursorRight = screen.column == 0;
    } else {
        cursorRight = !screen.wrapPending && screen.column == expected.column;
    }
    // Past this point screen.row is at most row, so the unsigned subtraction below cannot wrap
    // round.
    if (!cursorRight || screen.row > row) return where;
    std::vector<std::string> all = above;
    all.insert(all.end(), expected.rows.begin(), expected.rows.end());
    std::vector<std::string> wanted;
    for (std::size_t shownRow = 0; shownRow < screen.rows; ++shownRow) {
        // With the cursor at row 7 of all the rows and at row 4 of the screen, the screen's top
        // shows row 3.
        const std::size_t at = row - screen.row + shownRow;
        std::string text = at < all.size() ? all[at] : "";
        // For a row of blanks alone, npos + 1 is 0 and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        wanted.push_back(text);
    }
    const std::vector<std::string> shown = screen.lines();
    return shown == wanted ? "" : where + describe(shown, wanted);
}
