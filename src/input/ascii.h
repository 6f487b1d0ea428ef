// The letters of names, codes and menu keys. The program keeps the default
// "C" locale, where tolower and isalpha know only the ASCII letters; these
// say so without asking the locale.
#ifndef ESE1_INPUT_ASCII_H
#define ESE1_INPUT_ASCII_H

// The lower-case letter of an ASCII capital; any other character as it is.
constexpr char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

#endif
