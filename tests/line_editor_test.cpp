#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "support/cases.h"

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
// as the console does, line after line.
Typed type(const std::string& bytes, const EditingKeys& keys, std::size_t width, std::size_t startColumn)
{
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder;
    decoder.keyboard = true;
    console::startLine(*editor, keys, width, startColumn);
    written.clear();
    Typed typed;
    std::vector<unsigned char> keyBytes;
    for (std::size_t i = 0; i < bytes.size() && !typed.endOfInput;) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const console::Decoded decoded = console::decodeByte(decoder, byte);
        if (decoded.consumed) {
            keyBytes.push_back(byte);
            ++i;
        }
        if (decoded.key == console::keyPending) continue;
        const Edited edited =
            console::editLine(*editor, decoded.key, keyBytes.data(), keyBytes.size(), collect);
        keyBytes.clear();
        if (edited == Edited::endOfInput) typed.endOfInput = true;
        if (edited == Edited::ended) {
            typed.lines.emplace_back(reinterpret_cast<const char*>(editor->text), editor->used);
            console::startLine(*editor, keys, width, 0);
        }
    }
    typed.rest.assign(reinterpret_cast<const char*>(editor->text), editor->used);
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
