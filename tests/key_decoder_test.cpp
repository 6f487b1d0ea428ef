#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/cases.h"

namespace {

using console::keyBackspace;
using console::keyEnter;
using console::keyEscape;
using console::keyNoCharacter;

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

}  // namespace
