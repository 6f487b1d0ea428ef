#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/windows_keys.h"
#include "support/cases.h"

namespace {

using console::keyAlt;
using console::keyBackspace;
using console::keyBeyondAscii;
using console::keyCtrl;
using console::keyDelete;
using console::keyDown;
using console::keyEnd;
using console::keyEnter;
using console::keyEscape;
using console::keyHome;
using console::keyInsert;
using console::keyLeft;
using console::keyNoCharacter;
using console::keyPageDown;
using console::keyPageUp;
using console::keyRight;
using console::keyShift;
using console::keyUp;

constexpr int N = keyNoCharacter;
constexpr int B = keyBeyondAscii;

// Where the bytes come from: a terminal's keyboard, where a pause ends a
// key, or a pipe or a file, where timing means nothing.
enum class From { anywhere, keyboard, pipe };

// The keys of bytes fed one by one the way the console feeds them; "|" in
// the script stands for a pause in the bytes, unless bars are bytes (as in
// xterm's version reply): where the key waits with the escape timeout, the
// timeout expires with no byte waiting; elsewhere (a pipe, a control
// string's text) the console waits on and the pause changes nothing.
// atRest: no key left unfinished.
struct Fed {
    std::vector<int> keys;
    bool atRest;
};

Fed feed(const std::string& script, bool keyboard, console::KeyDecoder& decoder, bool barsAreBytes = false)
{
    decoder.keyboard = keyboard;
    Fed fed;
    for (std::size_t i = 0; i < script.size();) {
        if (script[i] == '|' && !barsAreBytes) {
            if (console::atRest(decoder)) ADD_FAILURE() << "a pause where no key is started";
            if (console::waitsWithTimeout(decoder)) fed.keys.push_back(console::decodeNoMoreBytes(decoder));
            ++i;
            continue;
        }
        const console::Decoded decoded = console::decodeByte(decoder, static_cast<unsigned char>(script[i]));
        if (decoded.key != console::keyPending) fed.keys.push_back(decoded.key);
        if (decoded.consumed) ++i;
    }
    fed.atRest = console::atRest(decoder);
    return fed;
}

// The keys of the script, then of the end of input, which each key read
// after it meets again until no key is left unfinished.
std::vector<int> decode(const std::string& script, bool keyboard, bool barsAreBytes = false)
{
    console::KeyDecoder decoder;
    std::vector<int> keys = feed(script, keyboard, decoder, barsAreBytes).keys;
    for (int last = console::decodeNoMoreBytes(decoder); last != console::keyPending;
         last = console::decodeNoMoreBytes(decoder)) {
        keys.push_back(last);
    }
    return keys;
}

std::vector<bool> keyboardsOf(From from)
{
    if (from == From::keyboard) return {true};
    if (from == From::pipe) return {false};
    return {true, false};
}

const char* nameOf(bool keyboard) { return keyboard ? "from a keyboard" : "from a pipe"; }

// ---------------------------------------------------------------- one key
//
// Keys a person can press, by terminal family: each is one key with no
// character (the keys that move and edit in a line with their own code and
// modifiers), complete at its last byte, and the keys typed after it are
// keys of their own.

struct OneKeyCase : cases::Named {
    std::string bytes;
    int key = N;  // the key, N for any key without a name
    From from = From::anywhere;
    bool barsAreBytes = false;
};

class OneKeyTest : public ::testing::TestWithParam<OneKeyCase> {};

TEST_P(OneKeyTest, IsOneKeyCompleteAtItsLastByte)
{
    const OneKeyCase& key = GetParam();
    for (const bool keyboard : keyboardsOf(key.from)) {
        console::KeyDecoder decoder;
        const Fed fed = feed(key.bytes, keyboard, decoder, key.barsAreBytes);
        EXPECT_EQ(fed.keys, std::vector<int>{key.key}) << nameOf(keyboard);
        EXPECT_TRUE(fed.atRest) << nameOf(keyboard) << ": it waits for more bytes";
        EXPECT_EQ(decode(key.bytes + "e5", keyboard, key.barsAreBytes), (std::vector<int>{key.key, 'e', '5'}))
            << nameOf(keyboard);
    }
}

// clang-format off
const OneKeyCase oneKeyCases[] = {
    // xterm, normal and application cursor keys
    {"XtermUp", "\x1b[A", keyUp},
    {"XtermUpApplication", "\x1bOA", keyUp},
    {"XtermHome", "\x1b[H", keyHome},
    {"XtermEndApplication", "\x1bOF", keyEnd},
    {"XtermF1", "\x1bOP"},
    {"XtermF5", "\x1b[15~"},
    {"XtermF12", "\x1b[24~"},
    {"XtermInsert", "\x1b[2~", keyInsert},
    {"XtermDelete", "\x1b[3~", keyDelete},
    {"XtermPageDown", "\x1b[6~", keyPageDown},
    {"XtermCtrlUp", "\x1b[1;5A", keyCtrl | keyUp},
    {"XtermShiftF1", "\x1b[1;2P"},
    {"XtermShiftF5", "\x1b[15;2~"},
    {"XtermCtrlDelete", "\x1b[3;5~", keyCtrl | keyDelete},
    {"XtermEnd", "\x1b[F", keyEnd},
    {"XtermShiftDelete", "\x1b[3;2~", keyShift | keyDelete},
    {"XtermCtrlAltLeft", "\x1b[1;7D", keyCtrl | keyAlt | keyLeft},
    {"XtermMetaRight", "\x1b[1;9C", keyAlt | keyRight},
    {"XtermCtrlPageUp", "\x1b[5;5~", keyCtrl | keyPageUp},
    {"XtermShiftTab", "\x1b[Z"},
    {"XtermCtrlTabModifyOtherKeys", "\x1b[27;5;9~"},
    {"XtermKeypadEnterApplication", "\x1bOM"},
    {"XtermKeypad5Application", "\x1bOu"},
    {"XtermKeypadPlusApplication", "\x1bOk"},
    {"XtermOldCtrlLeft", "\x1bO5D", keyCtrl | keyLeft},
    {"XtermOldCtrlF1", "\x1bO1;5P"},
    {"XtermMouseClickSgr", "\x1b[<0;69;6M"},
    // The reply to a mode query (DECRQM), from xterm, urxvt and mlterm:
    // here "$" is an intermediate byte, and "y" the final one.
    {"XtermPrivateModeReply", "\x1b[?2004;2$y"},
    {"XtermAnsiModeReply", "\x1b[4;2$y"},
    {"XtermMouseReleaseSgr", "\x1b[<0;69;6m"},
    // A click in column 69, row 6: the button, the column and the row as
    // 32 plus their value, so the column is an "e".
    {"XtermMouseClick", "\x1b[M e&", N, From::keyboard},
    {"XtermMouseClickFarRight", "\x1b[M#\xff\x7f", N, From::keyboard},
    {"XtermMouseClickOfControlBytes", "\x1b[M\x1b\r\n", N, From::keyboard},
    // VTE (GNOME Terminal and others) and konsole
    {"VteCtrlRight", "\x1b[1;5C", keyCtrl | keyRight},
    {"VteAltUp", "\x1b[1;3A", keyAlt | keyUp},
    {"VteCtrlDown", "\x1b[1;5B", keyCtrl | keyDown},
    {"VteShiftHome", "\x1b[1;2H", keyShift | keyHome},
    {"VteCtrlShiftF12", "\x1b[24;6~"},
    {"KonsoleShiftF1", "\x1bO2P"},
    {"KonsoleCtrlF4", "\x1bO5S"},
    {"KonsoleHomeApplication", "\x1bOH", keyHome},
    // rxvt and urxvt: "~" plain, "$" with Shift, "^" with Ctrl, "@" with both
    {"RxvtF1", "\x1b[11~"},
    {"RxvtShiftF1", "\x1b[23~"},
    {"RxvtCtrlF1", "\x1b[11^"},
    {"RxvtCtrlShiftF1", "\x1b[23@"},
    {"RxvtShiftF11", "\x1b[23$"},
    {"RxvtHome", "\x1b[7~", keyHome},
    {"RxvtShiftHome", "\x1b[7$", keyShift | keyHome},
    {"RxvtCtrlHome", "\x1b[7^", keyCtrl | keyHome},
    {"RxvtCtrlShiftHome", "\x1b[7@", keyCtrl | keyShift | keyHome},
    {"RxvtShiftEnd", "\x1b[8$", keyShift | keyEnd},
    {"RxvtShiftDelete", "\x1b[3$", keyShift | keyDelete},
    {"RxvtShiftInsert", "\x1b[2$", keyShift | keyInsert},
    {"RxvtShiftUp", "\x1b[a", keyShift | keyUp},
    {"RxvtCtrlUp", "\x1bOa", keyCtrl | keyUp},
    {"RxvtAltUp", "\x1b\x1b[A", keyAlt | keyUp, From::keyboard},
    {"RxvtAltShiftHome", "\x1b\x1b[7$", keyAlt | keyShift | keyHome, From::keyboard},
    {"RxvtAltCtrlUp", "\x1b\x1bOa", keyAlt | keyCtrl | keyUp, From::keyboard},
    {"UrxvtMouseClick1015", "\x1b[32;69;6M"},
    // the Linux console
    {"LinuxF1", "\x1b[[A"},
    {"LinuxF5", "\x1b[[E"},
    {"LinuxF6", "\x1b[17~"},
    {"LinuxHome", "\x1b[1~", keyHome},
    {"LinuxEnd", "\x1b[4~", keyEnd},
    {"LinuxInsert", "\x1b[2~", keyInsert},
    {"LinuxPageDown", "\x1b[6~", keyPageDown},
    {"LinuxKeypad5", "\x1b[G"},
    // PuTTY, in each of its function-key modes (its default ESC [ 11 ~ to
    // ESC [ 14 ~ for F1 to F4; its Xterm R6 and VT400 modes send xterm's)
    {"PuttyF4", "\x1b[14~"},
    // Its Ctrl with an arrow is xterm's application-mode arrow.
    {"PuttyCtrlLeft", "\x1bOD", keyLeft},
    {"PuttyHome", "\x1b[1~", keyHome},
    {"PuttyLinuxF2", "\x1b[[B"},
    {"PuttyVt100PlusF11", "\x1bO["},
    {"PuttyScoF1FromAPipe", "\x1b[M", N, From::pipe},
    {"PuttyScoF1Typed", "\x1b[M|", N, From::keyboard},
    {"PuttyScoF2", "\x1b[N"},
    // Its SCO F4, ESC [ P, is st's Delete.
    {"PuttyScoF12", "\x1b[X"},
    {"PuttyRxvtEnd", "\x1bOw"},
    // st, with its keypad in normal mode (in application mode its editing
    // keys are xterm's, ESC [ 3 ~ and the like): Delete and Insert as the
    // sequences that delete a character and set insert mode, End as the
    // Linux console's, the arrows and the other keys with their modifiers
    // as xterm's
    {"StDelete", "\x1b[P", keyDelete},
    {"StInsert", "\x1b[4h", keyInsert},
    {"StEnd", "\x1b[4~", keyEnd},
    {"StHome", "\x1b[H", keyHome},
    {"StPageUp", "\x1b[5~", keyPageUp},
    {"StShiftPageDown", "\x1b[6;2~", keyShift | keyPageDown},
    {"StCtrlPageUp", "\x1b[5;5~", keyCtrl | keyPageUp},
    {"StLeft", "\x1b[D", keyLeft},
    {"StUpApplication", "\x1bOA", keyUp},
    {"StShiftDown", "\x1b[1;2B", keyShift | keyDown},
    {"StAltRight", "\x1b[1;3C", keyAlt | keyRight},
    {"StCtrlLeft", "\x1b[1;5D", keyCtrl | keyLeft},
    {"StCtrlShiftUp", "\x1b[1;6A", keyCtrl | keyShift | keyUp},
    {"StCtrlAltRight", "\x1b[1;7C", keyCtrl | keyAlt | keyRight},
    // Its Shift and Ctrl with the editing keys: the sequences of what each
    // does (erase the line, the screen, to the end of either; insert a
    // line). Shift+Insert pastes and sends nothing, and its Ctrl+Delete,
    // ESC [ M, is left out: from a keyboard that begins a mouse click.
    {"StShiftDelete", "\x1b[2K", keyShift | keyDelete},
    {"StShiftHome", "\x1b[2J", keyShift | keyHome},
    {"StShiftEnd", "\x1b[K", keyShift | keyEnd},
    {"StCtrlEnd", "\x1b[J", keyCtrl | keyEnd},
    {"StCtrlInsert", "\x1b[L", keyCtrl | keyInsert},
    {"StDeleteApplicationKeypad", "\x1b[3~", keyDelete},
    {"StInsertApplicationKeypad", "\x1b[2~", keyInsert},
    {"StHomeApplicationKeypad", "\x1b[1~", keyHome},
    // Its F1 to F4 with a modifier end with the letter of its Delete.
    {"StShiftF1", "\x1b[1;2P"},
    {"StCtrlF4", "\x1b[1;5S"},
    {"StKeypadBegin", "\x1b[E"},
    // screen and tmux (the other keys as xterm and the Linux console send them)
    {"ScreenPageUp", "\x1b[5~", keyPageUp},
    {"ScreenKeypad0Application", "\x1bOp"},
    {"TmuxCtrlLeft", "\x1b[1;5D", keyCtrl | keyLeft},
    {"TmuxShiftF2", "\x1b[1;2Q"},
    {"TmuxCtrlIExtendedKeys", "\x1b[105;5u"},
    // A terminal's replies to queries, which reach a program that never
    // asked when another one left them behind: control strings, ended by
    // BEL or by ST
    {"XtermBackgroundColourReply", "\x1b]11;rgb:0000/dada/eeee\x07"},
    {"XtermForegroundColourReplyWithSt", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"XtermVersionReply", "\x1bP>|XTerm(390)\x1b\\", N, From::anywhere, true},
    {"XtermSettingReply", "\x1bP1$r0;1m\x1b\\"},
    {"XtermTermcapReply", "\x1bP1+r544e=787465726d\x1b\\"},
    {"XtermClipboardReply", "\x1b]52;c;ZGVsZXRl\x07"},
    // A title holding U+011C, whose UTF-8 ends with 0x9C: text, not ST.
    {"XtermTitleReplyInUtf8", "\x1b]lEse \xc4\x9c\x1b\\"},
    {"KittyGraphicsReply", "\x1b_Gi=31;OK\x1b\\"},
    {"PrivacyMessage", "\x1b^note\x1b\\"},
    {"StartOfString", "\x1bXtext\x1b\\"},
    // 8-bit controls as raw bytes (xterm after S8C1T, the VT220 and later)
    {"EightBitCsiUp", "\x9b" "A", keyUp},
    {"EightBitCsiCtrlUp", "\x9b" "1;5A", keyCtrl | keyUp},
    {"EightBitCsiF5", "\x9b" "15~"},
    {"EightBitSs3F1", "\x8fP"},
    {"EightBitBackgroundColourReply", "\x9d" "11;rgb:0000/dada/eeee\x9c"},
    {"EightBitBackgroundColourReplyWithBel", "\x9d" "11;rgb:0000/dada/eeee\x07"},
    {"EightBitStringWithSevenBitSt", "\x9d" "11;rgb:0000/dada/eeee\x1b\\"},
    {"EightBitVersionReply", "\x90>|XTerm(390)\x9c", N, From::anywhere, true},
    {"EightBitApc", "\x9fGi=31;OK\x9c"},
    {"EightBitPm", "\x9enote\x9c"},
    {"EightBitSos", "\x98text\x9c"},
    {"EightBitMouseClick", "\x9bM e&", N, From::keyboard},
    {"EightBitModeReply", "\x9b?2004;2$y"},
    // 8-bit controls encoded in UTF-8
    {"Utf8CsiUp", "\xc2\x9b" "A", keyUp},
    {"Utf8CsiF5", "\xc2\x9b" "15~"},
    {"Utf8Ss3F1", "\xc2\x8fP"},
    {"Utf8ModeReply", "\xc2\x9b?2004;2$y"},
    {"Utf8BackgroundColourReply", "\xc2\x9d" "11;rgb:0000/dada/eeee\xc2\x9c"},
    {"Utf8VersionReplyWithSevenBitSt", "\xc2\x90>|XTerm(390)\x1b\\", N, From::anywhere, true},
    {"Utf8ApcWithBel", "\xc2\x9fGi=31;OK\x07"},
    {"SevenBitStringWithUtf8St", "\x1b]11;rgb:0000/dada/eeee\xc2\x9c"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Terminals, OneKeyTest, ::testing::ValuesIn(oneKeyCases), cases::byName);

// ---------------------------------------------------------------- rules

constexpr std::size_t kib = 1024;

// Text of the given length in the alphabet of base64, as a clipboard's
// contents come in a terminal's reply.
std::string base64Like(std::size_t length)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[(i * 7) % alphabet.size()];
    return text;
}

struct KeyCase : cases::Named {
    std::string bytes;
    std::vector<int> keys;
    From from = From::anywhere;
};

class KeyDecoderTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, DecodesOneKeyPerKeyPress)
{
    for (const bool keyboard : keyboardsOf(GetParam().from)) {
        EXPECT_EQ(decode(GetParam().bytes, keyboard), GetParam().keys) << nameOf(keyboard);
    }
}

// clang-format off
const KeyCase keyCases[] = {
    {"PlainLetters", "aZ5", {'a', 'Z', '5'}},
    {"CarriageReturnIsEnter", "\r", {keyEnter}},
    {"LineFeedIsEnter", "\n", {keyEnter}},
    {"CrLfIsOneEnter", "1\r\n2", {'1', keyEnter, '2'}},
    {"LfCrIsTwoEnters", "\n\r", {keyEnter, keyEnter}},
    {"TwoLineFeedsAreTwoEnters", "\n\n", {keyEnter, keyEnter}},
    {"CrCrLfIsTwoEnters", "\r\r\n", {keyEnter, keyEnter}},
    {"DeleteIsBackspace", "\x7f", {keyBackspace}},
    {"BackspaceStaysBackspace", "\b", {keyBackspace}},
    {"NulIsAKey", std::string("\0", 1), {0}},
    {"ArrowAtMenuDoesNotChooseA", "\x1b[Aa", {keyUp, 'a'}},
    // st's Delete and Insert are those sequences exactly: with other
    // parameters they are keys without a name.
    {"DeleteLetterWithAParameter", "\x1b[1Px", {N, 'x'}},
    {"InsertLetterWithAnotherMode", "\x1b[3hx", {N, 'x'}},
    {"InsertLetterWithTwoParameters", "\x1b[4;5hx", {N, 'x'}},
    {"InsertLetterWithAPrivateMarker", "\x1b[?4hx", {N, 'x'}},
    {"EraseLineWithAnotherParameter", "\x1b[1Kx", {N, 'x'}},
    {"EraseScreenWithAnotherParameter", "\x1b[3Jx", {N, 'x'}},
    {"InsertLinesWithACount", "\x1b[2Lx", {N, 'x'}},
    {"CsiIntermediateBytesFirstAndLast", "\x1b[1 /~x", {N, 'x'}},
    {"CsiPrivateParameter", "\x1b[?25hx", {N, 'x'}},
    // "$" ends a CSI after digits alone (rxvt's Shift), elsewhere not.
    {"DollarWithoutDigitsIsAnIntermediateByte", "\x1b[$xd", {N, 'd'}},
    {"LoneEscapeAtEnd", "\x1b", {keyEscape}},
    {"EscapeThenLetter", "\x1b" "a", {keyEscape, 'a'}},
    {"EscapeEscape", "\x1b\x1b", {keyEscape, keyEscape}},
    {"EscapeEscapeThenLetter", "\x1b\x1bx", {keyEscape, keyEscape, 'x'}},
    {"EscapeThreeTimesThenArrowTyped", "\x1b\x1b\x1b[A", {keyEscape, keyAlt | keyUp}, From::keyboard},
    // From a pipe ESC ESC [ A is Escape and an arrow, as it always was there.
    {"EscapeThenArrowFromAPipe", "\x1b\x1b[A", {keyEscape, keyUp}, From::pipe},
    {"EscapeThenEnter", "\x1b\r\n", {keyEscape, keyEnter}},
    {"BrokenCsiEndsAtControlByte", "\x1b[1\r", {N, keyEnter}},
    {"BrokenLinuxFunctionKeyEndsAtControlByte", "\x1b[[\x7f", {N, keyBackspace}},
    {"BrokenSs3EndsAtControlByte", "\x1bO5\r", {N, keyEnter}},
    {"CsiCutByEndOfInput", "\x1b[1", {N}},
    {"Ss3ParametersCutByEndOfInput", "\x1bO1;", {N}},
    {"TwoByteUtf8", "\xc3\xa8", {B}},
    {"ThreeByteUtf8", "\xe2\x82\xac" "1", {B, '1'}},
    {"FourByteUtf8", "\xf0\x9f\x98\x80", {B}},
    {"ByteOrderMark", "\xef\xbb\xbf" "1", {B, '1'}},
    {"Utf8CutByAscii", "\xc3" "a", {B, 'a'}},
    {"CharacterThenStrayContinuationByte", "\xc3\xa8\xa8", {B, B}},
    {"StrayContinuationByte", "\xa8", {B}},
    {"InvalidLeadByte", "\xff", {B}},
    // A mouse click from a pipe: ESC [ M is a key by itself, as it always was
    // there, and the bytes after it are keys.
    {"MouseClickFromAPipe", "\x1b[M e&", {N, ' ', 'e', '&'}, From::pipe},
    // A keyboard's pause ends any key, and what comes after it counts.
    {"EscapeAfterTimeout", "\x1b|[A", {keyEscape, '[', 'A'}, From::keyboard},
    {"EscapeEscapeCutByTimeouts", "\x1b\x1b||[A", {keyEscape, keyEscape, '[', 'A'}, From::keyboard},
    {"AltBracketThenDigits", "\x1b[|12", {N, '1', '2'}, From::keyboard},
    {"CsiParametersCutByTimeout", "\x1b[1|5~", {N, '5', '~'}, From::keyboard},
    {"AltOThenDigit", "\x1bO|5", {N, '5'}, From::keyboard},
    {"Ss3ParametersCutByTimeout", "\x1bO5|D", {N, 'D'}, From::keyboard},
    {"LinuxFunctionKeyCutByTimeout", "\x1b[[|A", {N, 'A'}, From::keyboard},
    {"Utf8CutByTimeout", "\xe2\x82|\xac", {B, B}, From::keyboard},
    {"MouseClickCutByTimeout", "\x1b[M |e", {N, 'e'}, From::keyboard},
    // From a pipe the same bytes, whatever their timing, make one key.
    {"AltBracketThenDigitsFromAPipe", "\x1b[12~5", {N, '5'}, From::pipe},
    // Control strings: whatever they hold is not a key, and what ends one
    // early starts the next key, so later lines stay lines and keys.
    {"CanCancelsAString", "\x1b]11;rgb\x18" "d", {N, 'd'}},
    {"SubCancelsAString", "\x1bP1$r\x1a" "d", {N, 'd'}},
    {"LineEndCutsAString", "\x1b]11;rgb\nd", {N, keyEnter, 'd'}},
    {"CrLfCutsAStringAsOneEnter", "\x1bPde\r\nd", {N, keyEnter, 'd'}},
    {"EscapeInAStringStartsTheNextKey", "\x1b]11;rgb\x1b[Ad", {N, keyUp, 'd'}},
    {"EscapeThenLetterInAString", "\x1b]11;rgb\x1b" "de", {N, keyEscape, 'd', 'e'}},
    {"StWithoutAStringIsEscapeThenBackslash", "\x1b\\", {keyEscape, '\\'}},
    {"EscapeEscapeThenAString", "\x1b\x1b]0;de\x07" "d", {keyEscape, N, 'd'}},
    {"RawStIsTextInASevenBitString", "\x1b]0;\x9c" "de\x07" "d", {N, 'd'}},
    {"RawStIsTextInAUtf8String", "\xc2\x9d" "0;\x9c" "de\x07" "d", {N, 'd'}},
    {"Utf8StEndsAStringBegunRaw", "\x9d" "0;\xc2\x9c" "d", {N, 'd'}},
    // A string begun raw and then one begun with ESC ]: a raw ST ends the
    // first only, and is text in the second.
    {"RawStIsTextInASevenBitStringAfterARawOne", "\x9d" "0;x\x9c" "\x1b]0;\x9c" "a\x07" "d", {N, N, 'd'}},
    {"Utf8CharacterInAString", "\x1b]0;\xc2\xa9\x07" "d", {N, 'd'}},
    {"C2ThenBelEndsAString", "\x1b]0;\xc2\x07" "d", {N, 'd'}},
    {"C2ThenLineEndCutsAString", "\x1b]0;\xc2\nd", {N, keyEnter, 'd'}},
    {"StringCutByEndOfInput", "\x1b]11;rgb:00", {N}},
    {"StringCutByEndOfInputAtItsEscape", "\x1b]11;rgb:00\x1b", {N}},
    {"StringAtItsBound", "\x1b]" + std::string(console::maxStringBytes, 'd') + "\x07" "e", {N, 'e'}},
    {"StringAtItsBoundEndedBySt", "\x1b]" + std::string(console::maxStringBytes, 'd') + "\x1b\\" "e", {N, 'e'}},
    {"StringAtItsBoundEndedByUtf8St", "\x1b]" + std::string(console::maxStringBytes, 'd') + "\xc2\x9c" "e",
     {N, 'e'}},
    // From a pipe a string holds a bounded text; from a keyboard it has
    // no bound, as a long reply (a clipboard's contents) comes whole.
    {"StringBeyondItsBound", "\x1b]" + std::string(console::maxStringBytes + 1, 'd') + "\x07" "e",
     {N, 'd', '\x07', 'e'}, From::pipe},
    {"StringThenC2BeyondItsBoundAtEndOfInput", "\x1b]" + std::string(console::maxStringBytes, 'd') + "\xc2",
     {N, B}, From::pipe},
    {"StringOfC2sBeyondItsBound", "\x1b]" + std::string(console::maxStringBytes + 1, '\xc2') + "e",
     {N, B, 'e'}, From::pipe},
    {"LongClipboardReplyTyped", "\x1b]52;c;" + base64Like(6 * kib) + "\x07" "d", {N, 'd'}, From::keyboard},
    {"MegabyteClipboardReplyTyped", "\x1b]52;c;" + base64Like(kib * kib) + "\x07" "d", {N, 'd'},
     From::keyboard},
    // C1 controls that begin no longer key, and C2 with other bytes
    {"StrayRawSt", "\x9c" "d", {B, 'd'}},
    {"Utf8NextLineIsOneKey", "\xc2\x85" "d", {B, 'd'}},
    {"NoBreakSpaceIsOneKey", "\xc2\xa0" "d", {B, 'd'}},
    {"C2CutByAscii", "\xc2" "d", {B, 'd'}},
    {"EightBitCsiCutByControlByte", "\x9b" "1\r", {N, keyEnter}},
    {"EightBitMouseClickFromAPipe", "\x9bM e&", {N, ' ', 'e', '&'}, From::pipe},
    // From a keyboard a pause ends a string's introducer alone, as it ends
    // any key; once its text has begun only a byte ends it, whenever the
    // rest comes.
    {"AltShiftPThenLetter", "\x1bP|d", {N, 'd'}, From::keyboard},
    // A reply's text does not carry over to the next string: Alt+] typed
    // after it is still a key once its pause comes.
    {"AltBracketAfterAReplyThenLetter", "\x1b]11;rgb:0/0/0\x07\x1b]|d", {N, N, 'd'}, From::keyboard},
    {"AltBracketAfterARawReplyThenLetter", "\x9d" "11;rgb:0/0/0\x9c\x1b]|d", {N, N, 'd'}, From::keyboard},
    {"StringSplitByAPause", "\x1b]11;rgb:0000/|dada/eeee\x07" "d", {N, 'd'}},
    {"EightBitStringSplitByAPause", "\x9d" "11;rgb:0000/|dada/eeee\x9c" "d", {N, 'd'}},
    {"StringSplitWithinItsSt", "\x1b]11;rgb:0000/dada/eeee\x1b|\\d", {N, 'd'}},
    {"StringSplitWithinItsUtf8St", "\x1b]11;rgb:0000/dada/eeee\xc2|\x9c" "d", {N, 'd'}},
    {"EnterEndsAStringAfterAPause", "\x1b]11;rgb|de\rd", {N, keyEnter, 'd'}, From::keyboard},
    {"EscapeInAStringWaitsForItsNextByte", "\x1b]11;rgb\x1b|de", {N, keyEscape, 'd', 'e'}, From::keyboard},
    {"Utf8C1CutByTimeout", "\xc2|\x9b" "A", {B, keyUp}, From::keyboard},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTest, ::testing::ValuesIn(keyCases), cases::byName);

// In a line typed at a keyboard, ESC and a printable character at once are
// Alt with the character; a pause between them makes them Escape and the
// character, and from a pipe they are always that.
TEST(KeyDecoder, AltWithACharacterWhereALineIsRead)
{
    const auto keysOf = [](const std::string& script, bool keyboard) {
        console::KeyDecoder decoder;
        decoder.altCharacters = true;
        return feed(script, keyboard, decoder).keys;
    };
    EXPECT_EQ(keysOf("\x1b"
                     "b"
                     "\x1b"
                     "f"
                     "\x1b"
                     "1",
                     true),
              (std::vector<int>{keyAlt + 'b', keyAlt + 'f', keyAlt + '1'}));
    EXPECT_EQ(keysOf("\x1b|b", true), (std::vector<int>{keyEscape, 'b'}));
    EXPECT_EQ(keysOf("\x1b[D\x1bOP\x1b]0;x\x07", true), (std::vector<int>{keyLeft, N, N}));
    EXPECT_EQ(keysOf("\x1b"
                     "bc",
                     false),
              (std::vector<int>{keyEscape, 'b', 'c'}));
    console::KeyDecoder elsewhere;
    EXPECT_EQ(feed("\x1b"
                   "b",
                   true, elsewhere)
                  .keys,
              (std::vector<int>{keyEscape, 'b'}));
}

TEST(KeyDecoder, OnlyAnUnfinishedKeyFromAKeyboardWaitsWithATimeout)
{
    for (const bool keyboard : {true, false}) {
        console::KeyDecoder decoder;
        decoder.keyboard = keyboard;
        EXPECT_FALSE(console::waitsWithTimeout(decoder)) << nameOf(keyboard);
        for (const char byte : std::string("\x1b[1;5")) {
            console::decodeByte(decoder, static_cast<unsigned char>(byte));
            EXPECT_EQ(console::waitsWithTimeout(decoder), keyboard) << nameOf(keyboard) << ", after " << byte;
        }
        EXPECT_EQ(console::decodeByte(decoder, 'A').key, keyCtrl | keyUp);
        EXPECT_FALSE(console::waitsWithTimeout(decoder)) << nameOf(keyboard);
    }
}

// Whether a key typed at a keyboard waits with the escape timeout once the
// bytes have come: a control string's introducer does, alone or with an ESC
// after it; a string whose text has begun does not, at any of its stages.
struct WaitCase : cases::Named {
    std::string bytes;
    bool waits;
};

class WaitsWithTimeoutTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitsWithTimeoutTest, FromAKeyboardOnly)
{
    for (const bool keyboard : {true, false}) {
        console::KeyDecoder decoder;
        const Fed fed = feed(GetParam().bytes, keyboard, decoder);
        EXPECT_TRUE(fed.keys.empty()) << nameOf(keyboard);
        EXPECT_EQ(console::waitsWithTimeout(decoder), keyboard && GetParam().waits) << nameOf(keyboard);
    }
}

// clang-format off
const WaitCase waitCases[] = {
    {"OscIntroducer", "\x1b]", true},
    {"DcsIntroducer", "\x1bP", true},
    {"EightBitIntroducer", "\x9d", true},
    {"Utf8Introducer", "\xc2\x90", true},
    {"EscapeAfterTheIntroducer", "\x1b]\x1b", true},
    {"TextBegun", "\x1b]1", false},
    {"EightBitTextBegun", "\x9d" "1", false},
    {"Utf8TextBegun", "\xc2\x9f" "G", false},
    {"EscapeInTheText", "\x1b]0;\x1b", false},
    {"C2InTheText", "\x1b]0;\xc2", false},
    // A C2 that may begin ST is held as text until its next byte.
    {"C2AfterTheIntroducer", "\x1b_\xc2", false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Strings, WaitsWithTimeoutTest, ::testing::ValuesIn(waitCases), cases::byName);

// ---------------------------------------------------------------- Windows

// The keys a Windows console's key read makes of the codes of key presses,
// each press its codes; a press's later codes are waiting once its first
// has been read. Input ends after the last press.
std::vector<int> windowsKeys(const std::vector<std::vector<int>>& presses)
{
    std::size_t press = 0;
    std::size_t code = 0;
    auto readCode = [&] {
        if (press < presses.size() && code == presses[press].size()) {
            ++press;
            code = 0;
        }
        return press < presses.size() ? presses[press][code++] : -1;
    };
    auto codeWaiting = [&] { return press < presses.size() && code < presses[press].size(); };
    std::size_t codes = 0;
    for (const std::vector<int>& codesOfPress : presses) codes += codesOfPress.size();
    std::vector<int> keys;
    for (;;) {
        const int key = console::readWindowsKey(readCode, codeWaiting);
        if (key == console::keyEndOfInput) return keys;
        keys.push_back(key);
        if (keys.size() > codes) {
            ADD_FAILURE() << "more keys than codes";
            return keys;
        }
    }
}

struct WindowsKeyCase : cases::Named {
    std::vector<std::vector<int>> presses;
    std::vector<int> keys;
};

class WindowsKeyTest : public ::testing::TestWithParam<WindowsKeyCase> {};

TEST_P(WindowsKeyTest, EachKeyPressIsOneKey) { EXPECT_EQ(windowsKeys(GetParam().presses), GetParam().keys); }

// Scan codes of a key with no character: F1 0x3B, Up 0x48 (an "H").
constexpr int scanF1 = 0x3B;
constexpr int scanUp = 0x48;

// clang-format off
const WindowsKeyCase windowsKeyCases[] = {
    {"Letters", {{'a'}, {'Z'}}, {'a', 'Z'}},
    {"EnterIsCr", {{'\r'}}, {keyEnter}},
    {"CtrlEnterIsLf", {{'\n'}}, {keyEnter}},
    {"BackspaceIsBs", {{'\b'}}, {keyBackspace}},
    {"DelIsBackspace", {{0x7f}}, {keyBackspace}},
    {"CtrlCIsItsCode", {{3}}, {3}},
    {"FunctionKeyIsOneKey", {{console::extendedKeyPrefix, scanF1}, {'5'}}, {N, '5'}},
    {"PrefixedScanCodeOfALetterIsNoKey", {{console::extendedKeyPrefix, scanUp}}, {N}},
    {"ArrowIsOneKey", {{console::extendedKeyPrefixE0, scanUp}, {'e'}}, {N, 'e'}},
    // 0xE0 with nothing waiting is a character of the code page.
    {"E0CharacterThenALetter", {{console::extendedKeyPrefixE0}, {'H'}}, {B, 'H'}},
    {"CharacterBeyondAscii", {{0xe8}}, {B}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Windows, WindowsKeyTest, ::testing::ValuesIn(windowsKeyCases), cases::byName);

// ---------------------------------------------------------------- lines

// Splits bytes into lines the way a line read does: "<end>" after a line
// end, the text kept before it.
std::string splitLines(const std::string& bytes, bool keyboard, console::KeyDecoder decoder = {})
{
    decoder.keyboard = keyboard;
    std::string lines;
    for (const char c : bytes) {
        switch (console::decodeLineByte(decoder, static_cast<unsigned char>(c))) {
            case console::LineByte::character:
                lines += c;
                break;
            case console::LineByte::end:
                lines += "<end>";
                break;
            case console::LineByte::endOfCrLf:
                lines.pop_back();
                lines += "<end>";
                break;
            case console::LineByte::dropped:
                break;
        }
    }
    return lines;
}

TEST(LineBytes, PipedCrIsTextUnlessCrLf)
{
    EXPECT_EQ(splitLines("a\rb\nFCO\r\n\r\r\n\nx\r", false), "a\rb<end>FCO<end>\r<end><end>x\r");
}

TEST(LineBytes, TerminalCrIsALineEndAndItsLfIsDropped)
{
    EXPECT_EQ(splitLines("ab\rcd\r\n\nx\n", true), "ab<end>cd<end><end>x<end>");
}

TEST(LineBytes, LfOfTheEnterThatEndedAKeyReadIsDropped)
{
    console::KeyDecoder decoder;
    EXPECT_EQ(console::decodeByte(decoder, '\r').key, keyEnter);
    EXPECT_EQ(splitLines("\nabc\n", false, decoder), "abc<end>");
}

}  // namespace
