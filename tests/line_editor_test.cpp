#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "support/cases.h"
#include "support/terminal_screen.h"

namespace {

using console::Edited;
using console::EditingKeys;

// The terminal's usual editing characters: DEL erases, ^U kills, ^W erases
// a word, ^D is the end of file.
constexpr EditingKeys usualKeys = {console::keyBackspace, 0x15, 0x17, 0x04};

std::string written;

void collect(const char* data, std::size_t size) { written.append(data, size); }

// A line typed on a terminal: what the editor made of it and what it wrote.
struct Typed {
    std::vector<std::string> lines;  // each line ended by Enter, in order
    std::string rest;                // the text of a line still open
    bool endOfInput = false;
    std::string echo;
};

// Feeds bytes typed at a keyboard through the key decoder to the editor,
// as the console does; edited sees what each key did. Stops early where
// edited returns false.
template <typename Edited>
void feedKeys(console::LineEditor& editor, console::KeyDecoder& decoder, const std::string& bytes,
              Edited edited)
{
    std::vector<unsigned char> keyBytes;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const console::Decoded decoded = console::decodeByte(decoder, byte);
        if (decoded.consumed) {
            keyBytes.push_back(byte);
            ++i;
        }
        if (decoded.key == console::keyPending) continue;
        const console::Edited result =
            console::editLine(editor, decoded.key, keyBytes.data(), keyBytes.size(), collect);
        keyBytes.clear();
        if (!edited(result)) return;
    }
}

std::string textOf(const console::LineEditor& editor)
{
    return {reinterpret_cast<const char*>(editor.text), editor.used};
}

// Feeds bytes typed at a keyboard to the editor, line after line.
Typed type(const std::string& bytes, const EditingKeys& keys, std::size_t width, std::size_t startColumn)
{
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder;
    decoder.keyboard = true;
    console::startLine(*editor, keys, width, startColumn);
    written.clear();
    Typed typed;
    feedKeys(*editor, decoder, bytes, [&](Edited edited) {
        if (edited == Edited::endOfInput) typed.endOfInput = true;
        if (edited == Edited::ended) {
            typed.lines.push_back(textOf(*editor));
            console::startLine(*editor, keys, width, 0);
        }
        return !typed.endOfInput;
    });
    typed.rest = textOf(*editor);
    typed.echo = written;
    return typed;
}

// ---------------------------------------------------------------- editing

struct EditCase : cases::Named {
    std::string typed;
    std::string line;  // the line ended by the Enter that typed ends with
    std::string echo;
    EditingKeys keys = usualKeys;
};

class LineEditorTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTest, KeepsTheLineAndShowsItAsTyped)
{
    const EditCase& c = GetParam();
    const Typed typed = type(c.typed, c.keys, 80, 35);
    EXPECT_EQ(typed.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(typed.echo, c.echo);
}

const std::string eraseColumn = "\b \b";

std::string times(int count, const std::string& text)
{
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// clang-format off
const EditCase editCases[] = {
    {"Typed", "Mario Rossi\r", "Mario Rossi", "Mario Rossi\n"},
    {"LineFeedEndsIt", "Mario\n", "Mario", "Mario\n"},
    {"BackspaceAndDelErase", "Marx\x7fio\b\bio\r", "Mario", "Marx" + eraseColumn + "io" + times(2, eraseColumn) + "io\n"},
    {"EraseOnAnEmptyLineDoesNothing", "\x7f\x7f" "a\r", "a", "a\n"},
    {"Utf8CharacterErasedWhole", "Nicol\xc3\xb2\x7f\r", "Nicol", "Nicol\xc3\xb2" + eraseColumn + "\n"},
    {"Utf8CharacterKept", "Nicol\xc3\xb2\r", "Nicol\xc3\xb2", "Nicol\xc3\xb2\n"},
    {"ByteBeyondAsciiKept", "a\xff" "b\r", "a\xff" "b", "a\xff" "b\n"},
    {"ControlCharacterShownWithACaret", "a\x01" "b\r", "a\x01" "b", "a^Ab\n"},
    {"ControlCharacterErasedInTwoColumns", "a\x01\x7f\r", "a", "a^A" + times(2, eraseColumn) + "\n"},
    {"EscapeAloneIsAControlCharacter", "a\x1b" "1\r", "a\x1b" "1", "a^[1\n"},
    // The line begins at column 35: "ab" takes 35 and 36, the tab 37 to 39.
    {"TabErasedInTheColumnsItTook", "ab\t\x7f\r", "ab", "ab\t" + times(3, eraseColumn) + "\n"},
    {"KillErasesTheLine", "Mario\x15" "Anna\r", "Anna", "Mario" + times(5, eraseColumn) + "Anna\n"},
    {"WordEraseErasesTheLastWord", "mario rossi\x17\r", "mario ", "mario rossi" + times(5, eraseColumn) + "\n"},
    {"WordEraseGoesBackOverSpacesFirst", "mario  \x17\r", "", "mario  " + times(7, eraseColumn) + "\n"},
    {"WordEraseStopsAtAnApostrophe", "d'angelo\x17\r", "d'", "d'angelo" + times(6, eraseColumn) + "\n"},
    {"EraseCharacterOfTheTerminal", "ab#c\r", "ac", "ab" + eraseColumn + "c\n", {'#', 0x15, 0x17, 0x04}},
    {"KillTurnedOffIsACharacter", "ab\x15\r", "ab\x15", "ab^U\n", {console::keyBackspace, console::noEditingKey, 0x17, 0x04}},
    {"EndOfFileInsideALineDoesNothing", "ab\x04" "c\r", "abc", "abc\n"},
    {"KeysWithoutCharacterDropped", "\x1b[Aab\x1b]11;rgb:0/0/0\x07" "c\x1b[200~d\x1b[201~\x1bOP\r", "abcd", "abcd\n"},
    {"RepliesInside8BitAndUtf8Forms", "a\x9d" "0;x\x9c" "b\xc2\x9b" "1u\r", "ab", "ab\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, LineEditorTest, ::testing::ValuesIn(editCases), cases::byName);

TEST(LineEditor, EndOfFileOnAnEmptyLineIsTheEndOfInput)
{
    EXPECT_TRUE(type("\x04", usualKeys, 80, 0).endOfInput);
    // Erased back to empty, the line is empty again.
    EXPECT_TRUE(type("ab\x15\x04", usualKeys, 80, 0).endOfInput);
    EXPECT_FALSE(type("a\x04", usualKeys, 80, 0).endOfInput);
}

TEST(LineEditor, CrLfEndsOneLine)
{
    const Typed typed = type("ab\r\ncd\r\n\r\n", usualKeys, 80, 0);
    EXPECT_EQ(typed.lines, (std::vector<std::string>{"ab", "cd", ""}));
}

TEST(LineEditor, PasteIsEditedAsTyped)
{
    const Typed typed = type("annx\177a\rFCO\r", usualKeys, 80, 0);
    EXPECT_EQ(typed.lines, (std::vector<std::string>{"anna", "FCO"}));
}

TEST(LineEditor, FullLineDropsFurtherCharacters)
{
    const std::string full(console::mostEditedBytes, 'a');
    const Typed typed = type(full + "b\xc3\xa8", usualKeys, 80, 0);
    EXPECT_EQ(typed.rest, full);
    EXPECT_EQ(typed.echo, full);
    // An erase makes room again.
    EXPECT_EQ(type(full + "\177b\r", usualKeys, 80, 0).lines.front(), full.substr(1) + "b");
}

// ---------------------------------------------------------------- wraps
//
// A window 40 columns wide and a line that begins at column 35: its first
// five characters fill the row, the rest wrap to the next one.

struct WrapCase : cases::Named {
    std::string typed;
    std::string rest;
    std::string lastEcho;  // what the last key wrote
    std::size_t width = 40;
};

class LineWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(LineWrapTest, EraseLeavesTheScreenRight)
{
    const WrapCase& c = GetParam();
    const Typed before = type(c.typed.substr(0, c.typed.size() - 1), usualKeys, c.width, 35);
    const Typed typed = type(c.typed, usualKeys, c.width, 35);
    EXPECT_EQ(typed.rest, c.rest);
    ASSERT_EQ(typed.echo.substr(0, before.echo.size()), before.echo);
    EXPECT_EQ(typed.echo.substr(before.echo.size()), c.lastEcho);
}

// clang-format off
const WrapCase wrapCases[] = {
    {"EraseOnTheWrappedRow", "abcdefg\x7f", "abcdef", eraseColumn},
    {"EraseOfTheFirstCharacterOfTheWrappedRow", "abcdef\x7f", "abcde", eraseColumn},
    // The cursor is on the next row: up one, to the last column.
    {"EraseBackAcrossTheWrap", "abcdef\x7f\x7f", "abcd", "\r\x1b[1A\x1b[39C\x1b[J"},
    // The row is full and the cursor waits at its right edge.
    {"EraseAtTheRightEdge", "abcde\x7f", "abcd", "\r\x1b[39C\x1b[J"},
    {"KillAcrossTheWrap", "abcdefghij\x15", "", "\r\x1b[1A\x1b[35C\x1b[J"},
    {"WordEraseAcrossTwoWraps", std::string(50, 'a') + "\x17", "", "\r\x1b[2A\x1b[35C\x1b[J"},
    {"ControlCharacterAcrossTheWrap", "abcd\x01\x7f", "abcd", "\r\x1b[1A\x1b[39C\x1b[J"},
    {"WidthUnknown", "abcdef\x7f\x7f", "abcd", eraseColumn, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, LineWrapTest, ::testing::ValuesIn(wrapCases), cases::byName);

// ---------------------------------------------------------------- screens
//
// What the screen shows once the keys are typed: the rows above the line
// as they were, the prompt and the line on the rows from the prompt's,
// wrapped at the window's width, nothing after them, and the cursor where
// the next character goes. The screen is 24 rows of a window of the given
// width: a title row, then, where a case has one, an earlier line typed at
// "> " and ended with Enter (the same editor, as the console's one editor
// serves every line), then the prompt, written from a row's start.

struct ScreenCase : cases::Named {
    std::size_t width;
    std::string earlier;  // the earlier line's keys; none when empty
    std::string prompt;
    std::string typed;
    std::string line;  // what the line holds after typed
    EditingKeys keys = usualKeys;
};

constexpr std::size_t screenRows = 24;
const std::string title = "biglietto aereo";
const std::string earlierPrompt = "> ";

// A byte that is not a UTF-8 continuation byte begins a character, which
// takes one column.
bool beginsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t columnsOf(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), beginsCharacter));
}

// The rows a text takes from a row's start, width columns each.
std::vector<std::string> rowsOf(const std::string& text, std::size_t width)
{
    std::vector<std::string> rows{""};
    for (const char byte : text) {
        if (beginsCharacter(byte) && columnsOf(rows.back()) == width) rows.emplace_back();
        rows.back() += byte;
    }
    return rows;
}

class LineScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(LineScreenTest, ShowsThePromptAndTheLineAndNothingElse)
{
    const ScreenCase& c = GetParam();
    TerminalScreen screen(screenRows, c.width);
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder;
    decoder.keyboard = true;
    const auto typeLine = [&](const std::string& prompt, const std::string& keys) {
        screen.feed(prompt);
        console::startLine(*editor, c.keys, c.width, console::columnAfter(prompt.data(), prompt.size(), 0));
        written.clear();
        feedKeys(*editor, decoder, keys, [](Edited edited) { return edited == Edited::editing; });
        screen.feed(written);
    };
    std::vector<std::string> wanted{title};
    screen.feed(title + "\n");
    if (!c.earlier.empty()) {
        typeLine(earlierPrompt, c.earlier + "\r");
        wanted.push_back(earlierPrompt + textOf(*editor));
    }
    const std::size_t promptRow = wanted.size();
    typeLine(c.prompt, c.typed);
    EXPECT_EQ(textOf(*editor), c.line);

    const std::vector<std::string> lineRows = rowsOf(c.prompt + c.line, c.width);
    wanted.insert(wanted.end(), lineRows.begin(), lineRows.end());
    wanted.resize(screenRows);
    for (std::string& row : wanted) row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(screen.lines(), wanted);
    // After the last character, or, for a row it filled, at the right edge
    // with the wrap to come.
    const std::size_t row = promptRow + lineRows.size() - 1;
    std::size_t column = columnsOf(lineRows.back());
    if (column == c.width) {
        EXPECT_TRUE(screen.wrapPending) << "the cursor is not waiting at the right edge";
        column = c.width - 1;
    } else {
        EXPECT_FALSE(screen.wrapPending);
    }
    EXPECT_EQ(screen.row, row);
    EXPECT_EQ(screen.column, column);
}

const std::string namePrompt = "Inserisci il nome del passeggero : ";  // 35 columns
const std::string fullRowPrompt(40, '=');

// clang-format off
const ScreenCase screenCases[] = {
    {"Typed", 40, "", namePrompt, "Mario Rossi", "Mario Rossi"},
    {"EraseBackAcrossTheWrap", 40, "", namePrompt, "Mario Rossi\x7f\x7f\x7f\x7f\x7f\x7f\x7f", "Mari"},
    {"EraseAtTheRightEdge", 40, "", namePrompt, "abcde\x7f", "abcd"},
    // The first erase leaves the right edge; the next ones are on one row.
    {"EraseTwiceAfterTheRightEdge", 40, "", namePrompt, "abcde\x7f\x7f", "abc"},
    {"EraseAfterTheRightEdgeThenTyped", 40, "", namePrompt, "abcde\x7fxy\x7f\x7f", "abcd"},
    {"KillAcrossTwoWraps", 40, "", namePrompt, std::string(50, 'a') + "\x15", ""},
    // The line began in column 1: the kill goes back up and one column
    // right, to keep the prompt's one character.
    {"KillBackToALineThatBeganInColumnOne", 40, "", "X", std::string(45, 'a') + "\x15", ""},
    {"WordEraseBackToALineThatBeganInColumnOne", 40, "", "X", std::string(45, 'a') + "\x17", ""},
    {"WordEraseAcrossTheWrap", 40, "", namePrompt, "Ma Rossini\x17", "Ma "},
    {"Utf8LetterErasedAcrossTheWrap", 40, "", namePrompt, "Nicol\xc3\xb2\x7f\x7f", "Nico"},
    // An empty line has nothing to kill or erase, whatever an earlier line
    // left: the prompt stays whole, and later erases erase the line's own
    // characters.
    {"KillOnAnEmptyLineAfterAnEarlierOne", 40, "Mario", namePrompt, "\x15" "abc\x7f", "ab"},
    {"WordEraseOnAnEmptyLineAfterAnEarlierOne", 40, "Mario", namePrompt, "\x17" "abc\x7f", "ab"},
    {"KillOnAnEmptyLineAfterAFullRow", 40, "Mario", fullRowPrompt, "\x15" "abc\x7f", "ab"},
    {"WordEraseOnAnEmptyLineAfterAFullRow", 40, "Mario", fullRowPrompt, "\x17" "abc\x7f", "ab"},
    {"KillOnAnEmptyLineThenAFullRowErased", 40, "Mario", fullRowPrompt,
     "\x15" + std::string(40, 'b') + "\x7f", std::string(39, 'b')},
    {"WordEraseOverAnUnderscore", 40, "", namePrompt, "abc_def\x17", ""},
    // Backspace and DEL erase whatever the terminal's erase character is.
    {"BackspaceAndDelEraseWithAnotherEraseCharacter", 40, "", namePrompt, "abcde\b\x7f#", "ab",
     {'#', 0x15, 0x17, 0x04}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, LineScreenTest, ::testing::ValuesIn(screenCases), cases::byName);

// ---------------------------------------------------------------- columns

struct ColumnCase : cases::Named {
    std::string written;
    std::size_t from;
    std::size_t column;
};

class ColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTest, CountsFromTheLastLineEnd)
{
    const ColumnCase& c = GetParam();
    EXPECT_EQ(console::columnAfter(c.written.data(), c.written.size(), c.from), c.column);
}

// clang-format off
const ColumnCase columnCases[] = {
    {"Prompt", "\n\nareoporto di partenza (max 3 caratteri) : ", 7, 42},
    {"NoLineEndGoesOnFromTheColumn", "prezzo : ", 10, 19},
    {"Tabs", "\n\tscelta = ", 0, 17},
    {"CarriageReturn", "abc\rde", 0, 2},
    {"Backspace", "abc\b\b \b", 0, 1},
    {"EscapeSequencesTakeNoRoom", "ab\x1b[0mcd\x1bM", 0, 4},
    {"Utf8CharacterTakesOneColumn", "\nNicol\xc3\xb2", 0, 6},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Columns, ColumnTest, ::testing::ValuesIn(columnCases), cases::byName);

}  // namespace
