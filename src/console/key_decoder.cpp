#include "console/key_decoder.h"

#include "console/key_bytes.h"

namespace console {

namespace {

// A CSI sequence: parameter and intermediate bytes, then one final byte.
// rxvt ends its shifted keys with "$" after digits alone (Shift+Insert is
// ESC [ 2 $), so there "$" is the final byte; anywhere else it is the
// intermediate byte the standard makes it, as in the reply to a mode query,
// ESC [ ? 2004 ; 2 $ y.
constexpr unsigned char csiContinuationLast = 0x3F;
constexpr unsigned char csiFinalFirst = 0x40;
constexpr unsigned char rxvtShiftFinal = '$';

bool isCsiFinal(unsigned char byte) { return byte >= csiFinalFirst && byte <= bytes::tilde; }
bool isCsiContinuation(unsigned char byte) { return byte >= bytes::space && byte <= csiContinuationLast; }
// The parameters of an SS3 sequence: old xterm's modifiers, as ESC O 5 D or
// ESC O 1 ; 5 P.
bool isSs3Parameter(unsigned char byte) { return isDigit(byte) || byte == ';'; }

// The first byte of ESC [ that opens the Linux console's F1 to F5, and the
// one that, from a keyboard, opens a mouse click and its three bytes.
constexpr unsigned char linuxFunctionOpener = '[';
constexpr unsigned char mouseOpener = 'M';
constexpr int mouseBytes = 3;

struct ByteRange {
    unsigned char first;
    unsigned char last;
    [[nodiscard]] bool holds(unsigned char byte) const { return byte >= first && byte <= last; }
};

// The C1 controls that begin a key of more bytes. Each has three forms: ESC
// and a byte 0x40-0x5F (the control less 0x40), the control as one raw
// byte, and the control in UTF-8, C2 and that byte.
namespace c1 {
constexpr ByteRange escaped = {0x40, 0x5F};
constexpr unsigned char fromEscaped = 0x40;
constexpr unsigned char utf8Lead = 0xC2;
constexpr unsigned char ss3 = 0x8F;
constexpr unsigned char dcs = 0x90;
constexpr unsigned char sos = 0x98;
constexpr unsigned char csi = 0x9B;
constexpr unsigned char st = 0x9C;
constexpr unsigned char osc = 0x9D;
constexpr unsigned char pm = 0x9E;
constexpr unsigned char apc = 0x9F;
}  // namespace c1

// The bytes that end a control string: BEL, the final byte of ESC \ (ST),
// and CAN and SUB, which cancel it.
constexpr unsigned char bell = 0x07;
constexpr unsigned char stFinal = '\\';
constexpr unsigned char cancel = 0x18;
constexpr unsigned char substitute = 0x1A;

// UTF-8: the ranges of the lead bytes of two, three and four bytes, and of
// the continuation bytes.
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

// The stage that the C1 control begins, or ground when it begins no key of
// more bytes.
KeyDecoder::Stage stageOfC1(unsigned char control)
{
    switch (control) {
        case c1::csi:
            return KeyDecoder::Stage::csiStart;
        case c1::ss3:
            return KeyDecoder::Stage::ss3;
        case c1::dcs:
        case c1::osc:
        case c1::apc:
        case c1::pm:
        case c1::sos:
            return KeyDecoder::Stage::string;
        default:
            return KeyDecoder::Stage::ground;
    }
}

// Begins the key that the C1 control begins, if it begins one. raw: the
// control came as one byte.
bool beginC1(KeyDecoder& decoder, unsigned char control, bool raw)
{
    const KeyDecoder::Stage stage = stageOfC1(control);
    if (stage == KeyDecoder::Stage::ground) return false;
    // rxvt's Alt: ESC ESC [ and ESC ESC O, the second ESC already read.
    decoder.alt = decoder.stage == KeyDecoder::Stage::altEscape;
    decoder.stage = stage;
    decoder.parameters[0] = decoder.parameters[1] = 0;
    decoder.parameterCount = 0;
    decoder.foreign = false;
    if (stage == KeyDecoder::Stage::string) {
        decoder.remaining = maxStringBytes;
        decoder.rawControls = raw;
        decoder.stringText = false;
    }
    return true;
}

Decoded decodeGround(KeyDecoder& decoder, unsigned char byte)
{
    const bool afterEnter = decoder.lastCr == KeyDecoder::Cr::ended;
    decoder.lastCr = KeyDecoder::Cr::none;
    // A CR is an Enter, and an LF right after it is its rest.
    if (byte == '\r') decoder.lastCr = KeyDecoder::Cr::ended;
    if (byte == '\n' && afterEnter) return {keyPending, true};
    if (byte == bytes::escape) return pending(decoder, KeyDecoder::Stage::escape);
    if (beginC1(decoder, byte, true)) return {keyPending, true};
    if (byte == c1::utf8Lead) return pending(decoder, KeyDecoder::Stage::c1Lead);
    if (const int continuations = utf8Continuations(byte); continuations > 0) {
        decoder.remaining = continuations;
        return pending(decoder, KeyDecoder::Stage::utf8);
    }
    return {keyOfByte(byte), true};
}

Decoded decodeEscape(KeyDecoder& decoder, unsigned char byte)
{
    if (c1::escaped.holds(byte) &&
        beginC1(decoder, static_cast<unsigned char>(byte + c1::fromEscaped), false)) {
        return {keyPending, true};
    }
    if (byte == bytes::escape && decoder.keyboard) return pending(decoder, KeyDecoder::Stage::altEscape);
    if (decoder.altCharacters && decoder.keyboard && isPrintable(byte))
        return finish(decoder, keyAlt + byte, true);
    return finish(decoder, keyEscape, false);
}

// The number of a parameter byte's sequence, as far as it goes; a number
// too large for any key is left at that.
constexpr int mostParameterValue = 9999;

// A digit or a ";" of a CSI or SS3 sequence.
void addParameterByte(KeyDecoder& decoder, unsigned char byte)
{
    if (byte == ';') {
        ++decoder.parameterCount;
        if (decoder.parameterCount >= KeyDecoder::mostParameters) decoder.foreign = true;
        return;
    }
    if (decoder.parameterCount >= KeyDecoder::mostParameters) return;
    constexpr int decimal = 10;
    int& number = decoder.parameters[decoder.parameterCount];
    if (number <= mostParameterValue) number = number * decimal + (byte - '0');
}

// The modifiers of m, as xterm numbers them: 1 plus 1 for Shift, 2 for Alt,
// 4 for Ctrl, 8 for Meta (which is Alt here).
int modifiersOf(int m)
{
    constexpr int shift = 1;
    constexpr int alt = 2;
    constexpr int ctrl = 4;
    constexpr int meta = 8;
    if (m < 2) return 0;
    const int bits = m - 1;
    return ((bits & shift) != 0 ? keyShift : 0) | ((bits & (alt | meta)) != 0 ? keyAlt : 0) |
           ((bits & ctrl) != 0 ? keyCtrl : 0);
}

// The key of a final letter: A B C D H F.
int keyOfLetter(unsigned char final)
{
    switch (final) {
        case 'A':
            return keyUp;
        case 'B':
            return keyDown;
        case 'C':
            return keyRight;
        case 'D':
            return keyLeft;
        case 'H':
            return keyHome;
        case 'F':
            return keyEnd;
        default:
            return keyNoCharacter;
    }
}

// The key of the number n of ESC [ n ~.
int keyOfNumber(int number)
{
    constexpr int keys[] = {keyHome, keyInsert, keyDelete, keyEnd, keyPageUp, keyPageDown, keyHome, keyEnd};
    constexpr int count = sizeof keys / sizeof keys[0];
    return number >= 1 && number <= count ? keys[number - 1] : keyNoCharacter;
}

// rxvt's a b c d: Up, Down, Right, Left with a modifier.
int keyOfRxvtLetter(unsigned char final)
{
    return final >= 'a' && final <= 'd' ? keyOfLetter(static_cast<unsigned char>(final - 'a' + 'A'))
                                        : keyNoCharacter;
}

// A key with its modifiers, and with Alt where an ESC came before its
// sequence; keyNoCharacter stays that.
Decoded named(KeyDecoder& decoder, int key, int modifiers)
{
    if (key == keyNoCharacter) return finish(decoder, keyNoCharacter, true);
    return finish(decoder, key | modifiers | (decoder.alt ? keyAlt : 0), true);
}

// rxvt's modifiers of the final bytes that end its keys with them: "$"
// Shift, "^" Ctrl, "@" both; 0 for any other byte.
int rxvtModifiersOf(unsigned char final)
{
    switch (final) {
        case rxvtShiftFinal:
            return keyShift;
        case '^':
            return keyCtrl;
        case '@':
            return keyShift | keyCtrl;
        default:
            return 0;
    }
}

// st's editing keys, with its keypad in normal mode: each is the sequence
// of what the key does on a screen, and that sequence alone is the key.
// ESC [ M, its Ctrl+Delete, is left out: from a keyboard it begins a mouse
// click.
struct StKey {
    int count;  // the numbers before the final byte, 0 or 1
    int first;  // that number
    unsigned char final;
    int key;  // with its modifiers
};
constexpr StKey stKeys[] = {
    {0, 0, 'P', keyDelete},             // delete a character
    {1, 4, 'h', keyInsert},             // set insert mode
    {1, 2, 'K', keyShift | keyDelete},  // erase the line
    {1, 2, 'J', keyShift | keyHome},    // erase the screen
    {0, 0, 'K', keyShift | keyEnd},     // erase to the line's end
    {0, 0, 'J', keyCtrl | keyEnd},      // erase to the screen's end
    {0, 0, 'L', keyCtrl | keyInsert},   // insert a line
};

// The st key of a sequence, keyNoCharacter for any other sequence.
int keyOfStSequence(int count, int first, unsigned char final)
{
    for (const StKey& st : stKeys) {
        if (st.count == count && st.final == final && (count == 0 || st.first == first)) return st.key;
    }
    return keyNoCharacter;
}

// The final byte of a CSI sequence: the key the sequence is, if it is one.
Decoded finishCsi(KeyDecoder& decoder, unsigned char final)
{
    const int first = decoder.parameters[0];
    const int count = decoder.parameterCount + (decoder.stage == KeyDecoder::Stage::csiStart ? 0 : 1);
    const int modifiers = count == 2 ? modifiersOf(decoder.parameters[1]) : 0;
    if (decoder.foreign) return finish(decoder, keyNoCharacter, true);
    if (const int st = keyOfStSequence(count, first, final); st != keyNoCharacter)
        return named(decoder, st, 0);
    // ESC [ n ~, ESC [ n ; m ~, and rxvt's ESC [ n $.
    const int number = count >= 1 ? keyOfNumber(first) : keyNoCharacter;
    if (final == '~') return named(decoder, number, modifiers);
    if (count <= 1 && rxvtModifiersOf(final) != 0) return named(decoder, number, rxvtModifiersOf(final));
    if (count == 0 && keyOfRxvtLetter(final) != keyNoCharacter) {
        return named(decoder, keyOfRxvtLetter(final), keyShift);
    }
    // ESC [ A, and ESC [ 1 ; m A with modifiers.
    const bool letterKey = count == 0 || (first <= 1 && count <= 2);
    return named(decoder, letterKey ? keyOfLetter(final) : keyNoCharacter, modifiers);
}

// The final byte of an SS3 sequence.
Decoded finishSs3(KeyDecoder& decoder, unsigned char final)
{
    const int count =
        decoder.parameterCount + (decoder.parameters[0] > 0 || decoder.parameterCount > 0 ? 1 : 0);
    // ESC O m A, or ESC O 1 ; m A.
    const int m = count == 2 ? decoder.parameters[1] : decoder.parameters[0];
    if (decoder.foreign) return finish(decoder, keyNoCharacter, true);
    if (count == 0 && keyOfRxvtLetter(final) != keyNoCharacter)
        return named(decoder, keyOfRxvtLetter(final), keyCtrl);
    return named(decoder, keyOfLetter(final), modifiersOf(m));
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
    const bool digitsAlone = decoder.stage != KeyDecoder::Stage::csi;
    if (isDigit(byte) && digitsAlone) {
        addParameterByte(decoder, byte);
        return pending(decoder, KeyDecoder::Stage::csiDigits);
    }
    if (byte == rxvtShiftFinal && decoder.stage == KeyDecoder::Stage::csiDigits)
        return finishCsi(decoder, byte);
    if (isCsiContinuation(byte)) {
        if (isSs3Parameter(byte)) {
            addParameterByte(decoder, byte);
        } else {
            decoder.foreign = true;
        }
        return pending(decoder, KeyDecoder::Stage::csi);
    }
    if (isCsiFinal(byte)) return finishCsi(decoder, byte);
    return finish(decoder, keyNoCharacter, false);
}

// The bytes of a UTF-8 character or of a mouse click that are still to
// come. A character cut short is one all the same, of the bytes it has.
Decoded decodeRemaining(KeyDecoder& decoder, unsigned char byte)
{
    const bool character = decoder.stage == KeyDecoder::Stage::utf8;
    if (character && !utf8Continuation.holds(byte)) return finish(decoder, keyBeyondAscii, false);
    if (--decoder.remaining > 0) return {keyPending, true};
    return finish(decoder, character ? keyBeyondAscii : keyNoCharacter, true);
}

// The byte after C2: a C1 control that begins a key begins it in UTF-8, as
// in its other forms; any other byte is what it is after the lead byte of a
// two-byte character.
Decoded decodeC1Lead(KeyDecoder& decoder, unsigned char byte)
{
    if (beginC1(decoder, byte, false)) return {keyPending, true};
    decoder.stage = KeyDecoder::Stage::utf8;
    decoder.remaining = 1;
    return decodeRemaining(decoder, byte);
}

// A byte of the text of a control string, or the one that ends it. From a
// keyboard the text has no bound: nothing of it is kept, and a terminal's
// reply (a clipboard's contents, say) may be long. From a pipe or a file it
// holds maxStringBytes bytes at most, so that a stray introducer cannot
// swallow the rest of the input.
Decoded decodeString(KeyDecoder& decoder, unsigned char byte)
{
    if (byte == bell || byte == cancel || byte == substitute || (byte == c1::st && decoder.rawControls)) {
        return finish(decoder, keyNoCharacter, true);
    }
    // A terminal's string holds no line end: this is input that lost its
    // terminator, or a person's Enter, and what follows is keys again.
    if (byte == '\r' || byte == '\n') return finish(decoder, keyNoCharacter, false);
    if (byte == bytes::escape) return pending(decoder, KeyDecoder::Stage::stringEscape);
    decoder.stringText = true;
    // A C2 may begin ST, which is no text: it counts once its next byte
    // shows it is not.
    if (byte == c1::utf8Lead) return pending(decoder, KeyDecoder::Stage::stringC2);
    if (!decoder.keyboard) {
        if (decoder.remaining == 0) return finish(decoder, keyNoCharacter, false);
        --decoder.remaining;
    }
    return pending(decoder, KeyDecoder::Stage::string);
}

// The byte after an ESC in a control string: with "\" the ESC was the
// start of ST; with any other byte the string ended before the ESC, which
// begins the next key, as a terminal's parser takes it.
Decoded decodeStringEscape(KeyDecoder& decoder, unsigned char byte)
{
    if (byte == stFinal) return finish(decoder, keyNoCharacter, true);
    decoder.stage = KeyDecoder::Stage::escape;
    return {keyNoCharacter, false};
}

// From a pipe or a file, a C2 that the string's bound leaves out: the
// string ends before it, and it begins the next key.
bool c2BeyondTheBound(const KeyDecoder& decoder) { return !decoder.keyboard && decoder.remaining == 0; }

// Ends the string before its C2, which begins the next key.
int endBeforeC2(KeyDecoder& decoder)
{
    decoder.stage = KeyDecoder::Stage::c1Lead;
    return keyNoCharacter;
}

// The byte after a C2 in a control string: 0x9C makes ST in UTF-8; with
// any other byte the C2 was text, and so is the byte.
Decoded decodeStringC2(KeyDecoder& decoder, unsigned char byte)
{
    if (byte == c1::st) return finish(decoder, keyNoCharacter, true);
    if (c2BeyondTheBound(decoder)) return {endBeforeC2(decoder), false};
    if (!decoder.keyboard) --decoder.remaining;
    return decodeString(decoder, byte);
}

// The byte in the stage the decoder is at.
Decoded decodeInStage(KeyDecoder& decoder, unsigned char byte)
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
        case KeyDecoder::Stage::csiDigits:
        case KeyDecoder::Stage::csi:
            return decodeCsi(decoder, byte);
        case KeyDecoder::Stage::ss3:
            if (isSs3Parameter(byte)) {
                addParameterByte(decoder, byte);
                return {keyPending, true};
            }
            if (isPrintable(byte)) return finishSs3(decoder, byte);
            return finish(decoder, keyNoCharacter, false);
        case KeyDecoder::Stage::linuxFunction:
            return finish(decoder, keyNoCharacter, isPrintable(byte));
        case KeyDecoder::Stage::mouse:
        case KeyDecoder::Stage::utf8:
            return decodeRemaining(decoder, byte);
        case KeyDecoder::Stage::c1Lead:
            return decodeC1Lead(decoder, byte);
        case KeyDecoder::Stage::string:
            return decodeString(decoder, byte);
        case KeyDecoder::Stage::stringEscape:
            return decodeStringEscape(decoder, byte);
        case KeyDecoder::Stage::stringC2:
            return decodeStringC2(decoder, byte);
    }
    return finish(decoder, keyNoCharacter, true);
}

// A control string whose text has begun, at any of its stages: its bytes
// may come split by a pause (a long reply comes in many reads), so from a
// keyboard only a byte ends it.
bool inStringText(const KeyDecoder& decoder)
{
    switch (decoder.stage) {
        case KeyDecoder::Stage::string:
        case KeyDecoder::Stage::stringEscape:
        case KeyDecoder::Stage::stringC2:
            return decoder.stringText;
        default:
            return false;
    }
}

}  // namespace

Decoded decodeByte(KeyDecoder& decoder, unsigned char byte)
{
    const int key = decodePlainByte(decoder, byte);
    if (key != keyPending) return {key, true};
    return decodeInStage(decoder, byte);
}

bool atRest(const KeyDecoder& decoder) { return decoder.stage == KeyDecoder::Stage::ground; }

void keyReadElsewhere(KeyDecoder& decoder) { decoder.lastCr = KeyDecoder::Cr::none; }

bool waitsWithTimeout(const KeyDecoder& decoder)
{
    return decoder.keyboard && !atRest(decoder) && !inStringText(decoder);
}

int decodeNoMoreBytes(KeyDecoder& decoder)
{
    switch (decoder.stage) {
        case KeyDecoder::Stage::ground:
            return keyPending;
        case KeyDecoder::Stage::escape:
            return finish(decoder, keyEscape, true).key;
        case KeyDecoder::Stage::altEscape:
            return secondEscape(decoder).key;
        case KeyDecoder::Stage::utf8:
        case KeyDecoder::Stage::c1Lead:
            return finish(decoder, keyBeyondAscii, true).key;
        case KeyDecoder::Stage::stringC2:
            // A C2 beyond the bound is no part of the string: the next key,
            // a character cut short.
            if (c2BeyondTheBound(decoder)) return endBeforeC2(decoder);
            return finish(decoder, keyNoCharacter, true).key;
        // Any other key is complete, a control string with whatever it
        // held: an ESC or a C2 it ends with too.
        default:
            return finish(decoder, keyNoCharacter, true).key;
    }
}

LineByte decodeLineByte(KeyDecoder& decoder, unsigned char byte)
{
    const KeyDecoder::Cr lastCr = decoder.lastCr;
    decoder.lastCr = KeyDecoder::Cr::none;
    if (byte == '\n') {
        if (lastCr == KeyDecoder::Cr::ended) return LineByte::dropped;
        return lastCr == KeyDecoder::Cr::inText ? LineByte::endOfCrLf : LineByte::end;
    }
    if (byte == '\r') {
        decoder.lastCr = decoder.keyboard ? KeyDecoder::Cr::ended : KeyDecoder::Cr::inText;
        return decoder.keyboard ? LineByte::end : LineByte::character;
    }
    return LineByte::character;
}

}  // namespace console
