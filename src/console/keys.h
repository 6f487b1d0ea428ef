// The key codes of the console, the same on every platform: the key decoder,
// the Windows console's key read and the console's public header all take
// them from here.
#ifndef ESE1_CONSOLE_KEYS_H
#define ESE1_CONSOLE_KEYS_H

namespace console {

// Key codes returned by a key read. Codes 0 to 127 are the ASCII byte typed,
// with CR and LF mapped to keyEnter and DEL mapped to keyBackspace; no other
// code from 0 to 255 is returned.
constexpr int keyBackspace = 8;
constexpr int keyEnter = 13;
constexpr int keyEscape = 27;
// A key that produces no character: an arrow, a function key, a mouse
// click, a terminal's reply to a query. No entry routine admits it.
constexpr int keyNoCharacter = 256;
// A character beyond ASCII: a UTF-8 character, a byte beyond ASCII that
// begins no key of more bytes, a character of a Windows console's code
// page beyond ASCII. No entry routine admits it either, but a line typed
// on a terminal keeps its bytes, so that the line is refused.
constexpr int keyBeyondAscii = 257;
// Standard input has ended (or the terminal went away).
constexpr int keyEndOfInput = -1;

}  // namespace console

#endif
