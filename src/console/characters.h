// What the line editor needs to know of a character beyond its bytes: the
// columns a terminal gives it and whether it belongs to a word, from the
// system's own tables of Unicode, read through a UTF-8 locale of their own
// (the program's locale is never changed). One implementation per
// platform; the build picks it.
#ifndef ESE1_CONSOLE_CHARACTERS_H
#define ESE1_CONSOLE_CHARACTERS_H

#include <cstddef>

namespace console {

// A character that no terminal can show as it is (a control, a code point
// beyond what the tables know): the line editor shows a replacement for it.
constexpr int unprintable = -1;

// The columns the character takes on a terminal: 0 for a combining mark, 1,
// 2 for a wide character (CJK, most emoji), or unprintable.
int columnsOf(char32_t character);

// Whether the character is a letter or a digit of any script.
bool isAlphanumeric(char32_t character);

}  // namespace console

#endif
