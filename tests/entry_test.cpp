/*
 * Checks the text, decimal and integer entry routines by feeding each a script and comparing both
 * the screen and the result. Text is taken a line at a time, and a refused line adds a message to
 * the expected screen. Numbers are taken a key at a time and echoed, so their expected screen also
 * shows which keys were ignored or erased. After a refusal the routine goes on to the next attempt
 * in the same script, and an empty optional stands for input that ended before anything was
 * accepted.
 */
#include "input/entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "support/cases.h"
#include "support/screens.h"
#include "support/scripted_console.h"

namespace {

using namespace std::string_literals;

using screens::characterRefused;
using screens::floatRefused;
using screens::intRefused;
using screens::lengthRefused;

// ---------------------------------------------------------------- text fields

struct StringCase : cases::Named {
    // The field's size with its terminator: at 16, fifteen characters fit and sixteen are refused;
    // at 4, "FCO" fits and "ROMA" does not.
    std::uint32_t dim;
    std::string script;
    // What follows the prompt on the screen.
    std::string written;
    // The accepted text, or nothing when input ends first.
    std::optional<std::string> stored;
};

class ReadStringTest : public ::testing::TestWithParam<StringCase> {};

// Length is checked before characters: with a size of 4, "A-1-2" breaks both rules but gets only
// the length message. A line with several bad characters, such as "1-2-3", gets one message too.
TEST_P(ReadStringTest, RefusesUntilTheLineIsAcceptable)
{
    const StringCase& c = GetParam();
    ScriptedConsole scripted(c.script);
    // As large as the largest size in the table, 100, so each row's text fits.
    char field[100];
    // A known content, so that the last comparison can tell that the field was left alone when
    // input ended with nothing accepted.
    std::strcpy(field, "untouched");
    const bool accepted = readString("P: ", field, c.dim);
    EXPECT_EQ(scripted.output(), "P: " + c.written);
    ASSERT_EQ(accepted, c.stored.has_value());
    EXPECT_EQ(std::string(field), c.stored.value_or("untouched"));
}

// The longest text that a field of 100 holds. With a 'b' added it is refused as one attempt, and
// the following "ok" is read as a new line. It is defined ahead of the table because the two are
// initialized in order and the table copies it.
const std::string letters99(99, 'a');

// clang-format off
const StringCase stringCases[] = {
    {"AcceptedAndLowered", 16, "Mario Rossi\n", "", "mario rossi"},
    {"FirstAndLastCapitalsLowered", 16, "AZ Zara Ada\n", "", "az zara ada"},
    {"Apostrophe", 16, "D'Angelo\n", "", "d'angelo"},
    {"FifteenCharactersFit", 16, "abcdefghijklmno\n", "", "abcdefghijklmno"},
    {"SixteenCharactersAreTooMany", 16, "abcdefghijklmnop\nok\n", lengthRefused, "ok"},
    {"AirportCodeLowered", 4, "FCO\n", "", "fco"},
    {"FourLetterCodeRefused", 4, "ROMA\nfco\n", lengthRefused, "fco"},
    {"EmptyLineRefused", 16, "\nMario\n", lengthRefused, "mario"},
    {"SpacesOnlyKeptAsTyped", 16, "   \n", "", "   "},
    {"LeadingAndTrailingSpacesKept", 16, " Ugo \n", "", " ugo "},
    {"Hyphen", 16, "Anna-Maria\nAnna\n", characterRefused, "anna"},
    {"Digit", 16, "Luigi2\nLuigi\n", characterRefused, "luigi"},
    {"AccentedLetter", 16, "Nicol\xc3\xb2\nNicolo\n", characterRefused, "nicolo"},
    {"BadCharacterFirst", 16, "#ugo\nugo\n", characterRefused, "ugo"},
    {"ManyBadCharactersOneMessage", 16, "1-2-3\nugo\n", characterRefused, "ugo"},
    {"Tab", 16, "Ugo\tBassi\nUgo\n", characterRefused, "ugo"},
    {"Nul", 16, "Ugo\0Bassi\nUgo\n"s, characterRefused, "ugo"},
    {"CrInsideTheLine", 16, "Ugo\rBassi\nUgo\n", characterRefused, "ugo"},
    {"CrlfLineEnd", 16, "Ugo Bassi\r\n", "", "ugo bassi"},
    {"LengthBeforeCharacters", 4, "A-1-2\nbcd\n", lengthRefused, "bcd"},
    {"NinetyNineCharactersFitTheLargestField", 100, letters99 + "\n", "", letters99},
    {"HundredCharactersAreOneFailedAttempt", 100, letters99 + "b\nok\n", lengthRefused, "ok"},
    {"VeryLongLineIsOneFailedAttempt", 16, std::string(5000, 'x') + "\nok\n", lengthRefused, "ok"},
    {"RefusalsInARow", 4, "\nROMA\nF1\nLIN\n", lengthRefused + lengthRefused + characterRefused, "lin"},
    {"LastLineWithoutLineEnd", 16, "Ugo", "", "ugo"},
    {"EndOfInputAtOnce", 16, "", "", std::nullopt},
    {"EndOfInputAfterARefusal", 16, "Luigi2\n", characterRefused, std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, ReadStringTest, ::testing::ValuesIn(stringCases), cases::byName);

// ------------------------------------------------------------------- numbers

struct NumberCase : cases::Named {
    // Enter is a CR or an LF, and both 0x7F and \b erase the last character.
    std::string keys;
    // An erased character shows as "\b \b": step back, overwrite with a space, step back again.
    // The keys 1, 2, erase, 3 therefore give "12\b \b3", and the value is 13. A key that is
    // ignored leaves no trace here.
    std::string written;
    // A double serves both tables, since it holds each 32-bit integer exactly, 2147483646
    // included.
    std::optional<double> value;
};

// The decimal and the integer entry take the same steps: one check for
// both, with the entry routine and the type it returns.
template <typename Number>
void expectEntry(std::optional<Number> (*read)(const char*), const NumberCase& c)
{
    ScriptedConsole scripted(c.keys);
    const std::optional<Number> value = read("P: ");
    EXPECT_EQ(scripted.output(), "P: " + c.written);
    // A mismatch has to end the check here: past this line a set value means that c.value is set
    // as well, so it can be dereferenced.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
        // The expected value is first converted to the routine's type. 0.0001 has no exact binary
        // form, so the float nearest to it differs from the double and a direct comparison would
        // fail.
        EXPECT_EQ(*value, static_cast<Number>(*c.value));
    }
}

// Two classes with the same parameter type, because a table is attached to a class: with a single
// one, each routine would run the other's rows too.
class ReadFloatTest : public ::testing::TestWithParam<NumberCase> {};
class ReadIntTest : public ::testing::TestWithParam<NumberCase> {};

// An entry can be typed and still be refused at Enter. "0.0001" has six characters and passes,
// "0.00001" has seven and does not, and a ninth digit is not even echoed. Only one point is
// admitted at a time: erasing it in "1." allows a new one, while erasing the 5 of "1.5" leaves it
// in place, so the next point is ignored.
TEST_P(ReadFloatTest, FiltersKeysAndChecksTheEntryAtEnter) { expectEntry(readFloat, GetParam()); }
// Unlike the decimal entry, an empty line or a lone minus is accepted, as 0. Up to twelve
// characters are echoed, but more than ten are refused, so "-999999999" passes and "-2147483647"
// does not. "9999999999" has ten and is refused for its value, the highest one accepted being
// 2147483646.
TEST_P(ReadIntTest, FiltersKeysAndChecksTheEntryAtEnter) { expectEntry(readInt, GetParam()); }

// clang-format off
const NumberCase floatCases[] = {
    {"Decimal", "12.5\r", "12.5\n", 12.5},
    {"LineFeedIsEnterToo", "12.5\n", "12.5\n", 12.5},
    {"SmallestSixCharacters", "0.0001\r", "0.0001\n", 0.0001},
    {"SixNines", "999999\r", "999999\n", 999999.0},
    {"TrailingPoint", "5.\r", "5.\n", 5.0},
    {"Zero", "0\r1\r", "0" + floatRefused + "\n1\n", 1.0},
    {"ZeroPointZero", "0.0\r1\r", "0.0" + floatRefused + "\n1\n", 1.0},
    {"SevenCharactersTooMany", "0.00001\r2\r", "0.00001" + floatRefused + "\n2\n", 2.0},
    {"Negative", "-5\r1\r", "-5" + floatRefused + "\n1\n", 1.0},
    {"LoneMinus", "-\r1\r", "-" + floatRefused + "\n1\n", 1.0},
    {"MinusAndPoint", "-.\r1\r", "-." + floatRefused + "\n1\n", 1.0},
    {"EmptyEntryWritesZero", "\r3\r", floatRefused + "0\n3\n", 3.0},
    {"PointFirstIgnored", ".5\r", "5\n", 5.0},
    {"SecondPointIgnored", "1..5\r", "1.5\n", 1.5},
    {"BackspaceOverPointAdmitsANewOne", "1.\x7f.5\r", "1.\b \b.5\n", 1.5},
    {"BackspaceOverDigitKeepsThePoint", "1.5\b.5\r", "1.5\b \b5\n", 1.5},
    {"BackspaceOverDigit", "12\b3\r", "12\b \b3\n", 13.0},
    {"BackspaceOnEmptyEntry", "\x7f\b7\r", "7\n", 7.0},
    {"MinusAfterFirstPositionIgnored", "1-2\r", "12\n", 12.0},
    {"NinthDigitIgnored", "123456789\r1\r", "12345678" + floatRefused + "\n1\n", 1.0},
    {"PointAfterEightDigits", "12345678.9\r1\r", "12345678." + floatRefused + "\n1\n", 1.0},
    {"KeysWithoutCharacterIgnored", "a\x1b[A\x1b" "5\xc3\xa8\t\r", "5\n", 5.0},
    {"CrlfEnter", "4\r\n", "4\n", 4.0},
    {"EndOfInputMidEntry", "12", "12", std::nullopt},
    {"EndOfInputAfterRefusal", "0\r", "0" + floatRefused + "\n", std::nullopt},
};
// clang-format on

// clang-format off
const NumberCase intCases[] = {
    {"Integer", "42\r", "42\n", 42},
    {"EmptyEntryIsZero", "\r", "0\n", 0},
    {"LoneMinusIsZero", "-\r", "-\n", 0},
    {"LeadingZeros", "0042\r", "0042\n", 42},
    {"UpperBound", "2147483646\r", "2147483646\n", 2147483646},
    {"AboveUpperBound", "2147483647\r1\r", "2147483647" + intRefused + "\n1\n", 1},
    {"BeyondTheRangeIsClamped", "9999999999\r1\r", "9999999999" + intRefused + "\n1\n", 1},
    {"MinusAndNineDigits", "-999999999\r", "-999999999\n", -999999999},
    {"ElevenCharacters", "-2147483647\r1\r", "-2147483647" + intRefused + "\n1\n", 1},
    {"ThirteenthDigitIgnored", "1234567890123\r1\r", "123456789012" + intRefused + "\n1\n", 1},
    {"PointIgnored", "1.5\r", "15\n", 15},
    {"MinusAfterFirstPositionIgnored", "12-3\r", "123\n", 123},
    {"BackspaceAndRetype", "19\x7f" "2\r", "19\b \b2\n", 12},
    {"EndOfInputMidEntry", "12", "12", std::nullopt},
    {"EndOfInputAfterRefusal", "2147483647\r", "2147483647" + intRefused + "\n", std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, ReadFloatTest, ::testing::ValuesIn(floatCases), cases::byName);
// The prefix Keys can be used twice because a test's full name also holds its class, ReadIntTest
// here.
INSTANTIATE_TEST_SUITE_P(Keys, ReadIntTest, ::testing::ValuesIn(intCases), cases::byName);

}  // namespace
