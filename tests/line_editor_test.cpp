#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/characters.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "support/cases.h"
#include "support/expected_screen.h"
#include "support/terminal_screen.h"

namespace {

using console::Edited;
using console::EditingKeys;

// The terminal's usual editing characters: DEL erases, ^U kills, ^W erases
// a word, ^D is the end of file.
constexpr EditingKeys usualKeys = {console::keyBackspace, 0x15, 0x17, 0x04};

std::string written;

void collect(void* /*context*/, const char* data, std::size_t size) { written.append(data, size); }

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
            console::editLine(editor, decoded.key, keyBytes.data(), keyBytes.size());
        keyBytes.clear();
        if (!edited(result)) return;
    }
}

std::string textOf(const console::LineEditor& editor) { return std::string(console::lineOf(editor)); }

// A line begins after a prompt of startColumn columns.
void startAt(console::LineEditor& editor, const EditingKeys& keys, std::size_t width, std::size_t startColumn,
             console::LineHistory* history = nullptr, bool movesCursor = true)
{
    console::startLine(editor, keys, {width, 0, movesCursor}, std::string(startColumn, '>'), history, collect,
                       nullptr);
}

// The key decoder of a line typed at a keyboard.
console::KeyDecoder lineDecoder()
{
    console::KeyDecoder decoder;
    decoder.keyboard = true;
    decoder.altCharacters = true;
    return decoder;
}

// Feeds bytes typed at a keyboard to the editor, line after line, on a
// terminal that takes cursor movements or not; the lines after the first
// begin in column 0.
Typed type(const std::string& bytes, const EditingKeys& keys, std::size_t width, std::size_t startColumn,
           bool movesCursor = true)
{
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder = lineDecoder();
    console::LineHistory history;
    startAt(*editor, keys, width, startColumn, &history, movesCursor);
    written.clear();
    Typed typed;
    feedKeys(*editor, decoder, bytes, [&](Edited edited) {
        if (edited == Edited::endOfInput) typed.endOfInput = true;
        if (edited == Edited::ended) {
            typed.lines.push_back(textOf(*editor));
            startAt(*editor, keys, width, 0, &history, movesCursor);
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
    // A byte that begins no UTF-8 character is shown as U+FFFD.
    {"ByteBeyondAsciiKept", "a\xff" "b\r", "a\xff" "b", "a\xef\xbf\xbd" "b\n"},
    {"ControlCharacterShownWithACaret", "a\x18" "b\r", "a\x18" "b", "a^Xb\n"},
    {"ControlCharacterErasedInTwoColumns", "a\x18\x7f\r", "a", "a^X" + times(2, eraseColumn) + "\n"},
    // ESC and a character at once are Alt with it: no key of a line.
    {"AltWithADigitDropped", "a\x1b" "1\r", "a", "a\n"},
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

// A terminal that takes no cursor movement (TERM=dumb): the line is edited
// at its end, and erasing writes BS, space, BS alone, even across the
// window's width.
class DumbTerminalTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(DumbTerminalTest, EditsAtTheEndWithBackspacesAlone)
{
    const EditCase& c = GetParam();
    const Typed typed = type(c.typed, c.keys, 10, 5, false);
    ASSERT_FALSE(typed.lines.empty());
    EXPECT_EQ(typed.lines.back(), c.line);
    EXPECT_EQ(typed.echo, c.echo);
}

// clang-format off
const EditCase dumbCases[] = {
    {"CursorKeysDoNothing", "Maro\x1b[D\x1b[Di\x1b[HX\x1b[F\x02\x01\x1b[3~\x0b\r", "MaroiX", "MaroiX\n"},
    {"EraseAcrossTheWidth", "abcdefghijkl\x7f\x7f\r", "abcdefghij", "abcdefghijkl" + times(2, eraseColumn) + "\n"},
    // Back across the terminal's wrap too: one BS, space, BS a character.
    {"EraseBackAcrossTheTerminalsWrap", "abcdefghijkl" + std::string(9, '\x7f') + "\r", "abc",
     "abcdefghijkl" + times(9, eraseColumn) + "\n"},
    {"WideCharacterErasedInItsTwoColumns", "a\xe4\xb8\xad\x7f\r", "a", "a\xe4\xb8\xad" + times(2, eraseColumn) + "\n"},
    {"KillErasesTheLine", "Mario\x15" "Anna\r", "Anna", "Mario" + times(5, eraseColumn) + "Anna\n"},
    // A combining mark joins the letter before it: the letter is erased and
    // written again with it.
    {"CombiningMarkWrittenWithItsLetter", "Cafe\xcc\x81\r", "Cafe\xcc\x81", "Cafe" + eraseColumn + "e\xcc\x81\n"},
    // An earlier line comes back with Up over the one being typed.
    {"EarlierLineOverTheTypedOne", "Anna\rUgo\x1b[A\r", "Anna", "Anna\nUgo" + times(3, eraseColumn) + "Anna\n"},
    {"ReprintOnAFreshRow", "ab\x12\r", "ab", "ab^R\r\n>>>>>ab\n", {console::keyBackspace, 0x15, 0x17, 0x04, 0x12, 0x16}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, DumbTerminalTest, ::testing::ValuesIn(dumbCases), cases::byName);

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
    {"ControlCharacterAcrossTheWrap", "abcd\x18\x7f", "abcd", "\r\x1b[1A\x1b[39C\x1b[J"},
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

constexpr std::size_t atTheEnd = std::string::npos;

struct ScreenCase : cases::Named {
    std::size_t width;
    std::string earlier;  // the earlier line's keys; none when empty
    std::string prompt;
    std::string typed;
    std::string line;               // what the line holds after typed
    std::size_t cursor = atTheEnd;  // the byte of the line the cursor is before
    EditingKeys keys = usualKeys;
    std::size_t height = 24;
    // Keys typed after typed, while which the screen must not scroll: the
    // rows they show are on it already.
    std::string moves = {};
};

constexpr std::size_t screenRows = 24;
const std::string title = "biglietto aereo";
const std::string earlierPrompt = "> ";

class LineScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(LineScreenTest, ShowsThePromptAndTheLineAndNothingElse)
{
    const ScreenCase& c = GetParam();
    TerminalScreen screen(c.height, c.width);
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder = lineDecoder();
    console::LineHistory history;
    const auto typeMore = [&](const std::string& keys) {
        written.clear();
        feedKeys(*editor, decoder, keys, [](Edited edited) { return edited == Edited::editing; });
        screen.feed(written);
    };
    const auto typeLine = [&](const std::string& prompt, const std::string& keys) {
        screen.feed(prompt);
        console::startLine(*editor, c.keys, {c.width, c.height}, prompt, &history, collect, nullptr);
        typeMore(keys);
    };
    std::vector<std::string> wanted;
    const auto shownAbove = [&](const std::string& text) {
        const std::vector<std::string> rows = expectedScreen(text, atTheEnd, c.width).rows;
        wanted.insert(wanted.end(), rows.begin(), rows.end());
    };
    screen.feed(title + "\n");
    shownAbove(title);
    if (!c.earlier.empty()) {
        typeLine(earlierPrompt, c.earlier + "\r");
        shownAbove(earlierPrompt + textOf(*editor));
    }
    typeLine(c.prompt, c.typed);
    const std::size_t scrolls = screen.scrolls;
    typeMore(c.moves);
    EXPECT_EQ(screen.scrolls, scrolls) << "the screen scrolled while the keys moved the cursor";
    EXPECT_EQ(textOf(*editor), c.line);

    // The cursor on the character it is before, or after the last one; a
    // line taller than the window shows the rows around it.
    const std::size_t cursor = c.cursor == atTheEnd ? atTheEnd : c.prompt.size() + c.cursor;
    const Expected expected = expectedScreen(c.prompt + c.line, cursor, c.width, c.prompt.size());
    EXPECT_EQ(windowMismatch(screen, wanted, expected), "");
}

const std::string namePrompt = "Inserisci il nome del passeggero : ";  // 35 columns
const std::string fullRowPrompt(40, '=');

// Keys as xterm sends them.
const std::string left = "\x1b[D";
const std::string right = "\x1b[C";
const std::string home = "\x1b[H";
const std::string end = "\x1b[F";
const std::string insert = "\x1b[2~";
const std::string del = "\x1b[3~";
const std::string ctrlLeft = "\x1b[1;5D";
const std::string ctrlRight = "\x1b[1;5C";
const std::string altB =
    "\x1b"
    "b";
const std::string altF =
    "\x1b"
    "f";
const std::string cjk = "\xe4\xb8\xad";   // 中, two columns
const std::string acute = "\xcc\x81";     // a combining acute accent
const std::string nTilde = "\xc3\xb1";    // ñ
const std::string dotBelow = "\xcc\xa3";  // a combining dot below

// The usual editing characters with ^V, the literal next.
constexpr EditingKeys literalKeys = {console::keyBackspace, 0x15, 0x17, 0x04, console::noEditingKey, 0x16};

std::string repeated(int count, const std::string& keys)
{
    std::string result;
    for (int i = 0; i < count; ++i) result += keys;
    return result;
}

// count letters, a to z over and over: a line whose rows tell apart.
std::string abc(std::size_t count)
{
    std::string letters;
    for (std::size_t i = 0; i < count; ++i) letters += static_cast<char>('a' + i % 26);
    return letters;
}

// count words of three letters (abc, bcd, cde...), each with a space after
// it.
std::string words(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += abc(i % 26 + 3).substr(i % 26) + " ";
    return text;
}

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
    {"BackspaceAndDelEraseWithAnotherEraseCharacter", 40, "", namePrompt, "abcde\b\x7f#", "ab", atTheEnd,
     {'#', 0x15, 0x17, 0x04}},
    // The cursor moves, and what is typed goes in where it is.
    {"LeftThenTyped", 80, "", namePrompt, "Maro Rossi" + repeated(7, left) + "i", "Mario Rossi", 4},
    {"HomeThenTyped", 80, "", namePrompt, "ario" + home + "M", "Mario", 1},
    {"EndAfterHome", 80, "", namePrompt, "Mari" + home + end + "o", "Mario"},
    {"RightBackToTheEnd", 80, "", namePrompt, "Mario" + repeated(3, left) + repeated(4, right) + "!", "Mario!"},
    {"CtrlAAndCtrlE", 80, "", namePrompt, "bc\x01" "a\x05" "d", "abcd"},
    {"CtrlBAndCtrlF", 80, "", namePrompt, "ac\x02" "b\x06" "d", "abcd"},
    {"LeftAtTheStartStays", 80, "", namePrompt, "ab" + repeated(4, left) + "x", "xab", 1},
    {"BackspaceInTheMiddle", 80, "", namePrompt, "abXcd" + repeated(2, left) + "\x7f", "abcd", 2},
    {"DeleteUnderTheCursor", 80, "", namePrompt, "abcd" + home + del, "bcd", 0},
    {"DeleteAtTheEndDoesNothing", 80, "", namePrompt, "abcd" + del, "abcd"},
    {"CtrlDUnderTheCursor", 80, "", namePrompt, "abcd" + home + "\x04", "bcd", 0},
    {"CtrlKKillsToTheEnd", 80, "", namePrompt, "abcd" + repeated(2, left) + "\x0b", "ab"},
    {"KillBackToTheStart", 80, "", namePrompt, "abcd" + repeated(2, left) + "\x15", "cd", 0},
    {"WordEraseBeforeTheCursor", 80, "", namePrompt, "ab cd" + repeated(2, left) + "\x17", "cd", 0},
    {"CtrlLeftAndCtrlRightByWord", 80, "", namePrompt, "ab cd ef" + repeated(2, ctrlLeft) + "X" + ctrlRight + "Y",
     "ab XcdY ef", 7},
    {"AltBAndAltFByWord", 80, "", namePrompt, "ab cd" + altB + altB + "X" + altF + "Y", "XabY cd", 4},
    {"OtherAltDropped", 80, "", namePrompt, "ab\x1b" "x\x1b" "1", "ab"},
    // Insert turns overwrite on and off.
    {"OverwriteReplaces", 80, "", namePrompt, "abcd" + home + insert + "XY", "XYcd", 2},
    {"OverwriteThenInsertAgain", 80, "", namePrompt, "abcd" + home + insert + "XY" + insert + "Z", "XYZcd", 3},
    {"OverwriteAtTheEndAppends", 80, "", namePrompt, "ab" + insert + "cd", "abcd"},
    // Edits in the middle of a line that wraps.
    {"InsertBeforeTheWrap", 40, "", namePrompt, "abcdefgh" + repeated(5, left) + "X", "abcXdefgh", 4},
    {"DeleteBeforeTheWrap", 40, "", namePrompt, "abcdefgh" + repeated(5, left) + "\x7f", "abdefgh", 2},
    {"HomeOfALineOverTwoRows", 40, "", namePrompt, std::string(50, 'a') + home + "b", "b" + std::string(50, 'a'), 1},
    {"KillBackOverTheWrap", 40, "", namePrompt, "abcdefgh" + left + "\x15", "h", 0},
    // Two columns: the last column of a row left blank, and wrapped whole.
    {"WideCharactersAcrossTheWrap", 40, "", namePrompt, repeated(4, cjk), repeated(4, cjk)},
    {"WideCharactersErasedAcrossTheWrap", 40, "", namePrompt, repeated(4, cjk) + "\x7f\x7f", repeated(2, cjk)},
    {"WideCharacterPushedToTheNextRow", 40, "", namePrompt, "abc" + cjk + home + "x", "xabc" + cjk, 1},
    {"WideCharacterPulledBackToTheRow", 40, "", namePrompt, "abcd" + cjk + home + del, "bcd" + cjk, 0},
    {"LeftOverAWideCharacter", 40, "", namePrompt, "ab" + cjk + "c" + repeated(2, left) + "X", "abX" + cjk + "c", 3},
    // A combining mark is one character with the letter before it.
    {"CombiningMarkErasedWithItsLetter", 80, "", namePrompt, "Cafe" + acute + "\x7f", "Caf"},
    {"LeftOverACombiningMark", 80, "", namePrompt, "Cafe" + acute + left + "X", "CafXe" + acute, 4},
    {"WordEraseBeyondAscii", 80, "", namePrompt, "ab ni" + nTilde + "o\x17", "ab "},
    // One that begins the line has no letter there: it never joins the
    // prompt's last character.
    {"CombiningMarkBeginningTheLine", 80, "", namePrompt, acute, acute},
    {"CombiningMarkBeginningTheLineErased", 80, "", namePrompt, acute + "\x7f", ""},
    {"LetterPutBeforeACombiningMark", 80, "", namePrompt, acute + home + "e", "e" + acute, 1},
    // A tab stops at the row's stops and never wraps.
    {"TabErasedWithThePromptWrapped", 20, "", namePrompt, "\tab\x7f\x7f\x7f", ""},
    {"TabInTheLastColumnStays", 40, "", namePrompt, "abcd\tx", "abcd\tx"},
    {"TabMovedByAnInsert", 40, "", namePrompt, "a\tb" + home + "xy", "xya\tb", 2},
    // A control character shows as two columns, which may wrap apart.
    {"ControlCharacterSplitByTheWrap", 40, "", namePrompt, "abcd\x18" "e" + home + "x", "xabcd\x18" "e", 1},
    // The literal-next character takes the next key as it is.
    {"LiteralNext", 80, "", namePrompt, "a\x16\x15" "b", "a\x15" "b", atTheEnd,
     {console::keyBackspace, 0x15, 0x17, 0x04, 0x12, 0x16}},
    // An earlier line comes back with Up, to be mended.
    {"EarlierLineMended", 40, "Anna-Maria", namePrompt, "\x1b[A" + repeated(5, left) + "\x7f ", "Anna Maria", 5},
    {"EarlierLineThenBackToTheTypedOne", 40, "Anna-Maria", namePrompt, "Ugo\x1b[A\x1b[B", "Ugo"},
    // Narrow windows: a prompt longer than a row, and one column.
    {"WindowOfOneColumn", 1, "", "> ", "abc" + left + "X", "abXc", 3},
    {"WindowOfOneColumnTabThenKilled", 1, "", "pp", "\x05\taaa\x1b[3~\x15", ""},
    {"WindowNarrowerThanThePrompt", 10, "", namePrompt, "Mario Rossi" + home + del, "ario Rossi", 0},
    // Lines taller than a window of 5 rows of 20 columns (the name prompt
    // takes a row and 15 columns): the screen scrolls to the cursor's row.
    {"TallLineTyped", 20, "", namePrompt, abc(150), abc(150), atTheEnd, usualKeys, 5},
    {"TallLineHome", 20, "", namePrompt, abc(150) + home, abc(150), 0, usualKeys, 5},
    {"TallLineHomeThenEnd", 20, "", namePrompt, abc(150) + home + end, abc(150), atTheEnd, usualKeys, 5},
    {"TallLineHomeThenTyped", 20, "", namePrompt, abc(150) + home + "XY", "XY" + abc(150), 2, usualKeys, 5},
    {"TallLineHomeThenRightDownIt", 20, "", namePrompt, abc(150) + home + repeated(90, right) + "X",
     abc(150).insert(90, "X"), 91, usualKeys, 5},
    {"TallLineLeftUpIt", 20, "", namePrompt, abc(150) + repeated(70, left) + del,
     abc(150).erase(80, 1), 80, usualKeys, 5},
    {"TallLineHomeThenCtrlK", 20, "", namePrompt, abc(150) + home + right + "\x0b", "a", atTheEnd, usualKeys, 5},
    {"TallLineHomeThenDeleted", 20, "", namePrompt, abc(150) + home + repeated(30, del), abc(150).substr(30), 0,
     usualKeys, 5},
    {"TallLineOverwrittenAtTheTop", 20, "", namePrompt, abc(150) + home + insert + "XYZ",
     "XYZ" + abc(150).substr(3), 3, usualKeys, 5},
    {"TallLineKilledBack", 20, "", namePrompt, abc(150) + "\x15", "", atTheEnd, usualKeys, 5},
    {"TallLineKilledBackThenTyped", 20, "", namePrompt, abc(150) + "\x15" "ab", "ab", atTheEnd, usualKeys, 5},
    {"TallLineKilledBackFromTheMiddle", 20, "", namePrompt, abc(150) + repeated(40, left) + "\x15",
     abc(150).substr(110), 0, usualKeys, 5},
    {"TallLineErasedBackAtTheEnd", 20, "", namePrompt, abc(150) + repeated(30, "\x7f"), abc(120), atTheEnd,
     usualKeys, 5},
    {"TallLineByWordFromTheStart", 20, "", namePrompt, words(30) + home + repeated(12, ctrlRight) + "X",
     words(30).insert(47, "X"), 48, usualKeys, 5},
    {"TallEarlierLineBroughtBack", 20, abc(150), namePrompt, "\x1b[A", abc(150), atTheEnd, usualKeys, 5},
    {"TallEarlierLineBroughtBackThenHome", 20, abc(150), namePrompt, "\x1b[A" + home, abc(150), 0, usualKeys, 5},
    {"TallEarlierLineAfterATallOne", 20, abc(150), namePrompt, abc(200) + home + "\x1b[A", abc(150), atTheEnd,
     usualKeys, 5},
    {"TallLineOfWideCharacters", 21, "", namePrompt, repeated(60, cjk) + home + "x" + end + left + "y",
     "x" + repeated(59, cjk) + "y" + cjk, 1 + 59 * 3 + 1, usualKeys, 5},
    {"TallLineOfTabsAndControls", 20, "", namePrompt, repeated(20, "a\tb\x18") + home + del,
     repeated(20, "a\tb\x18").substr(1), 0, usualKeys, 5},
    {"TallLineInAWindowOfOneRow", 20, "", namePrompt, abc(60) + home + "X" + end + "Y", "X" + abc(60) + "Y",
     atTheEnd, usualKeys, 1},
    {"TallLineInAWindowOfOneRowAtTheStart", 20, "", namePrompt, abc(60) + home, abc(60), 0, usualKeys, 1},
    {"PromptTallerThanTheWindow", 5, "", namePrompt, "Mario Rossi" + home + "X", "XMario Rossi", 1, usualKeys, 3},
    {"PromptTallerThanTheWindowKilled", 5, "", namePrompt, "Mario Rossi" + left + "\x15", "i", 0, usualKeys, 3},
    // The prompt ends a row: the cursor after it is that row's wrap to come.
    {"PromptEndingARowKilledBackTo", 20, "", fullRowPrompt, abc(20) + "\x15", "", atTheEnd, usualKeys, 2},
    {"PromptEndingARowKilledBackToThenTyped", 20, "", fullRowPrompt, abc(20) + "\x15" "ab", "ab", atTheEnd, usualKeys, 2},
    {"PromptEndingARowThenATab", 20, "", fullRowPrompt, abc(20) + "\x15\t", "\t", atTheEnd, usualKeys, 2},
    // A letter with two combining marks is one character.
    {"LetterWithTwoMarksErasedWhole", 40, "", namePrompt, "xa" + acute + dotBelow + "\x7f", "x"},
    {"LetterWithTwoMarksLeftOver", 40, "", namePrompt, "xa" + acute + dotBelow + left + "y",
     "xya" + acute + dotBelow, 2},
    // The literal-next character takes a key's byte as it came: DEL and LF,
    // not the Backspace and the Enter they stand for.
    {"LiteralDel", 40, "", namePrompt, "ab\x16\x7f", "ab\x7f", atTheEnd, literalKeys},
    {"LiteralLineFeed", 40, "", namePrompt, "ab\x16\n", "ab\n", atTheEnd, literalKeys},
    {"LiteralCarriageReturn", 40, "", namePrompt, "ab\x16\r", "ab\r", atTheEnd, literalKeys},
    // A control character's caret in a row's last column, its letter on
    // the next row: Left puts the cursor on the caret.
    {"ControlCaretInTheLastColumnThenLeft", 40, "", namePrompt, "abcd\x18" + left, "abcd\x18", 4},
    // A row filled to its right edge, at the window's bottom: Home and End
    // move on the rows shown.
    {"FullRowAtTheBottomHomeThenEnd", 40, "", namePrompt, "abcde", "abcde", atTheEnd, usualKeys, 2,
     home + end},
    {"FullRowsAtTheBottomHomeThenEnd", 20, "", namePrompt, abc(25), abc(25), atTheEnd, usualKeys, 3,
     home + end},
    // A line a row taller than the window: Left along its last row, and
    // back to the rows above it.
    {"LineARowTallerThanTheWindowLeft", 20, "", namePrompt, abc(50), abc(50), 44, usualKeys, 4,
     repeated(6, left)},
    {"LineARowTallerThanTheWindowLeftAcrossTheWrap", 20, "", namePrompt, abc(50), abc(50), 46, usualKeys, 4,
     repeated(4, left) + repeated(21, left) + repeated(21, right)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, LineScreenTest, ::testing::ValuesIn(screenCases), cases::byName);

// ---------------------------------------------------------------- Enter
//
// What follows a line ended with Enter goes on the row after the line's
// last, however the edits left the cursor: here an "X" written after it.

struct EnterCase : cases::Named {
    std::size_t width;
    std::string prompt;
    std::string typed;  // up to the Enter, which the case adds
    std::string line;
};

class LineEnterTest : public ::testing::TestWithParam<EnterCase> {};

TEST_P(LineEnterTest, WhatFollowsGoesOnTheRowAfterTheLine)
{
    const EnterCase& c = GetParam();
    TerminalScreen screen(screenRows, c.width);
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder = lineDecoder();
    screen.feed(title + "\n" + c.prompt);
    console::startLine(*editor, usualKeys, {c.width, screenRows}, c.prompt, nullptr, collect, nullptr);
    written.clear();
    Edited last = Edited::editing;
    feedKeys(*editor, decoder, c.typed + "\r", [&](Edited edited) {
        last = edited;
        return edited == Edited::editing;
    });
    ASSERT_EQ(last, Edited::ended);
    EXPECT_EQ(textOf(*editor), c.line);
    screen.feed(written + "X");
    std::vector<std::string> wanted = {title};
    for (const std::string& row : expectedScreen(c.prompt + c.line, atTheEnd, c.width).rows)
        wanted.push_back(row);
    wanted.emplace_back("X");
    const std::vector<std::string> shown = screen.lines();
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + static_cast<long>(wanted.size())),
              wanted);
    EXPECT_EQ(shown[wanted.size()], "") << "a row below what follows";
}

// clang-format off
const EnterCase enterCases[] = {
    {"Typed", 40, namePrompt, "Mario", "Mario"},
    {"TypedToTheRightEdge", 40, namePrompt, "abcde", "abcde"},
    {"TypedPastTheRightEdge", 40, namePrompt, "abcdefg", "abcdefg"},
    // Back across the wrap, then again to the window's last column.
    {"ErasedBackThenTypedToTheRightEdge", 40, namePrompt, "abcdefg\x7f\x7f\x7f" "1", "abcd1"},
    {"KilledBackThenTypedToTheRightEdge", 40, namePrompt, "abcdefg\x15" "abcde", "abcde"},
    {"LeftAcrossTheWrapThenKilledToTheEnd", 40, namePrompt, "abcdefg" + repeated(2, left) + "\x0b", "abcde"},
    {"WordErasedBackToTheRightEdge", 40, namePrompt, "abcde fghij\x17\x7f", "abcde"},
    {"TwoRowsErasedBackToTheRightEdge", 20, namePrompt, abc(30) + repeated(5, "\x7f"), abc(25)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, LineEnterTest, ::testing::ValuesIn(enterCases), cases::byName);

// ---------------------------------------------------------------- history

const std::string up = "\x1b[A";
const std::string down = "\x1b[B";
const std::string pageUp = "\x1b[5~";
const std::string pageDown = "\x1b[6~";

// Lines typed one after another at prompts that share one history.
struct Prompts {
    console::LineHistory history;
    std::unique_ptr<console::LineEditor> editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder = lineDecoder();

    // The line after the keys, ended by Enter or not.
    std::string line(const std::string& keys)
    {
        startAt(*editor, usualKeys, 80, 35, &history);
        feedKeys(*editor, decoder, keys, [](Edited edited) { return edited == Edited::editing; });
        return textOf(*editor);
    }
};

TEST(LineHistory, UpAndDownWalkTheLinesTypedNewestFirst)
{
    Prompts prompts;
    EXPECT_EQ(prompts.line("Anna-Maria\r"), "Anna-Maria");
    EXPECT_EQ(prompts.line("FCO\r"), "FCO");
    // An empty line is not kept, nor the newest one again.
    EXPECT_EQ(prompts.line("\r"), "");
    EXPECT_EQ(prompts.line(up + "\r"), "FCO");
    EXPECT_EQ(prompts.history.lines, (std::vector<std::string>{"Anna-Maria", "FCO"}));
    // Up past the oldest stays there; Down past the newest gives back the
    // line being typed.
    EXPECT_EQ(prompts.line(up + up + up), "Anna-Maria");
    EXPECT_EQ(prompts.line("xy" + up + up + down), "FCO");
    EXPECT_EQ(prompts.line("xy" + up + down), "xy");
    EXPECT_EQ(prompts.line("xy" + up + down + down), "xy");
    EXPECT_EQ(prompts.line(pageUp), "Anna-Maria");
    EXPECT_EQ(prompts.line(pageUp + pageDown), "FCO");
    // A line brought back and changed is a new line.
    EXPECT_EQ(prompts.line(pageUp + "\x7f"
                                    "o\r"),
              "Anna-Mario");
    EXPECT_EQ(prompts.history.lines, (std::vector<std::string>{"Anna-Maria", "FCO", "Anna-Mario"}));
}

TEST(LineHistory, KeepsTheNewestHundredLines)
{
    Prompts prompts;
    for (int i = 0; i < 150; ++i) prompts.line("line" + std::to_string(i) + "\r");
    ASSERT_EQ(prompts.history.lines.size(), console::LineHistory::mostLines);
    EXPECT_EQ(prompts.history.lines.front(), "line50");
    EXPECT_EQ(prompts.line(pageUp), "line50");
}

TEST(LineHistory, NoHistoryNoEarlierLines)
{
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder = lineDecoder();
    startAt(*editor, usualKeys, 80, 35);
    feedKeys(*editor, decoder, "ab" + up + pageUp, [](Edited) { return true; });
    EXPECT_EQ(textOf(*editor), "ab");
}

// ---------------------------------------------------------------- redraws

// The screen of a line typed after the name prompt in a window of 40
// columns, then something more done to it.
struct Drawn {
    TerminalScreen screen{screenRows, 40};
    std::unique_ptr<console::LineEditor> editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder = lineDecoder();

    Drawn(const std::string& keys, const EditingKeys& editing = usualKeys)
    {
        screen.feed(namePrompt);
        console::startLine(*editor, editing, {40, screenRows}, namePrompt, nullptr, collect, nullptr);
        type(keys);
    }

    void type(const std::string& keys)
    {
        written.clear();
        feedKeys(*editor, decoder, keys, [](Edited edited) { return edited == Edited::editing; });
        screen.feed(written);
    }
};

TEST(LineRedraw, DrawnAgainOnAFreshRowWithTheCursorWhereItWas)
{
    Drawn drawn("Mario Rossini" + repeated(3, left));
    written.clear();
    console::drawAgain(*drawn.editor, {40, screenRows});
    drawn.screen.feed(written);
    const std::vector<std::string> lines = drawn.screen.lines();
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 5),
        (std::vector<std::string>{namePrompt + "Mario", " Rossini", namePrompt + "Mario", " Rossini", ""}));
    EXPECT_EQ(drawn.screen.row, 3U);
    EXPECT_EQ(drawn.screen.column, 5U);
    drawn.type("X");
    EXPECT_EQ(drawn.screen.lines()[3], " RossXini");
}

// The window narrowed after a name took a whole row: drawn again, the line
// is laid out from where the prompt now ends, and the keys after it edit
// it there. The narrow screen shows what the redraw wrote, from its top.
TEST(LineRedraw, NarrowedWindowLaysTheLineOutFromItsNewStart)
{
    Drawn drawn("abcde");
    TerminalScreen narrow(screenRows, 20);
    written.clear();
    console::drawAgain(*drawn.editor, {20, screenRows});
    feedKeys(*drawn.editor, drawn.decoder, home + "X",
             [](Edited edited) { return edited == Edited::editing; });
    narrow.feed(written);
    const Expected expected = expectedScreen(namePrompt + "Xabcde", namePrompt.size() + 1, 20);
    const std::vector<std::string> lines = narrow.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1,
                                       lines.begin() + 1 + static_cast<long>(expected.rows.size())),
              expected.rows);
    EXPECT_EQ(narrow.row, 1 + expected.row);
    EXPECT_EQ(narrow.column, expected.column);
    EXPECT_EQ(textOf(*drawn.editor), "Xabcde");
}

TEST(LineRedraw, ReprintCharacterDrawsTheLineAgain)
{
    constexpr EditingKeys withReprint = {console::keyBackspace, 0x15, 0x17, 0x04, 0x12, 0x16};
    Drawn drawn("Mar\x12", withReprint);
    const std::vector<std::string> lines = drawn.screen.lines();
    EXPECT_EQ(lines[0], namePrompt + "Mar^R");
    EXPECT_EQ(lines[1], namePrompt + "Mar");
    EXPECT_EQ(drawn.screen.row, 1U);
    EXPECT_EQ(drawn.screen.column, 38U);
    EXPECT_EQ(textOf(*drawn.editor), "Mar");
}

// Killed back to a row, a line taller than the window fits it again: the
// screen scrolls back to show the prompt's rows whole.
TEST(LineRedraw, LineThatFitsTheWindowAgainShowsThePromptWhole)
{
    TerminalScreen screen(5, 20);
    const auto editor = std::make_unique<console::LineEditor>();
    console::KeyDecoder decoder = lineDecoder();
    screen.feed(namePrompt);
    console::startLine(*editor, usualKeys, {20, 5}, namePrompt, nullptr, collect, nullptr);
    written.clear();
    feedKeys(*editor, decoder,
             abc(150) +
                 "\x15"
                 "ab",
             [](Edited edited) { return edited == Edited::editing; });
    screen.feed(written);
    EXPECT_EQ(screen.lines(),
              (std::vector<std::string>{namePrompt.substr(0, 20), namePrompt.substr(20) + "ab", "", "", ""}));
    EXPECT_EQ(screen.row, 1U);
    EXPECT_EQ(screen.column, 17U);
}

TEST(LineRedraw, LoneEscapeClearsTheLine)
{
    Drawn drawn("Mario\x1b");
    written.clear();
    EXPECT_EQ(console::editLine(*drawn.editor, console::decodeNoMoreBytes(drawn.decoder), nullptr, 0),
              Edited::editing);
    drawn.screen.feed(written);
    EXPECT_EQ(textOf(*drawn.editor), "");
    EXPECT_EQ(drawn.screen.lines()[0], namePrompt.substr(0, namePrompt.size() - 1));
    EXPECT_EQ(drawn.screen.column, namePrompt.size());
}

TEST(LineRedraw, NoEchoWhereTheTerminalEchoesNothing)
{
    EditingKeys silent = usualKeys;
    silent.echo = false;
    Drawn drawn("Maro" + left + "i" + home +
                    "\x7f"
                    "\x04X\r",
                silent);
    EXPECT_EQ(textOf(*drawn.editor), "Xario");
    EXPECT_EQ(written, "");
}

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
