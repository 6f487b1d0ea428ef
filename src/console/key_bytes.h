// The bytes the console's rules are made of, and the rule for a byte that is
// a key by itself: the key decoder, the line editor and the Windows
// console's key read take them from here. The layers above see only the key
// codes (keys.h).
#ifndef ESE1_CONSOLE_KEY_BYTES_H
#define ESE1_CONSOLE_KEY_BYTES_H

#include "console/keys.h"

namespace console {

// The bytes whose values the rules are made of.
namespace bytes {
constexpr unsigned char escape = 0x1B;
constexpr unsigned char space = 0x20;  // the first printable character
constexpr unsigned char tilde = 0x7E;  // the last printable character
constexpr unsigned char del = 0x7F;
constexpr unsigned char asciiEnd = 0x80;  // the first byte beyond ASCII
}  // namespace bytes

// The key of a byte that is a whole key by itself: CR and LF are Enter, DEL
// is Backspace, a byte from 0x80 is a character beyond ASCII, and any other
// byte is its own code.
constexpr int keyOfByte(unsigned char byte)
{
    if (byte == '\r' || byte == '\n') return keyEnter;
    if (byte == bytes::del) return keyBackspace;
    if (byte >= bytes::asciiEnd) return keyBeyondAscii;
    return byte;
}

}  // namespace console

#endif
