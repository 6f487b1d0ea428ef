// Keys from a pipe that is still open: the console must wait for bytes
// that are coming, and read them the same way whatever their timing: an
// unfinished key waits for its next byte, or for the end of input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/cases.h"
#include "support/piped_console.h"

namespace {

// One step of a case: put bytes in the pipe now or a while later, close
// it, or read a key and expect its code.
struct Step {
    enum class Kind { put, putLater, close, key };
    Kind kind;
    std::string bytes;
    int key;
};

// Far beyond the Escape timeout of a terminal.
constexpr int laterMs = 120;

Step put(const std::string& bytes) { return {Step::Kind::put, bytes, 0}; }
Step putLater(const std::string& bytes) { return {Step::Kind::putLater, bytes, 0}; }
Step closePipe() { return {Step::Kind::close, "", 0}; }
Step key(int code) { return {Step::Kind::key, "", code}; }

struct PipeCase : cases::Named {
    std::vector<Step> steps;
};

class PipedKeysTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipedKeysTest, KeysArriveAsThePipeFills)
{
    PipedConsole piped;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Kind::put:
                piped.write(step.bytes);
                break;
            case Step::Kind::putLater:
                piped.writeLater(step.bytes, laterMs);
                break;
            case Step::Kind::close:
                piped.close();
                break;
            case Step::Kind::key:
                EXPECT_EQ(console::readKey(), step.key) << "key read " << index++;
                break;
        }
    }
}

using console::keyEndOfInput;
using console::keyEnter;
using console::keyEscape;
using console::keyNoCharacter;

const PipeCase pipeCases[] = {
    // The pipe stays open and silent a while: the rest of the sequence that
    // comes later still makes one key with the ESC.
    {"SequenceSplitByAPauseIsOneKey",
     {put("\x1b"), putLater("[A"), key(keyNoCharacter), putLater("x"), key('x')}},
    {"EscapeThenALaterLetterIsEscape", {put("\x1b"), putLater("x"), key(keyEscape), key('x')}},
    {"SequenceInOneWriteIsOneKey", {put("\x1b[Ax"), key(keyNoCharacter), key('x')}},
    // What a terminal's pause would end is still one key: the parameters
    // that come later belong to it.
    {"ParametersAfterAPauseBelongToTheSequence",
     {put("\x1b["), putLater("12~5"), key(keyNoCharacter), key('5')}},
    // From a pipe ESC [ M is a key by itself: the bytes after it, even at
    // once, are keys.
    {"EscBracketMThenBytesIsOneKeyThenKeys",
     {put("\x1b[M e&"), key(keyNoCharacter), key(' '), key('e'), key('&')}},
    // A control string waits for its terminator, whatever comes between.
    {"StringSplitByAPauseIsOneKey",
     {put("\x1b]11;rgb:0000"), putLater(std::string("/dada/eeee\x07") + 'd'), key(keyNoCharacter), key('d')}},
    {"StringCutByAClosedPipeIsOneKey",
     {put("\x1b]11;rgb:0000"), closePipe(), key(keyNoCharacter), key(keyEndOfInput)}},
    {"EscapeThenClosedPipeIsEscapeThenEnd", {put("\x1b"), closePipe(), key(keyEscape), key(keyEndOfInput)}},
    {"LfOfACrlfInALaterWriteIsDropped", {put("\r"), key(keyEnter), put("\n5"), key('5')}},
};

INSTANTIATE_TEST_SUITE_P(Pipes, PipedKeysTest, ::testing::ValuesIn(pipeCases), cases::byName);

TEST(PipedLines, LineAfterALoneEscape)
{
    PipedConsole piped;
    piped.write("\x1b");
    piped.writeLater("FCO\r\n", laterMs);
    EXPECT_EQ(console::readKey(), keyEscape);
    console::Line line;
    ASSERT_TRUE(console::readLine(line));
    EXPECT_EQ(std::string(line.text), "FCO");
    piped.close();
    EXPECT_FALSE(console::readLine(line));
}

}  // namespace
