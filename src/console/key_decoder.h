// Turns the bytes of standard input into keys, one key per key press, and
// tells a line read where its line ends.
//
// A pure state machine: it sees bytes, the end of input and the expiry of
// the escape timeout as explicit events, and does no input of its own, so it
// can be tested and fuzzed without a terminal. Every rule about which bytes
// make a key or end a line lives here, together with key_bytes.h (the rule
// for a byte that is a key by itself, which the Windows console's key read
// follows too) and keys.h (the key codes).
//
// The keys it knows; each key of more than one byte produces no character,
// but a character beyond ASCII and the keys with a name below:
//   CR, LF          Enter; an LF right after a CR is dropped (CRLF is one Enter)
//   ESC [ p.. f     CSI: parameter and intermediate bytes 0x20-0x3F, then a
//                   final byte 0x40-0x7E (a mode query's reply, as
//                   ESC [ ? 2004 ; 2 $ y, holds the intermediate byte "$")
//   ESC [ d.. $     rxvt's shifted keys: digits alone, then "$" (Shift+Insert
//                   is ESC [ 2 $), as its Ctrl keys end with "^" and "@"
//   ESC [ [ c       the Linux console's F1 to F5: one byte 0x20-0x7E
//   ESC O p.. c     SS3: digits and ";" (old xterm's modifiers), then one
//                   byte 0x20-0x7E
//   ESC [ M b x y   from a keyboard: a mouse click, three bytes of any value;
//                   from a pipe or a file ESC [ M is a key by itself
//   ESC ESC [ .., ESC ESC O ..
//                   from a keyboard: one key, a CSI or SS3 key with Alt as
//                   rxvt sends it (Alt+Up is ESC ESC [ A); from a pipe or a
//                   file, Escape and then that key
//   ESC P, ESC ], ESC _, ESC ^, ESC X, then text
//                   a control string (DCS, OSC, APC, PM, SOS: a terminal's
//                   reply to a query), ended by BEL, by ST (ESC \) or by ST
//                   in UTF-8 (C2 9C), or by a raw ST (0x9C) when it began
//                   with a raw C1 byte; CAN or SUB cancels it and is part of
//                   it. A CR or an LF (an Enter) and an ESC followed by
//                   anything but "\" end it and start the next key; from a
//                   pipe or a file, so does a byte beyond maxStringBytes
//                   bytes of text, while from a keyboard its text has no
//                   bound. Nothing in it is a key, and nothing of it is kept.
//   ESC then other  Escape, and the other byte starts the next key (so
//                   ESC ESC then anything else is Escape twice)
//   0x9B, 0x8F, 0x90, 0x9D, 0x9F, 0x9E, 0x98
//                   the C1 controls CSI, SS3, DCS, OSC, APC, PM and SOS as
//                   one byte each (a terminal's 8-bit controls): each begins
//                   what ESC [, ESC O, ESC P, ESC ], ESC _, ESC ^ and ESC X
//                   begin
//   C2 9B, C2 8F and the like
//                   the same C1 controls encoded in UTF-8, likewise; C2 and
//                   any other byte 0x80-0xBF is a character, one key
//   UTF-8 lead byte one key with its continuation bytes, keyBeyondAscii;
//                   cut short, a key of the bytes it has, likewise
//   any other byte  the key keyOfByte gives it (key_bytes.h): DEL is Backspace,
//                   a byte beyond ASCII keyBeyondAscii
// A sequence cut by a byte it cannot hold is one key, and that byte starts
// the next.
//
// The keys with a name (keys.h), and the modifiers they come with: any other
// sequence is keyNoCharacter.
//   ESC [ A B C D     Up, Down, Right, Left; ESC [ H and ESC [ F Home, End;
//                     with ESC [ 1 ; m before the letter, modifiers m
//   ESC O A B C D H F the same keys (xterm's application mode, PuTTY's
//                     Ctrl with the arrows); ESC O m A, old xterm's
//                     modifiers m, and ESC O 1 ; m A
//   ESC [ n ~         n = 1 Home, 2 Insert, 3 Delete, 4 End, 5 Page Up,
//                     6 Page Down, 7 Home, 8 End (the Linux console's,
//                     PuTTY's and rxvt's); ESC [ n ; m ~ with modifiers m
//   ESC [ n $ ^ @     rxvt's: the same keys with Shift, Ctrl, and both
//   ESC [ P, ESC [ 4 h
//                     st's Delete and Insert (its End is ESC [ 4 ~); its
//                     Shift+Delete ESC [ 2 K, Shift+Home ESC [ 2 J,
//                     Shift+End ESC [ K, Ctrl+End ESC [ J and Ctrl+Insert
//                     ESC [ L: those sequences alone, with no parameter
//                     but the one shown
//   ESC [ a b c d     rxvt's Shift with Up, Down, Right, Left; ESC O a b c d
//                     its Ctrl with them
//   ESC ESC [ .., ESC ESC O ..
//                     rxvt's Alt with any of them
// m is 1 plus 1 for Shift, 2 for Alt (or 8, Meta), 4 for Ctrl.
// Where a line is read (altCharacters), ESC and a printable character at
// once are Alt with the character, keyAlt plus it.
//
// From a keyboard a key ends when its bytes stop: when the next byte of an
// unfinished key has not come within the escape timeout, the key is
// complete (Escape for a lone ESC) and the byte that comes later starts a
// new key. A control string's introducer alone waits so too (Alt+] then a
// letter typed later is two keys), but once a byte of its text has come
// (a C2 that may begin ST counts), no pause ends it, at its ESC or its C2
// either: a long reply comes in many reads, and its tail must not be keys.
// Only a byte ends it then: its terminator, CAN or SUB, a line end (a
// person's Enter), or the byte after an ESC in it, however late that comes:
// "\" makes ST, any other byte ends the string before the ESC, which then
// begins the next key with that byte. Bytes from a pipe or a file mean the
// same whatever their timing: a key waits for its next byte, or for the end
// of input; a control string waits for its terminator, for a line end or
// for its bound, so that the lines after a string cut short are lines and
// keys again. The end of input completes an unfinished key as the timeout
// does, a control string whatever it holds.
//
// In a line:
//   LF              the line end; with a CR just before it, CRLF is the line end
//   CR              kept in the text, unless CRs end lines (a terminal's Enter)
//   LF after Enter  dropped at the start of a line: the rest of a CRLF whose CR
//                   ended the key or the line before
#ifndef ESE1_CONSOLE_KEY_DECODER_H
#define ESE1_CONSOLE_KEY_DECODER_H

#include "console/key_bytes.h"

namespace console {

// Returned while the bytes seen so far do not make a whole key yet.
constexpr int keyPending = -2;

// How long an unfinished key typed at a keyboard waits for its next byte
// before it is complete: a terminal sends the bytes of one key together.
constexpr int escapeTimeoutMs = 50;

// The most bytes of text a control string from a pipe or a file holds (its
// introducer and its terminator aside): the byte after them starts the next
// key, so that one stray ESC ] in piped input cannot swallow the rest of it.
// From a keyboard a string has no bound: a terminal's reply may be long (a
// clipboard's contents), and a person's Enter ends a stray one.
constexpr int maxStringBytes = 4096;

struct KeyDecoder {
    enum class Stage : unsigned char {
        ground,
        escape,         // ESC
        altEscape,      // ESC ESC
        csiStart,       // ESC [
        csiDigits,      // ESC [ and digits alone: rxvt's "$" ends it
        csi,            // ESC [ and other parameter or intermediate bytes
        linuxFunction,  // ESC [ [
        ss3,            // ESC O, and parameter bytes
        mouse,          // ESC [ M from a keyboard
        utf8,           // a UTF-8 lead byte, and continuation bytes
        c1Lead,         // C2: a C1 control in UTF-8, or a character
        string,         // a control string, and its text
        stringEscape,   // an ESC in a control string: ST when "\" follows
        stringC2,       // a C2 in a control string: ST when 0x9C follows
    };
    // What the last byte consumed was, as far as a CRLF is concerned.
    enum class Cr : unsigned char {
        none,
        // A CR that was an Enter or a line end: an LF now is its rest.
        ended,
        // A CR kept in the text of a line: an LF now ends the line with it.
        inText,
    };
    // The bytes come from a keyboard (a terminal) as they are typed, rather
    // than from a pipe or a file: a pause ends a key, ESC [ M starts a
    // mouse click, ESC ESC a key with Alt, and a CR ends a line.
    bool keyboard = false;
    Stage stage = Stage::ground;
    Cr lastCr = Cr::none;
    // Bytes still to come of a UTF-8 character or of a mouse click; bytes
    // of text a control string from a pipe or a file may still hold.
    int remaining = 0;
    // The control string began with a raw C1 byte, so a raw ST ends it. In
    // a string begun otherwise 0x9C is text: a byte of a UTF-8 character.
    bool rawControls = false;
    // A byte of the control string's text has come: from a keyboard a pause
    // no longer ends it.
    bool stringText = false;
    // A line typed on a terminal is read: ESC and a printable character at
    // once are one key, Alt with the character (keyAlt plus it), rather
    // than Escape and then the character.
    bool altCharacters = false;
    // The CSI or SS3 sequence under way: its first two numbers, how many
    // numbers it has, whether it holds a byte that no key's sequence holds
    // (a private marker, an intermediate byte), and whether an ESC came
    // before it (rxvt's Alt).
    static constexpr int mostParameters = 2;
    int parameters[mostParameters] = {0, 0};
    int parameterCount = 0;
    bool foreign = false;
    bool alt = false;
};

struct Decoded {
    int key;        // a key code, or keyPending
    bool consumed;  // false: the byte starts the next key; feed it again
};

// Feeds one byte of a key read.
Decoded decodeByte(KeyDecoder& decoder, unsigned char byte);

constexpr bool isPrintable(unsigned char byte) { return byte >= bytes::space && byte <= bytes::tilde; }

// The first cases of decodeByte, and by far the most common keys: with no
// key started, a printable character is a key by itself, and so is a CR, an
// Enter. Returns that key, or keyPending for any other byte, which
// decodeByte takes whole. Inline, so that a key read decodes most keys
// without a call.
inline int decodePlainByte(KeyDecoder& decoder, unsigned char byte)
{
    if (decoder.stage != KeyDecoder::Stage::ground) return keyPending;
    if (isPrintable(byte)) {
        decoder.lastCr = KeyDecoder::Cr::none;
        return byte;
    }
    if (byte == '\r') {
        decoder.lastCr = KeyDecoder::Cr::ended;
        return keyEnter;
    }
    return keyPending;
}

// True when no key is started: a key from elsewhere (a terminal's own key
// read) may come next.
bool atRest(const KeyDecoder& decoder);

// A whole key was read by other means than bytes: an LF now is not the end
// of a CRLF.
void keyReadElsewhere(KeyDecoder& decoder);

// A partial key waits for its next byte; from a keyboard it may instead be
// completed by the escape timeout (decodeNoMoreBytes), but for a control
// string whose text has begun; from a pipe or a file never.
bool waitsWithTimeout(const KeyDecoder& decoder);

// The escape timeout expired, or input ended: completes a partial key and
// returns it (Escape for a lone ESC), or keyPending when no key was started.
int decodeNoMoreBytes(KeyDecoder& decoder);

enum class LineByte : unsigned char {
    character,  // part of the line's text
    end,        // the line end, not part of the text
    endOfCrLf,  // the line end, together with the CR kept just before it
    dropped,    // the LF of a CRLF whose CR ended what came before
};

// Feeds one byte of a line read as its bytes come: from a pipe or a file,
// or whole from the Windows console's line mode. From the console
// (keyboard) a CR ends the line and the LF of its CR LF is dropped;
// elsewhere a CR is text unless an LF follows it.
LineByte decodeLineByte(KeyDecoder& decoder, unsigned char byte);

}  // namespace console

#endif
