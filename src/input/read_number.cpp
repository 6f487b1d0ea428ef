// The decimal and the integer entry: one routine, two sets of constants.
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>

#include "console/console.h"
#include "input/entry.h"

namespace {

constexpr char backspaceEcho[] = "\b \b";

struct NumberKind {
    // A digit is admitted while the entry holds at most this many characters.
    int digitLimit;
    // "." may be typed once, after the first character.
    bool admitsPoint;
    // The longest entry accepted at Enter.
    int longest;
    double minimo;
    double massimo;
    const char* refusal;
    // The value of an entry made only of admitted keys.
    double (*convert)(const char* text, int length);
};

// The longest entry the key filter lets through, for either kind: the
// integer's twelve characters.
constexpr int entryCapacity = 12;

// Like atof, but "." is the decimal point whatever the locale. A text with
// no digits ("-", "-.") is 0.
double convertDecimal(const char* text, int length)
{
    double value = 0.0;
    if (std::from_chars(text, text + length, value).ec != std::errc{}) return 0.0;
    return value;
}

// Like atoi, but a value beyond the 32-bit range is clamped to its nearer
// limit, so it is defined and then refused by the bounds.
double convertInteger(const char* text, int length)
{
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const bool negative = length > 0 && text[0] == '-';
    std::int64_t magnitude = 0;
    for (int i = negative ? 1 : 0; i < length; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit + 1) magnitude = limit + 1;
    }
    if (negative) return static_cast<double>(-magnitude);
    return static_cast<double>(magnitude > limit ? limit : magnitude);
}

// Just above zero and just below the largest single-precision number. The
// lower bound is a subnormal and must not be flushed to zero, or an entry
// of 0 would pass.
const float decimalMinimo = std::bit_cast<float>(std::uint32_t{0x007FFFE1});   // 1.17549e-38
const float decimalMassimo = std::bit_cast<float>(std::uint32_t{0x7F7FFFEE});  // 3.40282e38

const NumberKind decimalKind = {
    7, true, 6, decimalMinimo, decimalMassimo, "\n\a Numero non consentito. Ripeti!!\n", convertDecimal,
};

const NumberKind integerKind = {
    11, false, 10, -2147483647.0, 2147483646.0, "\n\a Numero non consentito. Ripeti!!", convertInteger,
};

bool isDigit(int key) { return key >= '0' && key <= '9'; }

template <typename Number>
std::optional<Number> readNumber(const char* messaggio, const NumberKind& kind)
{
    console::writeText(messaggio);
    for (;;) {
        char stringa[entryCapacity + 1];
        int i = 0;
        bool punto = false;
        for (;;) {
            const int carattere = console::readKey();
            if (carattere == console::keyEndOfInput) return std::nullopt;
            if (carattere == console::keyEnter) break;
            const bool admitted = (isDigit(carattere) && i <= kind.digitLimit) ||
                                  (carattere == '-' && i == 0) ||
                                  (kind.admitsPoint && carattere == '.' && !punto && i > 0);
            if (admitted) {
                console::writeChar(static_cast<char>(carattere));
                stringa[i++] = static_cast<char>(carattere);
                if (carattere == '.') punto = true;
            } else if (carattere == console::keyBackspace && i > 0) {
                console::writeText(backspaceEcho);
                --i;
                if (stringa[i] == '.') punto = false;
            }
        }
        stringa[i] = '\0';
        const double value = kind.convert(stringa, i);
        const bool errore = !(kind.minimo <= value && value <= kind.massimo && i <= kind.longest);
        if (errore) console::writeText(kind.refusal);
        if (i == 0) console::writeInt(0);
        console::lineEnd();
        if (!errore) return static_cast<Number>(value);
    }
}

}  // namespace

std::optional<float> readFloat(const char* messaggio) { return readNumber<float>(messaggio, decimalKind); }

std::optional<std::int32_t> readInt(const char* messaggio)
{
    return readNumber<std::int32_t>(messaggio, integerKind);
}
