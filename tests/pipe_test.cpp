// Keys from a pipe that is still open: the console must wait for bytes
// that are coming, and stop waiting after a lone Escape when none come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/cases.h"
#include "support/piped_console.h"

namespace {

// One step of a case: put bytes in the pipe, close it, or read a key and
// expect its code.
struct Step {
    enum class Kind { put, close, key };
    Kind kind;
    std::string bytes;
    int key;
};

Step put(const std::string& bytes) { return {Step::Kind::put, bytes, 0}; }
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
    // The pipe stays open and silent: the Escape timeout expires, so the
    // bytes put in later are keys of their own.
    {"LoneEscapeThenSilenceIsEscape", {put("\x1b"), key(keyEscape), put("[A"), key('['), key('A')}},
    {"SequenceInOneWriteIsOneKey", {put("\x1b[Ax"), key(keyNoCharacter), key('x')}},
    {"EscapeThenClosedPipeIsEscapeThenEnd", {put("\x1b"), closePipe(), key(keyEscape), key(keyEndOfInput)}},
    {"LfOfACrlfInALaterWriteIsDropped", {put("\r"), key(keyEnter), put("\n5"), key('5')}},
};

INSTANTIATE_TEST_SUITE_P(Pipes, PipedKeysTest, ::testing::ValuesIn(pipeCases), cases::byName);

TEST(PipedLines, LineAfterAnEscapeThatTimedOut)
{
    PipedConsole piped;
    piped.write("\x1b");
    EXPECT_EQ(console::readKey(), keyEscape);
    piped.write("FCO\r\n");
    console::Line line;
    ASSERT_TRUE(console::readLine(line));
    EXPECT_EQ(std::string(line.text), "FCO");
    piped.close();
    EXPECT_FALSE(console::readLine(line));
}

}  // namespace
