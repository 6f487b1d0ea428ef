#include "console/key_decoder.h"

#include "console/keys.h"

namespace console {

namespace {

// A CSI sequence: parameter and intermediate bytes, then one final byte.
// "$" is an intermediate byte in the standard, but no key sends it as one,
// while rxvt ends its shifted keys with it.
constexpr unsigned char csiContinuationLast = 0x3F;
constexpr unsigned char csiFinalFirst = 0x40;
constexpr unsigned char rxvtShiftFinal = '$';

bool isCsiFinal(unsigned char byte)
{
    return (byte >= csiFinalFirst && byte <= bytes::tilde) || byte == rxvtShiftFinal;
}
bool isCsiContinuation(unsigned char byte)
{
    return byte >= bytes::space && byte <= csiContinuationLast && !isCsiFinal(byte);
}
// The parameters of an SS3 sequence: old xterm's modifiers, as ESC O 5 D or
// ESC O 1 ; 5 P.
bool isSs3Parameter(unsigned char byte) { return (byte >= '0' && byte <= '9') || byte == ';'; }

// The first byte of ESC [ that opens the Linux console's F1 to F5, and the
// one that, from a keyboard, opens a mouse click and its three bytes.
constexpr unsigned char linuxFunctionOpener = '[';
constexpr unsigned char mouseOpener = 'M';
constexpr int mouseBytes = 3;

// UTF-8: the ranges of the lead bytes of two, three and four bytes, and of
// the continuation bytes.
struct ByteRange {
    unsigned char first;
    unsigned char last;
    [[nodiscard]] bool holds(unsigned char byte) const { return byte >= first && byte <= last; }
};
constexpr ByteRange utf8Continuation = {0x80, 0xBF};
constexpr ByteRange utf8Leads[] = {{0xC2, 0xDF}, {0xE0, 0xEF}, {0xF0, 0xF4}};

// Continuation bytes a UTF-8 lead byte announces; 0 for a byte that cannot
// start a multi-byte character.
int utf8Continuations(unsigned char byte)
{
    int continuations = 1;
    for (const ByteRange& leads : utf8Leads) {
        if (leads.holds(byte)) return continuations;
        ++continuations;
    }
    return 0;
}

Decoded pending(KeyDecoder& decoder, KeyDecoder::Stage stage)
{
    decoder.stage = stage;
    return {keyPending, true};
}

Decoded finish(KeyDecoder& decoder, int key, bool consumed)
{
    decoder.stage = KeyDecoder::Stage::ground;
    return {key, consumed};
}

Decoded decodeGround(KeyDecoder& decoder, unsigned char byte)
{
    if (const int key = decodeWholeKey(decoder, byte); key != keyPending) return {key, true};
    // The LF of a CRLF, or a byte that may start a longer key.
    const bool afterEnter = decoder.lastCr == KeyDecoder::Cr::ended;
    decoder.lastCr = KeyDecoder::Cr::none;
    if (byte == '\n' && afterEnter) return {keyPending, true};
    if (byte == bytes::escape) return pending(decoder, KeyDecoder::Stage::escape);
    if (const int continuations = utf8Continuations(byte); continuations > 0) {
        decoder.remaining = continuations;
        return pending(decoder, KeyDecoder::Stage::utf8);
    }
    return {keyOfByte(byte), true};
}

Decoded decodeEscape(KeyDecoder& decoder, unsigned char byte)
{
    if (byte == '[') return pending(decoder, KeyDecoder::Stage::csiStart);
    if (byte == 'O') return pending(decoder, KeyDecoder::Stage::ss3);
    if (byte == bytes::escape && decoder.keyboard) return pending(decoder, KeyDecoder::Stage::altEscape);
    return finish(decoder, keyEscape, false);
}

// ESC ESC, then a byte that starts no key with Alt: the first ESC was
// Escape, and the second one waits for what follows it, as any ESC does.
Decoded secondEscape(KeyDecoder& decoder)
{
    decoder.stage = KeyDecoder::Stage::escape;
    return {keyEscape, false};
}

Decoded decodeCsi(KeyDecoder& decoder, unsigned char byte)
{
    if (decoder.stage == KeyDecoder::Stage::csiStart) {
        if (byte == linuxFunctionOpener) return pending(decoder, KeyDecoder::Stage::linuxFunction);
        if (byte == mouseOpener && decoder.keyboard) {
            decoder.remaining = mouseBytes;
            return pending(decoder, KeyDecoder::Stage::mouse);
        }
    }
    if (isCsiContinuation(byte)) return pending(decoder, KeyDecoder::Stage::csi);
    return finish(decoder, keyNoCharacter, isCsiFinal(byte));
}

// The bytes of a UTF-8 character or of a mouse click that are still to come.
Decoded decodeRemaining(KeyDecoder& decoder, unsigned char byte)
{
    if (decoder.stage == KeyDecoder::Stage::utf8 && !utf8Continuation.holds(byte)) {
        return finish(decoder, keyNoCharacter, false);
    }
    if (--decoder.remaining > 0) return {keyPending, true};
    return finish(decoder, keyNoCharacter, true);
}

}  // namespace

Decoded decodeByte(KeyDecoder& decoder, unsigned char byte)
{
    switch (decoder.stage) {
        case KeyDecoder::Stage::ground:
            return decodeGround(decoder, byte);
        case KeyDecoder::Stage::escape:
            return decodeEscape(decoder, byte);
        case KeyDecoder::Stage::altEscape:
            if (byte == '[' || byte == 'O') return decodeEscape(decoder, byte);
            return secondEscape(decoder);
        case KeyDecoder::Stage::csiStart:
        case KeyDecoder::Stage::csi:
            return decodeCsi(decoder, byte);
        case KeyDecoder::Stage::ss3:
            if (isSs3Parameter(byte)) return {keyPending, true};
            return finish(decoder, keyNoCharacter, isPrintable(byte));
        case KeyDecoder::Stage::linuxFunction:
            return finish(decoder, keyNoCharacter, isPrintable(byte));
        case KeyDecoder::Stage::mouse:
        case KeyDecoder::Stage::utf8:
            return decodeRemaining(decoder, byte);
    }
    return finish(decoder, keyNoCharacter, true);
}

bool atRest(const KeyDecoder& decoder) { return decoder.stage == KeyDecoder::Stage::ground; }

void keyReadElsewhere(KeyDecoder& decoder) { decoder.lastCr = KeyDecoder::Cr::none; }

bool waitsWithTimeout(const KeyDecoder& decoder) { return decoder.keyboard && !atRest(decoder); }

int decodeNoMoreBytes(KeyDecoder& decoder)
{
    switch (decoder.stage) {
        case KeyDecoder::Stage::ground:
            return keyPending;
        case KeyDecoder::Stage::escape:
            return finish(decoder, keyEscape, true).key;
        case KeyDecoder::Stage::altEscape:
            return secondEscape(decoder).key;
        default:
            return finish(decoder, keyNoCharacter, true).key;
    }
}

LineByte decodeLineByte(KeyDecoder& decoder, unsigned char byte, bool crEndsLine)
{
    const KeyDecoder::Cr lastCr = decoder.lastCr;
    decoder.lastCr = KeyDecoder::Cr::none;
    if (byte == '\n') {
        if (lastCr == KeyDecoder::Cr::ended) return LineByte::dropped;
        return lastCr == KeyDecoder::Cr::inText ? LineByte::endOfCrLf : LineByte::end;
    }
    if (byte == '\r') {
        decoder.lastCr = crEndsLine ? KeyDecoder::Cr::ended : KeyDecoder::Cr::inText;
        return crEndsLine ? LineByte::end : LineByte::character;
    }
    return LineByte::character;
}

}  // namespace console
