// The key codes of the console, the same on every platform: the key decoder,
// the Windows console's key read and the console's public header all take
// them from here.
#ifndef ESE1_CONSOLE_KEYS_H
#define ESE1_CONSOLE_KEYS_H

namespace console {

// Key codes returned by a key read. Codes 0 to 127 are the ASCII byte typed,
// with CR and LF mapped to keyEnter and DEL mapped to keyBackspace; no other
// code from 0 to 255 is returned, and none above keyBeyondAscii.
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

// The keys that move and edit in a line, each with its own code, and the
// modifiers a terminal sends with them, added to the code as bits. Only a
// line typed on a terminal tells them apart: a key read gives every one of
// them as keyNoCharacter.
constexpr int keyUp = 0x200;
constexpr int keyDown = 0x201;
constexpr int keyRight = 0x202;
constexpr int keyLeft = 0x203;
constexpr int keyHome = 0x204;
constexpr int keyEnd = 0x205;
constexpr int keyInsert = 0x206;
constexpr int keyDelete = 0x207;
constexpr int keyPageUp = 0x208;
constexpr int keyPageDown = 0x209;
constexpr int keyShift = 0x1000;
constexpr int keyAlt = 0x2000;
constexpr int keyCtrl = 0x4000;
constexpr int keyModifiers = keyShift | keyAlt | keyCtrl;

// A digit key, 0 to 9: the same codes as the digits' bytes.
constexpr bool isDigit(int key) { return key >= '0' && key <= '9'; }

// What a read takes: one key of a choice (the menu, the pause), the keys
// of an integer or of a decimal number, or a line of text. A terminal that
// draws its keyboard on the screen (a phone's, in the page) shows the keys
// that fit.
enum class Reading : unsigned char { choice, integer, decimal, text };

// The key without its modifiers.
constexpr int unmodified(int key) { return key < 0 ? key : key & ~keyModifiers; }

// A key of a line's own: one of the keys above, or Alt with a printable
// character (keyAlt plus the character, as ESC and the character at once
// make it in a line).
constexpr bool isLineKey(int key) { return key > 0 && (key > keyBeyondAscii || (key & keyModifiers) != 0); }

}  // namespace console

#endif
