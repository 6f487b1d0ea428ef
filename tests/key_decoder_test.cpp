#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/windows_keys.h"
#include "support/cases.h"

namespace {

using console::keyBackspace;
using console::keyEnter;
using console::keyEscape;
using console::keyNoCharacter;

constexpr int N = keyNoCharacter;

// Decodes bytes the way the console does; "|" in the script stands for the
// Escape timeout expiring with no byte waiting. Input then ends.
std::vector<int> decode(const std::string& script)
{
    console::KeyDecoder decoder;
    std::vector<int> keys;
    for (std::size_t i = 0; i < script.size();) {
        if (script[i] == '|') {
            if (!console::waitsWithTimeout(decoder)) ADD_FAILURE() << "timeout outside a lone ESC";
            keys.push_back(console::decodeNoMoreBytes(decoder));
            ++i;
            continue;
        }
        const console::Decoded decoded = console::decodeByte(decoder, static_cast<unsigned char>(script[i]));
        if (decoded.key != console::keyPending) keys.push_back(decoded.key);
        if (decoded.consumed) ++i;
    }
    const int last = console::decodeNoMoreBytes(decoder);
    if (last != console::keyPending) keys.push_back(last);
    return keys;
}

struct KeyCase : cases::Named {
    std::string bytes;
    std::vector<int> keys;
};

class KeyDecoderTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, DecodesOneKeyPerKeyPress) { EXPECT_EQ(decode(GetParam().bytes), GetParam().keys); }

// clang-format off
const KeyCase keyCases[] = {
    {"PlainLetters", "aZ5", {'a', 'Z', '5'}},
    {"CarriageReturnIsEnter", "\r", {keyEnter}},
    {"LineFeedIsEnter", "\n", {keyEnter}},
    {"CrLfIsOneEnter", "1\r\n2", {'1', keyEnter, '2'}},
    {"LfCrIsTwoEnters", "\n\r", {keyEnter, keyEnter}},
    {"TwoLineFeedsAreTwoEnters", "\n\n", {keyEnter, keyEnter}},
    {"CrCrLfIsTwoEnters", "\r\r\n", {keyEnter, keyEnter}},
    {"DeleteIsBackspace", "\x7f", {keyBackspace}},
    {"BackspaceStaysBackspace", "\b", {keyBackspace}},
    {"NulIsAKey", std::string("\0", 1), {0}},
    {"ArrowUp", "\x1b[A", {keyNoCharacter}},
    {"ArrowAtMenuDoesNotChooseA", "\x1b[Aa", {keyNoCharacter, 'a'}},
    {"DeleteKeyDoesNotTypeThree", "\x1b[3~", {keyNoCharacter}},
    {"FunctionKeyWithParameters", "\x1b[15;2~x", {keyNoCharacter, 'x'}},
    {"CsiIntermediateBytesFirstAndLast", "\x1b[1 /~x", {keyNoCharacter, 'x'}},
    {"Ss3FunctionKey", "\x1bOP1", {keyNoCharacter, '1'}},
    {"LoneEscapeAtEnd", "\x1b", {keyEscape}},
    {"EscapeThenLetter", "\x1b" "a", {keyEscape, 'a'}},
    {"EscapeEscape", "\x1b\x1b", {keyEscape, keyEscape}},
    {"EscapeAfterTimeout", "\x1b|[A", {keyEscape, '[', 'A'}},
    {"EscapeThenEnter", "\x1b\r\n", {keyEscape, keyEnter}},
    {"BrokenCsiEndsAtControlByte", "\x1b[1\r", {keyNoCharacter, keyEnter}},
    {"CsiCutByEndOfInput", "\x1b[1", {keyNoCharacter}},
    {"TwoByteUtf8", "\xc3\xa8", {keyNoCharacter}},
    {"ThreeByteUtf8", "\xe2\x82\xac" "1", {keyNoCharacter, '1'}},
    {"FourByteUtf8", "\xf0\x9f\x98\x80", {keyNoCharacter}},
    {"Utf8CutByAscii", "\xc3" "a", {keyNoCharacter, 'a'}},
    {"StrayContinuationByte", "\xa8", {keyNoCharacter}},
    {"InvalidLeadByte", "\xff", {keyNoCharacter}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTest, ::testing::ValuesIn(keyCases), cases::byName);

TEST(KeyDecoder, OnlyALoneEscapeWaitsWithATimeout)
{
    console::KeyDecoder decoder;
    EXPECT_FALSE(console::waitsWithTimeout(decoder));
    console::decodeByte(decoder, 0x1b);
    EXPECT_TRUE(console::waitsWithTimeout(decoder));
    console::decodeByte(decoder, '[');
    EXPECT_FALSE(console::waitsWithTimeout(decoder));
}

// ---------------------------------------------------------------- Windows

// The keys a Windows console's key read makes of the codes of key presses,
// each press its codes; a press's later codes are waiting once its first
// has been read. Input ends after the last press.
std::vector<int> windowsKeys(const std::vector<std::vector<int>>& presses)
{
    std::size_t press = 0;
    std::size_t code = 0;
    auto readCode = [&] {
        if (press < presses.size() && code == presses[press].size()) {
            ++press;
            code = 0;
        }
        return press < presses.size() ? presses[press][code++] : -1;
    };
    auto codeWaiting = [&] { return press < presses.size() && code < presses[press].size(); };
    std::size_t codes = 0;
    for (const std::vector<int>& codesOfPress : presses) codes += codesOfPress.size();
    std::vector<int> keys;
    for (;;) {
        const int key = console::readWindowsKey(readCode, codeWaiting);
        if (key == console::keyEndOfInput) return keys;
        keys.push_back(key);
        if (keys.size() > codes) {
            ADD_FAILURE() << "more keys than codes";
            return keys;
        }
    }
}

struct WindowsKeyCase : cases::Named {
    std::vector<std::vector<int>> presses;
    std::vector<int> keys;
};

class WindowsKeyTest : public ::testing::TestWithParam<WindowsKeyCase> {};

TEST_P(WindowsKeyTest, EachKeyPressIsOneKey) { EXPECT_EQ(windowsKeys(GetParam().presses), GetParam().keys); }

// Scan codes of a key with no character: F1 0x3B, Up 0x48 (an "H").
constexpr int scanF1 = 0x3B;
constexpr int scanUp = 0x48;

// clang-format off
const WindowsKeyCase windowsKeyCases[] = {
    {"Letters", {{'a'}, {'Z'}}, {'a', 'Z'}},
    {"EnterIsCr", {{'\r'}}, {keyEnter}},
    {"CtrlEnterIsLf", {{'\n'}}, {keyEnter}},
    {"BackspaceIsBs", {{'\b'}}, {keyBackspace}},
    {"DelIsBackspace", {{0x7f}}, {keyBackspace}},
    {"CtrlCIsItsCode", {{3}}, {3}},
    {"FunctionKeyIsOneKey", {{console::extendedKeyPrefix, scanF1}, {'5'}}, {N, '5'}},
    {"PrefixedScanCodeOfALetterIsNoKey", {{console::extendedKeyPrefix, scanUp}}, {N}},
    {"ArrowIsOneKey", {{console::extendedKeyPrefixE0, scanUp}, {'e'}}, {N, 'e'}},
    // 0xE0 with nothing waiting is a character of the code page.
    {"E0CharacterThenALetter", {{console::extendedKeyPrefixE0}, {'H'}}, {N, 'H'}},
    {"CharacterBeyondAscii", {{0xe8}}, {N}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Windows, WindowsKeyTest, ::testing::ValuesIn(windowsKeyCases), cases::byName);

// Splits bytes into lines the way a line read does: "<end>" after a line
// end, the text kept before it.
std::string splitLines(const std::string& bytes, bool crEndsLine, console::KeyDecoder decoder = {})
{
    std::string lines;
    for (const char c : bytes) {
        switch (console::decodeLineByte(decoder, static_cast<unsigned char>(c), crEndsLine)) {
            case console::LineByte::character:
                lines += c;
                break;
            case console::LineByte::end:
                lines += "<end>";
                break;
            case console::LineByte::endOfCrLf:
                lines.pop_back();
                lines += "<end>";
                break;
            case console::LineByte::dropped:
                break;
        }
    }
    return lines;
}

TEST(LineBytes, PipedCrIsTextUnlessCrLf)
{
    EXPECT_EQ(splitLines("a\rb\nFCO\r\n\r\r\n\nx\r", false), "a\rb<end>FCO<end>\r<end><end>x\r");
}

TEST(LineBytes, TerminalCrIsALineEndAndItsLfIsDropped)
{
    EXPECT_EQ(splitLines("ab\rcd\r\n\nx\n", true), "ab<end>cd<end><end>x<end>");
}

TEST(LineBytes, LfOfTheEnterThatEndedAKeyReadIsDropped)
{
    console::KeyDecoder decoder;
    EXPECT_EQ(console::decodeByte(decoder, '\r').key, keyEnter);
    EXPECT_EQ(splitLines("\nabc\n", false, decoder), "abc<end>");
}

TEST(WholeKeys, OnlyPrintableBytesWithNoKeyStartedAndTheyEndACrLf)
{
    console::KeyDecoder decoder;
    EXPECT_EQ(console::decodeWholeKey(decoder, 'a'), 'a');
    EXPECT_EQ(console::decodeWholeKey(decoder, '~'), '~');
    for (const unsigned char byte : {'\r', '\n', '\x7f', '\x1b', '\b', '\0', '\xc3'}) {
        EXPECT_EQ(console::decodeWholeKey(decoder, byte), console::keyPending) << int{byte};
    }
    // After a CR, a printable key means a following LF is an Enter of its own.
    EXPECT_EQ(console::decodeByte(decoder, '\r').key, keyEnter);
    EXPECT_EQ(console::decodeWholeKey(decoder, '5'), '5');
    EXPECT_EQ(console::decodeByte(decoder, '\n').key, keyEnter);
    // Inside a sequence nothing is a whole key.
    console::decodeByte(decoder, 0x1b);
    EXPECT_EQ(console::decodeWholeKey(decoder, '['), console::keyPending);
}

}  // namespace
