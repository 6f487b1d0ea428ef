/*
 * Plays a stream of bytes onto a grid of cells and a cursor. The feed method cuts the stream into
 * control bytes, escape sequences and UTF-8 characters, and the helpers change the cursor, the
 * grid and wrapPending accordingly. A sequence or character cut off at the end of one call waits
 * in pending and is put before the bytes of the next, so a stream may be split anywhere. The
 * helpers index the grid unchecked and rely on the cursor staying inside it.
 */
#include "support/terminal_screen.h"

#include <algorithm>

#include "console/characters.h"

namespace {

constexpr std::size_t tabWidth = 8;
constexpr std::size_t most = static_cast<std::size_t>(-1);

// The length of the UTF-8 character that lead begins; 1 for a byte that
// begins none.
std::size_t utf8Length(unsigned char lead)
{
    // C0 and C1 could begin only overlong forms, and F5 upwards lies beyond U+10FFFF, so these
    // count as single bytes, as stray continuation bytes do.
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 1;
}

// The parameters of a CSI sequence, each saturated at the largest size: a
// terminal takes a count beyond its screen as the whole screen.
std::vector<std::size_t> numbersOf(const std::string& parameters)
{
    // Starting with one 0 means numbers[0] exists even for empty parameters; "5;" gives 5 and 0.
    std::vector<std::size_t> numbers{0};
    for (const char byte : parameters) {
        if (byte == ';') {
            numbers.push_back(0);
        } else if (byte >= '0' && byte <= '9') {
            std::size_t& number = numbers.back();
            const auto digit = static_cast<std::size_t>(byte - '0');
            // Tested before multiplying, as the product could wrap round. With 64 bits,
            // 1844674407370955161 still takes a digit 5 but saturates on a 6.
            number = number > (most - digit) / 10 ? most : number * 10 + digit;
        }
    }
    return numbers;
}

}  // namespace

// Needs at least one row and one column, two columns if wide characters come: the cursor limits
// are computed as size minus 1, unsigned.
TerminalScreen::TerminalScreen(std::size_t rowCount, std::size_t columnCount)
    : rows(rowCount), columns(columnCount), grid(rowCount, std::vector<std::string>(columnCount, " "))
{
}

namespace {

// Leaves the column alone, so callers set it to 0 first. On the bottom row the cursor stays and
// the top row is dropped for a blank one below.
void lineFeed(TerminalScreen& screen)
{
    screen.wrapPending = false;
    if (screen.row + 1 < screen.rows) {
        ++screen.row;
        return;
    }
    screen.grid.erase(screen.grid.begin());
    screen.grid.emplace_back(screen.columns, " ");
    ++screen.scrolls;
}

// The cursor up a row; at the top row, the screen scrolled down a row
// instead, a blank one coming in at the top.
void reverseIndex(TerminalScreen& screen)
{
    screen.wrapPending = false;
    if (screen.row > 0) {
        --screen.row;
        return;
    }
    screen.grid.pop_back();
    screen.grid.insert(screen.grid.begin(), std::vector<std::string>(screen.columns, " "));
    ++screen.scrolls;
}

// Shows a character of the given columns at the cursor: a combining mark
// joins the cell before it, and a wide character with one column left
// goes whole to the next row.
void put(TerminalScreen& screen, const std::string& character, std::size_t columns = 1)
{
    if (columns == 0) {
        const std::size_t column =
            screen.wrapPending ? screen.column : screen.column - std::min<std::size_t>(screen.column, 1);
        std::string& cell = screen.grid[screen.row][column];
        // An empty cell is the second half of a wide character: with one in columns 2 and 3 and
        // the cursor at 4, the mark joins column 2.
        if (cell.empty() && column > 0) {
            screen.grid[screen.row][column - 1] += character;
        } else {
            cell += character;
        }
        return;
    }
    if (screen.wrapPending || (columns == 2 && screen.column + 1 == screen.columns)) {
        screen.column = 0;
        lineFeed(screen);
    }
    screen.grid[screen.row][screen.column] = character;
    // The second column of a wide character holds nothing of its own.
    if (columns == 2) screen.grid[screen.row][screen.column + 1].clear();
    // On 80 columns, a wide character at 78 fills the row: the cursor rests at 79, and the wrap
    // waits for the next character.
    if (screen.column + columns == screen.columns) {
        screen.column = screen.columns - 1;
        screen.wrapPending = true;
    } else {
        screen.column += columns;
    }
}

// Expects two to four bytes, since a single one would be taken for a four-byte lead. E2 82 AC
// gives 2, then 0x82, then 0x20AC.
char32_t codePointOf(const std::string& bytes)
{
    auto lead = static_cast<unsigned char>(bytes[0]);
    char32_t value = bytes.size() == 2 ? lead & 0x1FU : bytes.size() == 3 ? lead & 0x0FU : lead & 0x07U;
    for (std::size_t i = 1; i < bytes.size(); ++i)
        value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3FU);
    return value;
}

// The column at to is not erased. The empty half of a wide character becomes a space too, which
// keeps later cells in their columns.
void erase(TerminalScreen& screen, std::size_t row, std::size_t from, std::size_t to)
{
    for (std::size_t column = from; column < std::min(to, screen.columns); ++column)
        screen.grid[row][column].assign(1, ' ');
}

void control(TerminalScreen& screen, const std::string& parameters, char final)
{
    // Private sequences, such as ESC [ ? 25 l, which hides the cursor, leave even wrapPending as
    // it was.
    if (!parameters.empty() && parameters[0] == '?') return;
    const std::vector<std::size_t> numbers = numbersOf(parameters);
    const std::size_t first = numbers[0];
    // For the moves, a missing or zero count means 1; J and K look at first instead, where 0 is a
    // meaning of its own.
    const std::size_t count = std::max<std::size_t>(first, 1);
    screen.wrapPending = false;
    switch (final) {
        case 'A':
            screen.row -= std::min(count, screen.row);
            break;
        case 'B':
            // The count is cut to the room left before it is added, because a saturated one would
            // overflow the sum.
            screen.row += std::min(count, screen.rows - 1 - screen.row);
            break;
        case 'C':
            screen.column += std::min(count, screen.columns - 1 - screen.column);
            break;
        case 'D':
            screen.column -= std::min(count, screen.column);
            break;
        case 'G':
            // Columns count from 1 here: 5 gives column 4, and 999 on 80 columns gives 79.
            screen.column = std::min(count, screen.columns) - 1;
            break;
        case 'J':
            if (first == 0) {
                erase(screen, screen.row, screen.column, screen.columns);
                for (std::size_t row = screen.row + 1; row < screen.rows; ++row)
                    erase(screen, row, 0, screen.columns);
            }
            break;
        case 'K':
            if (first == 0) erase(screen, screen.row, screen.column, screen.columns);
            break;
        default:
            break;
    }
}

}  // namespace

void TerminalScreen::feed(const std::string& bytes)
{
    std::string data;
    // The swap also empties pending, so the kept bytes are played once.
    data.swap(pending);
    data.append(bytes);
    for (std::size_t i = 0; i < data.size();) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == 0x1b) {
            if (i + 1 == data.size()) {
                pending = data.substr(i);
                return;
            }
            if (data[i + 1] == 'M') reverseIndex(*this);
            if (data[i + 1] != '[') {
                i += 2;
                continue;
            }
            std::size_t end = i + 2;
            while (end < data.size() && (data[end] < '@' || data[end] > '~')) ++end;
            if (end == data.size()) {
                pending = data.substr(i);
                return;
            }
            // For ESC [ 1 2 C at i = 0, end is 4 and the parameters are "12".
            control(*this, data.substr(i + 2, end - i - 2), data[end]);
            i = end + 1;
            continue;
        }
        if (byte >= 0x80) {
            const std::size_t length = utf8Length(byte);
            if (i + length > data.size()) {
                pending = data.substr(i);
                return;
            }
            const std::string character = data.substr(i, length);
            const int columns = length == 1 ? 1 : console::columnsOf(codePointOf(character));
            // A negative width, for a character the tables give none, counts as one column.
            put(*this, character, columns < 0 ? 1 : static_cast<std::size_t>(columns));
            i += length;
            continue;
        }
        if (byte == '\r') {
            column = 0;
            wrapPending = false;
        } else if (byte == '\n') {
            column = 0;
            lineFeed(*this);
        } else if (byte == '\b') {
            if (column > 0) --column;
            wrapPending = false;
        } else if (byte == '\t') {
            // On 20 columns, a tab goes from 3 to 8 and from 17 to 19, the last column; no cell is
            // written.
            column = std::min((column / tabWidth + 1) * tabWidth, columns - 1);
        } else if (byte >= 0x20 && byte != 0x7f) {
            put(*this, std::string(1, static_cast<char>(byte)));
        }
        ++i;
    }
}

std::vector<std::string> TerminalScreen::lines() const
{
    std::vector<std::string> shown;
    for (const std::vector<std::string>& cells : grid) {
        std::string line;
        for (const std::string& cell : cells) line += cell;
        // In a blank row nothing is found, and npos + 1 is 0, so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        shown.push_back(line);
    }
    return shown;
}
