#include "console/key_decoder.h"

#include "console/keys.h"

namespace console {

namespace {

// A CSI sequence: parameter and intermediate bytes, then one final byte.
constexpr unsigned char csiContinuationLast = 0x3F;
constexpr unsigned char csiFinalFirst = 0x40;

bool isCsiContinuation(unsigned char byte) { return byte >= bytes::space && byte <= csiContinuationLast; }
bool isCsiFinal(unsigned char byte) { return byte >= csiFinalFirst && byte <= bytes::tilde; }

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

Decoded finish(KeyDecoder& decoder, int key, bool consumed)
{
    decoder.stage = KeyDecoder::Stage::ground;
    return {key, consumed};
}

Decoded decodeGround(KeyDecoder& decoder, unsigned char byte)
{
    const bool afterEnter = decoder.lastCr == KeyDecoder::Cr::ended;
    decoder.lastCr = byte == '\r' ? KeyDecoder::Cr::ended : KeyDecoder::Cr::none;
    if (byte == '\n' && afterEnter) return {keyPending, true};
    if (byte == bytes::escape) {
        decoder.stage = KeyDecoder::Stage::escape;
        return {keyPending, true};
    }
    if (const int continuations = utf8Continuations(byte); continuations > 0) {
        decoder.utf8Remaining = continuations;
        decoder.stage = KeyDecoder::Stage::utf8;
        return {keyPending, true};
    }
    return {keyOfByte(byte), true};
}

}  // namespace

Decoded decodeByte(KeyDecoder& decoder, unsigned char byte)
{
    switch (decoder.stage) {
        case KeyDecoder::Stage::ground:
            return decodeGround(decoder, byte);
        case KeyDecoder::Stage::escape:
            if (byte == '[') {
                decoder.stage = KeyDecoder::Stage::csi;
                return {keyPending, true};
            }
            if (byte == 'O') {
                decoder.stage = KeyDecoder::Stage::ss3;
                return {keyPending, true};
            }
            return finish(decoder, keyEscape, false);
        case KeyDecoder::Stage::csi:
            if (isCsiContinuation(byte)) return {keyPending, true};
            return finish(decoder, keyNoCharacter, isCsiFinal(byte));
        case KeyDecoder::Stage::ss3:
            return finish(decoder, keyNoCharacter, isPrintable(byte));
        case KeyDecoder::Stage::utf8:
            if (!utf8Continuation.holds(byte)) return finish(decoder, keyNoCharacter, false);
            if (--decoder.utf8Remaining > 0) return {keyPending, true};
            return finish(decoder, keyNoCharacter, true);
    }
    return finish(decoder, keyNoCharacter, true);
}

bool atRest(const KeyDecoder& decoder) { return decoder.stage == KeyDecoder::Stage::ground; }

void keyReadElsewhere(KeyDecoder& decoder) { decoder.lastCr = KeyDecoder::Cr::none; }

bool waitsWithTimeout(const KeyDecoder& decoder) { return decoder.stage == KeyDecoder::Stage::escape; }

int decodeNoMoreBytes(KeyDecoder& decoder)
{
    switch (decoder.stage) {
        case KeyDecoder::Stage::ground:
            return keyPending;
        case KeyDecoder::Stage::escape:
            return finish(decoder, keyEscape, true).key;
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
