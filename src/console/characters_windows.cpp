// The character tables of Windows: GetStringTypeW's classes of a UTF-16
// character (a character beyond it, as an emoji, counts two columns).
#include <windows.h>

#include "console/characters.h"

namespace console {

namespace {

constexpr char32_t firstBeyondUtf16Unit = 0x10000;

// The classes of one type (CT_CTYPE1 or CT_CTYPE3) of a character, or 0.
WORD typeOf(DWORD type, char32_t character)
{
    if (character >= firstBeyondUtf16Unit) return 0;
    const auto unit = static_cast<wchar_t>(character);
    WORD classes = 0;
    return GetStringTypeW(type, &unit, 1, &classes) != 0 ? classes : 0;
}

}  // namespace

int columnsOf(char32_t character)
{
    if (character >= firstBeyondUtf16Unit) return 2;
    const WORD kinds = typeOf(CT_CTYPE1, character);
    if ((kinds & C1_CNTRL) != 0) return unprintable;
    const WORD classes = typeOf(CT_CTYPE3, character);
    // A letter with its accent (ò) is nonspacing too: a mark is no letter.
    if ((classes & C3_NONSPACING) != 0 && (kinds & C1_ALPHA) == 0) return 0;
    return (classes & (C3_FULLWIDTH | C3_IDEOGRAPH)) != 0 ? 2 : 1;
}

bool isAlphanumeric(char32_t character)
{
    return (typeOf(CT_CTYPE1, character) & (C1_ALPHA | C1_DIGIT)) != 0;
}

}  // namespace console
