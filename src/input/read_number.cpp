// The decimal and the integer entry: one routine, two sets of constants.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "console/console.h"
#include "input/entry.h"

namespace {

constexpr char backspaceEcho[] = "\b \b";

// One member of the family: what its key filter admits, how long an entry
// may be, and the bounds of its value, of type Value.
template <typename Value>
struct NumberKind {
    // A digit is admitted while the entry holds at most this many characters.
    int digitLimit;
    // "." may be typed once, after the first character.
    bool admitsPoint;
    // The longest entry accepted at Enter.
    int longest;
    Value minimo;
    Value massimo;
    const char* refusal;
};

// The most characters the key filter of a kind lets through: a digit goes
// in at digitLimit still, and a point can follow it.
template <typename Value>
constexpr int mostAdmitted(const NumberKind<Value>& kind)
{
    return kind.digitLimit + 1 + (kind.admitsPoint ? 1 : 0);
}

// Just above zero and just below the largest single-precision number. The
// lower bound is a subnormal and must not be flushed to zero, or an entry
// of 0 would pass. Hexadecimal literals are exact, and need no bit_cast,
// which an older standard library (libc++ 13) lacks; where it is there,
// it checks the bits.
constexpr float decimalMinimo = 0x7fffe1p-149f;  // 1.17549e-38
constexpr float decimalMassimo = 0xffffeep104f;  // 3.40282e38
#if defined(__cpp_lib_bit_cast)
constexpr std::uint32_t decimalMinimoBits = 0x007FFFE1;
constexpr std::uint32_t decimalMassimoBits = 0x7F7FFFEE;
static_assert(std::bit_cast<std::uint32_t>(decimalMinimo) == decimalMinimoBits);
static_assert(std::bit_cast<std::uint32_t>(decimalMassimo) == decimalMassimoBits);
#endif

// A decimal is worked out and checked as a double, then rounded to float.
constexpr NumberKind<double> decimalKind = {
    .digitLimit = 7,
    .admitsPoint = true,
    .longest = 6,
    .minimo = decimalMinimo,
    .massimo = decimalMassimo,
    .refusal = "\n\a Numero non consentito. Ripeti!!\n",
};

constexpr NumberKind<std::int32_t> integerKind = {
    .digitLimit = 11,
    .admitsPoint = false,
    .longest = 10,
    .minimo = -2147483647,
    .massimo = 2147483646,
    .refusal = "\n\a Numero non consentito. Ripeti!!",
};

// The longest entry the key filter lets through, for either kind: the
// integer's twelve characters.
constexpr int entryCapacity = 12;
static_assert(entryCapacity == std::max(mostAdmitted(decimalKind), mostAdmitted(integerKind)));
// Its value, as valueOf works it out for an integer, fits in 64 bits.
static_assert(entryCapacity <= std::numeric_limits<std::int64_t>::digits10);

// The entry typed so far.
struct Entry {
    char stringa[entryCapacity + 1];
    int i = 0;
    // The entry holds a decimal point.
    bool punto = false;
};

// Like atof: the nearest double, "." the decimal point, and 0 for a text
// with no digits ("-", "-."). from_chars where the standard library has it
// for a double (__cpp_lib_to_chars), strtod elsewhere, which is exact too
// in the "C" locale that the program never leaves.
double valueOf(const NumberKind<double>& /*kind*/, const Entry& entry)
{
#if defined(__cpp_lib_to_chars)
    double value = 0.0;
    std::from_chars(entry.stringa, entry.stringa + entry.i, value);
    return value;
#else
    return std::strtod(entry.stringa, nullptr);
#endif
}

// Like atoi, but a value beyond the 32-bit range is clamped to its nearer
// limit, so it is defined and then refused by the bounds. An entry is too
// short for its value to overflow 64 bits (see entryCapacity).
std::int32_t valueOf(const NumberKind<std::int32_t>& /*kind*/, const Entry& entry)
{
    constexpr std::int64_t base = 10;
    const bool negative = entry.i > 0 && entry.stringa[0] == '-';
    std::int64_t value = 0;
    for (int i = negative ? 1 : 0; i < entry.i; ++i) value = value * base + (entry.stringa[i] - '0');
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Whether the key may join the entry: a digit up to the kind's limit, a "-"
// first, a "." once and not first where the kind has a point.
template <typename Value>
bool admits(const NumberKind<Value>& kind, const Entry& entry, int carattere)
{
    if (console::isDigit(carattere)) return entry.i <= kind.digitLimit;
    if (carattere == '-') return entry.i == 0;
    if (carattere == '.') return kind.admitsPoint && !entry.punto && entry.i > 0;
    return false;
}

// Echoes an admitted key and stores it.
void add(Entry& entry, int carattere)
{
    const char c = static_cast<char>(carattere);
    console::writeChar(c);
    entry.stringa[entry.i++] = c;
    if (c == '.') entry.punto = true;
}

// Takes the last character off the screen and out of the entry.
void removeLast(Entry& entry)
{
    console::writeText(backspaceEcho);
    --entry.i;
    if (entry.stringa[entry.i] == '.') entry.punto = false;
}

// Reads keys up to Enter, keeping only those that can form a number.
// Returns false at end of input.
template <typename Value>
bool readEntry(const NumberKind<Value>& kind, Entry& entry)
{
    const console::Reading reading = kind.admitsPoint ? console::Reading::decimal : console::Reading::integer;
    for (int carattere = console::readKey(reading); carattere != console::keyEnter;
         carattere = console::readKey(reading)) {
        if (carattere == console::keyEndOfInput) return false;
        if (admits(kind, entry, carattere)) {
            add(entry, carattere);
        } else if (carattere == console::keyBackspace && entry.i > 0) {
            removeLast(entry);
        } else if (carattere == ',' && console::commaIsPoint() && admits(kind, entry, '.')) {
            add(entry, '.');
        }
    }
    entry.stringa[entry.i] = '\0';
    return true;
}

// Checks a finished entry against the length limit and the bounds, and
// writes the refusal message when it fails; an empty entry shows as 0.
// Ends the line. Returns true when the entry is accepted.
template <typename Value>
bool checkEntry(const NumberKind<Value>& kind, const Entry& entry, Value value)
{
    const bool accepted = kind.minimo <= value && value <= kind.massimo && entry.i <= kind.longest;
    if (!accepted) console::writeText(kind.refusal);
    if (entry.i == 0) console::writeInt(0);
    console::lineEnd();
    return accepted;
}

// Asks until an entry is accepted; after a refusal a fresh, empty entry is
// typed and the prompt is not written again.
template <typename Value>
std::optional<Value> readNumber(const char* messaggio, const NumberKind<Value>& kind)
{
    console::writeText(messaggio);
    for (;;) {
        Entry entry;
        if (!readEntry(kind, entry)) return std::nullopt;
        const Value value = valueOf(kind, entry);
        if (checkEntry(kind, entry, value)) return value;
    }
}

}  // namespace

std::optional<float> readFloat(const char* messaggio)
{
    if (const std::optional<double> value = readNumber(messaggio, decimalKind)) {
        return static_cast<float>(*value);
    }
    return std::nullopt;
}

std::optional<std::int32_t> readInt(const char* messaggio) { return readNumber(messaggio, integerKind); }
