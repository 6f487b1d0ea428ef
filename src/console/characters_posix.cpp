// The character tables of a POSIX C library (glibc, musl): wcwidth and
// iswalnum_l under a UTF-8 locale object, which uselocale makes the
// thread's for the length of one call. Where the system has no UTF-8
// locale, every character beyond ASCII takes one column and none is a
// letter.
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <initializer_list>

#include "console/characters.h"

namespace console {

namespace {

constexpr char32_t firstPrintable = 0x20;
constexpr char32_t del = 0x7F;
constexpr char32_t asciiEnd = 0x80;

// A UTF-8 locale for the tables, made once; nullptr where there is none.
locale_t utf8Locale()
{
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (const locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr)))
                return made;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

bool isAsciiAlphanumeric(char32_t character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9');
}

}  // namespace

int columnsOf(char32_t character)
{
    const locale_t locale = utf8Locale();
    if (locale == nullptr) {
        if (character >= asciiEnd) return 1;
        return character >= firstPrintable && character < del ? 1 : unprintable;
    }
    const locale_t previous = uselocale(locale);
    const int columns = wcwidth(static_cast<wchar_t>(character));
    uselocale(previous);
    return columns < 0 ? unprintable : columns;
}

bool isAlphanumeric(char32_t character)
{
    const locale_t locale = utf8Locale();
    if (locale == nullptr) return isAsciiAlphanumeric(character);
    return iswalnum_l(static_cast<wint_t>(character), locale) != 0;
}

}  // namespace console
