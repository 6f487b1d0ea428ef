// Turns the bytes of standard input into keys, one key per key press.
//
// A pure state machine: it sees bytes, the end of input and the expiry of
// the Escape timeout as explicit events, and does no input of its own, so
// it can be tested and fuzzed without a terminal.
//
// The sequences it knows:
//   CR, LF          Enter; an LF right after a CR is dropped (CRLF is one Enter)
//   DEL (127)       Backspace
//   ESC [ p.. f     one key (CSI: parameter and intermediate bytes 0x20-0x3F,
//                   final byte 0x40-0x7E), produces no character
//   ESC O f         one key (SS3: one byte 0x20-0x7E), produces no character
//   ESC then other  Escape, and the other byte starts the next key
//   ESC then quiet  Escape, once the timeout expires or input ends
//   UTF-8 lead byte one key with its continuation bytes, no character
#ifndef ESE1_CONSOLE_KEY_DECODER_H
#define ESE1_CONSOLE_KEY_DECODER_H

namespace console {

// Returned while the bytes seen so far do not make a whole key yet.
constexpr int keyPending = -2;

// How long a lone ESC waits for the rest of a sequence before it counts
// as the Escape key.
constexpr int escapeTimeoutMs = 50;

struct KeyDecoder {
    enum class Stage : unsigned char { ground, escape, csi, ss3, utf8 };
    Stage stage = Stage::ground;
    int utf8Remaining = 0;
    // The last byte consumed was a CR: an LF now is the rest of its line end.
    bool afterCr = false;
};

struct Decoded {
    int key;        // a key code, or keyPending
    bool consumed;  // false: the byte starts the next key; feed it again
};

// Feeds one byte.
Decoded decodeByte(KeyDecoder& decoder, unsigned char byte);

// Only a lone ESC waits with a timeout; every other partial key waits for
// its next byte.
bool waitsWithTimeout(const KeyDecoder& decoder);

// The timeout expired, or input ended: completes a partial key and returns
// it (Escape for a lone ESC), or keyPending when no key was started.
int decodeNoMoreBytes(KeyDecoder& decoder);

}  // namespace console

#endif
