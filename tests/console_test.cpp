/*
 * Checks the console's key and line reading and its buffered writing. Most tests build a
 * ScriptedConsole from the input bytes, call the console functions, and compare what they return
 * and what output() gives back. The reading tests mix keys and lines on one input, because a line
 * end left over from one kind of read affects the next. The writing tests send more than a buffer
 * holds, in pieces of different sizes, so that a byte lost or moved at a flush shows up.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/scripted_console.h"
#include "support/temporary_file.h"

namespace {

using namespace std::string_literals;

// The most characters a line read stores.
constexpr std::size_t mostStored = console::lineCapacity - 1;

// One read of a mixed session: a key, or a line shown as "line:<text>".
enum class Read { key, line };

// Turns one read into text, so that keys, lines and end of input can stand in one list of results.
// A line gives its stored characters, a slash and its full length: "FCO" becomes "line:FCO/3".
std::string readOnce(Read read)
{
    if (read == Read::key) {
        const int key = console::readKey();
        if (key == console::keyEndOfInput) return "end";
        return "key:" + std::to_string(key);
    }
    console::Line line;
    if (!console::readLine(line)) return "end";
    // The length counts the whole line, even the part that was not stored, so the copy is cut at
    // mostStored to stay inside the array. Passing a count also keeps a NUL within the line, where
    // a plain C string would stop.
    return "line:" + std::string(line.text, line.length < mostStored ? line.length : mostStored) + "/" +
           std::to_string(line.length);
}

// One row of the table: reads and results go in pairs, the first result belonging to the first
// read. The first value of a row initializes the base.
struct MixedCase : cases::Named {
    std::string script;
    std::vector<Read> reads;
    std::vector<std::string> results;
};

class MixedReadTest : public ::testing::TestWithParam<MixedCase> {};

TEST_P(MixedReadTest, KeysAndLinesShareOneReader)
{
    ScriptedConsole scripted(GetParam().script);
    std::vector<std::string> results;
    for (const Read read : GetParam().reads) results.push_back(readOnce(read));
    EXPECT_EQ(results, GetParam().results);
    // Reading by itself must write nothing, neither an echo nor a prompt.
    EXPECT_EQ(scripted.output(), "");
}

// In the results below 97 is 'a', and 13 is Enter, which an LF gives as well as a CR. In
// "1\r\nabc\n" the keys are 49 and 13, and the LF that belongs to that CR is dropped, so the next
// line is "abc" and not an empty one. In "a\n\nb\n" each LF ends a line of its own, so the middle
// line is empty, with length 0.
const Read K = Read::key;
const Read L = Read::line;

// clang-format off
const MixedCase mixedCases[] = {
    {"KeyThenLine", "aMario Rossi\n1", {K, L, K}, {"key:97", "line:Mario Rossi/11", "key:49"}},
    {"LineThenKeys", "FCO\n12\n", {L, K, K, K}, {"line:FCO/3", "key:49", "key:50", "key:13"}},
    {"CrlfLine", "FCO\r\nx", {L, K}, {"line:FCO/3", "key:120"}},
    {"LfAfterEnterKeyIsDroppedBeforeLine", "1\r\nabc\n", {K, K, L}, {"key:49", "key:13", "line:abc/3"}},
    {"LfAfterEnterKeyIsDroppedBeforeKey", "\r\nx", {K, K}, {"key:13", "key:120"}},
    {"LfAfterLineIsNotDroppedTwice", "a\n\nb\n", {L, L, L}, {"line:a/1", "line:/0", "line:b/1"}},
    {"CrInsideLineIsKept", "a\rb\n", {L}, {"line:a\rb/3"}},
    {"LoneCrAtEndIsKept", "ab\r", {L}, {"line:ab\r/3"}},
    {"NulDoesNotCutLine", "a\0b\n"s, {L}, {"line:a\0b/3"s}},
    {"LastLineWithoutLineEnd", "abc", {L, L}, {"line:abc/3", "end"}},
    {"EmptyInput", "", {L, K}, {"end", "end"}},
    {"EndAfterLineEnd", "abc\n", {L, L}, {"line:abc/3", "end"}},
    {"EndAtKeyStaysEnded", "x", {K, K, K}, {"key:120", "end", "end"}},
    {"LoneEscapeAtEndOfInput", "\x1b", {K, K}, {"key:27", "end"}},
    {"ArrowIsOneKeyBeforeALine", "\x1b[Dabc\n", {K, L}, {"key:256", "line:abc/3"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Reads, MixedReadTest, ::testing::ValuesIn(mixedCases), cases::byName);

// A line too long to store is cut, not split: length still says 5000, text holds the first
// mostStored characters and a terminator, and the next read starts at "next" instead of the rest
// of the x's.
TEST(ReadLine, LongLineIsConsumedToItsEnd)
{
    const std::string longLine(5000, 'x');
    ScriptedConsole scripted(longLine + "\nnext\n");
    console::Line line;
    ASSERT_TRUE(console::readLine(line));
    EXPECT_EQ(line.length, 5000u);
    EXPECT_EQ(std::string(line.text), std::string(mostStored, 'x'));
    ASSERT_TRUE(console::readLine(line));
    EXPECT_EQ(std::string(line.text), "next");
}

TEST(ReadLine, LinesAcrossTheInputBufferKeepEveryByte)
{
    // More than one buffer's worth, so lines straddle refills.
    std::string script;
    // The script comes to 218,890 bytes: 100,000 for the "riga " prefixes, 88,890 digits and
    // 30,000 for the line ends, half of them CRLF.
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back("riga " + std::to_string(i));
        script += lines.back() + (i % 2 ? "\r\n" : "\n");
    }
    ScriptedConsole scripted(script);
    console::Line line;
    for (const std::string& expected : lines) {
        // The assertions leave the test at the first wrong line; after one lost byte the thousands
        // that follow could fail as well.
        ASSERT_TRUE(console::readLine(line));
        ASSERT_EQ(std::string(line.text, line.length), expected);
    }
    EXPECT_FALSE(console::readLine(line));
}

TEST(Writes, FormatTextCharactersIntegersAndReals)
{
    ScriptedConsole scripted("");
    console::writeText("t=");
    console::writeChar('c');
    console::writeInt(0);
    console::writeChar(' ');
    // 2147483648 does not fit a 32-bit int, so the lowest value is reached by a subtraction that
    // stays within int.
    console::writeInt(-2147483647 - 1);
    console::writeChar(' ');
    console::writeInt(2147483647);
    // Reals come out with six significant digits, as printf's %g gives them: 100.0001 becomes 100,
    // 999999 stays whole while 1e6 turns to 1e+06, and 0.0001 is the last step down before an
    // exponent appears. 1e-38 lies below the smallest normal float, so it covers a subnormal
    // value.
    for (const float real : {120.5f, 100.0f, 1e6f, 999999.0f, 0.0001f, 0.00001f, 100.0001f, 1e-38f}) {
        console::writeChar(' ');
        console::writeReal(real);
    }
    console::lineEnd();
    EXPECT_EQ(scripted.output(),
              "t=c0 -2147483648 2147483647 120.5 100 1e+06 999999 0.0001 1e-05 100 1e-38\n");
}

TEST(Writes, TextsAcrossTheOutputBufferKeepEveryByteInOrder)
{
    // Texts of every length up to 99, more than a buffer's worth, so that
    // many meet its end with less room left than they take.
    ScriptedConsole scripted("");
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string text(static_cast<std::size_t>(i % 100), static_cast<char>('a' + i % 26));
        console::writeText(text.c_str());
        console::writeInt(i);
        expected += text + std::to_string(i);
    }
    // Guards the test itself: 148,500 letters and 10,890 digits make 159,390 bytes, above the
    // 131,072 asked for here. With a smaller loop the comparison could pass without the buffer's
    // end being met.
    ASSERT_GT(expected.size(), std::size_t{2} * 64 * 1024);
    ASSERT_TRUE(console::finishOutput());
    EXPECT_EQ(scripted.output(), expected);
}

TEST(ClearScreen, WritesAFormFeedWhenOutputIsNotATerminal)
{
    ScriptedConsole scripted("");
    console::clearScreen();
    EXPECT_EQ(scripted.output(), "\f");
}

// The script holds two keys to show that a pause takes exactly one: 'x' ends it and 'y' is left
// for the next read.
TEST(Pause, WritesItsPromptWaitsForOneKeyAndEndsTheLine)
{
    ScriptedConsole scripted("xy");
    EXPECT_TRUE(console::pause());
    EXPECT_EQ(scripted.output(), "Premere un tasto per continuare . . . \n");
    EXPECT_EQ(console::readKey(), 'y');
}

// The false matters to the menu: esegui turns it into esito::fineInput, which ends the session
// with status 1.
TEST(Pause, ReportsEndOfInputAndWritesNoLineEnd)
{
    ScriptedConsole scripted("");
    EXPECT_FALSE(console::pause());
    EXPECT_EQ(scripted.output(), "Premere un tasto per continuare . . . ");
}

// Input that cannot be read (here a file open for writing only) is a
// failure, which the program reports, and not the end of the input.
TEST(Input, DescriptorThatCannotBeReadIsAFailure)
{
    const char path[] = "ese1-console-test-write-only";
    std::FILE* writeOnly = std::fopen(path, "wb");
    ASSERT_NE(writeOnly, nullptr);
    std::FILE* output = openTemporaryFile();
    console::useDescriptors(fileno(writeOnly), fileno(output));
    EXPECT_EQ(console::readKey(), console::keyEndOfInput);
    EXPECT_TRUE(console::inputFailed());
    // The console goes back to standard input and output before the two files are closed, so it is
    // not left with descriptors that are closed or reused.
    console::useDescriptors(0, 1);
    std::fclose(output);
    std::fclose(writeOnly);
    std::remove(path);
}

// Many short writes: 30,000 numbers and their line ends, 168,890 bytes in all.
TEST(Output, LargeOutputArrivesWhole)
{
    ScriptedConsole scripted("");
    std::string expected;
    for (int i = 0; i < 30000; ++i) {
        console::writeInt(i);
        console::lineEnd();
        expected += std::to_string(i) + "\n";
    }
    EXPECT_EQ(scripted.output(), expected);
}

TEST(Output, CharactersAndTextsLongerThanTheBufferArriveWhole)
{
    ScriptedConsole scripted("");
    std::string expected;
    std::string longText;
    // The repeating digits, like the letters below, make a lost or moved piece visible in the
    // comparison. Both counts are odd, so neither run is a multiple of a power-of-two buffer size,
    // and the second round starts its writes from another position than the first.
    for (int i = 0; i < 200001; ++i) longText += static_cast<char>('0' + i % 10);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 70001; ++i) {
            const char character = static_cast<char>('a' + i % 26);
            console::writeChar(character);
            expected += character;
        }
        console::writeText(longText.c_str());
        expected += longText;
    }
    EXPECT_EQ(scripted.output(), expected);
}

}  // namespace
