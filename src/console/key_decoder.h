// Turns the bytes of standard input into keys, one key per key press, and
// tells a line read where its line ends.
//
// A pure state machine: it sees bytes, the end of input and the expiry of
// the Escape timeout as explicit events, and does no input of its own, so
// it can be tested and fuzzed without a terminal. Every rule about which
// bytes make a key or end a line lives here, together with keys.h (the key
// codes and the rule for a byte that is a key by itself, which the Windows
// console's key read follows too).
//
// The sequences it knows:
//   CR, LF          Enter; an LF right after a CR is dropped (CRLF is one Enter)
//   ESC [ p.. f     one key (CSI: parameter and intermediate bytes 0x20-0x3F,
//                   final byte 0x40-0x7E), produces no character
//   ESC O f         one key (SS3: one byte 0x20-0x7E), produces no character
//   ESC then other  Escape, and the other byte starts the next key
//   ESC then quiet  Escape, once the timeout expires or input ends
//   UTF-8 lead byte one key with its continuation bytes, no character
//   any other byte  the key keyOfByte gives it (keys.h): DEL is Backspace
//
// In a line:
//   LF              the line end; with a CR just before it, CRLF is the line end
//   CR              kept in the text, unless CRs end lines (a terminal's Enter)
//   LF after Enter  dropped at the start of a line: the rest of a CRLF whose CR
//                   ended the key or the line before
#ifndef ESE1_CONSOLE_KEY_DECODER_H
#define ESE1_CONSOLE_KEY_DECODER_H

#include "console/keys.h"

namespace console {

// Returned while the bytes seen so far do not make a whole key yet.
constexpr int keyPending = -2;

// How long a lone ESC typed at a terminal waits for the rest of a sequence
// before it counts as the Escape key. Other input never times out.
constexpr int escapeTimeoutMs = 50;

struct KeyDecoder {
    enum class Stage : unsigned char { ground, escape, csi, ss3, utf8 };
    // What the last byte consumed was, as far as a CRLF is concerned.
    enum class Cr : unsigned char {
        none,
        // A CR that was an Enter or a line end: an LF now is its rest.
        ended,
        // A CR kept in the text of a line: an LF now ends the line with it.
        inText,
    };
    Stage stage = Stage::ground;
    Cr lastCr = Cr::none;
    int utf8Remaining = 0;
};

inline bool isPrintable(unsigned char byte) { return byte >= bytes::space && byte <= bytes::tilde; }

struct Decoded {
    int key;        // a key code, or keyPending
    bool consumed;  // false: the byte starts the next key; feed it again
};

// Feeds one byte of a key read.
Decoded decodeByte(KeyDecoder& decoder, unsigned char byte);

// The key of a byte that, read with no key started, is a whole key by
// itself: a printable ASCII character, the key being the byte. keyPending
// for any other byte, which goes to decodeByte. The fast path of a key
// read, kept here with the other rules.
inline int decodeWholeKey(KeyDecoder& decoder, unsigned char byte)
{
    if (decoder.stage != KeyDecoder::Stage::ground || !isPrintable(byte)) return keyPending;
    // It ends any CRLF, as decodeByte would.
    decoder.lastCr = KeyDecoder::Cr::none;
    return byte;
}

// True when no key is started: a key from elsewhere (a terminal's own key
// read) may come next.
bool atRest(const KeyDecoder& decoder);

// A whole key was read by other means than bytes: an LF now is not the end
// of a CRLF.
void keyReadElsewhere(KeyDecoder& decoder);

// A partial key waits for its next byte; only a lone ESC may instead be
// completed by a timeout, where the input is a person at a keyboard.
bool waitsWithTimeout(const KeyDecoder& decoder);

// The timeout expired, or input ended: completes a partial key and returns
// it (Escape for a lone ESC), or keyPending when no key was started.
int decodeNoMoreBytes(KeyDecoder& decoder);

enum class LineByte : unsigned char {
    character,  // part of the line's text
    end,        // the line end, not part of the text
    endOfCrLf,  // the line end, together with the CR kept just before it
    dropped,    // the LF of a CRLF whose CR ended what came before
};

// Feeds one byte of a line read. crEndsLine: a CR is a line end, as the
// Enter key of a terminal that does not turn it into an LF.
LineByte decodeLineByte(KeyDecoder& decoder, unsigned char byte, bool crEndsLine);

}  // namespace console

#endif
