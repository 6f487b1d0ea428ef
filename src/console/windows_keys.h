// The keys of a Windows console's key read (_getch), apart from the system:
// which codes make one key press, and the key they are. The Windows platform
// gives it the system's key read; the tests, on every platform, codes of
// their own.
#ifndef ESE1_CONSOLE_WINDOWS_KEYS_H
#define ESE1_CONSOLE_WINDOWS_KEYS_H

#include "console/key_bytes.h"

namespace console {

// _getch announces a key with no character (an arrow, a function key) with
// one of these, then gives its scan code as a second code.
constexpr int extendedKeyPrefix = 0x00;
constexpr int extendedKeyPrefixE0 = 0xE0;

// Reads the codes of one key press and returns its key code: readCode()
// gives the next code (a negative one once input has ended), codeWaiting()
// tells whether a code is waiting already. A single code is a key by the
// rule of keyOfByte, as a byte of a terminal's.
template <typename ReadCode, typename CodeWaiting>
int readWindowsKey(ReadCode readCode, CodeWaiting codeWaiting)
{
    const int code = readCode();
    if (code < 0) return keyEndOfInput;
    if (code == extendedKeyPrefix) {
        readCode();
        return keyNoCharacter;
    }
    if (code == extendedKeyPrefixE0) {
        // 0xE0 is also a character in some code pages; only a key with no
        // character has its second code waiting already.
        if (codeWaiting()) {
            readCode();
            return keyNoCharacter;
        }
        return keyBeyondAscii;
    }
    return keyOfByte(static_cast<unsigned char>(code));
}

}  // namespace console

#endif
