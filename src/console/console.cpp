// The console operations over standard input and output, the same on every
// platform; what differs between platforms is behind platform.h.
//
// The escape sequences this file writes:
//   ESC [ H    cursor to the top left
//   ESC [ 2 J  erase the screen
//   ESC [ 3 J  erase the scrollback
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_bytes.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/platform.h"

namespace console {

namespace {

constexpr char clearSequence[] = "\x1b[H\x1b[2J\x1b[3J";
constexpr char formFeed[] = "\f";
constexpr char pausePrompt[] = "Premere un tasto per continuare . . . ";

constexpr std::size_t inputCapacity = std::size_t{64} * 1024;
constexpr std::size_t outputCapacity = std::size_t{64} * 1024;

// The console's state is kept in this file, not passed around: a process
// has one standard input and one standard output. (The signal handlers
// keep what they need of the terminal themselves, in platform_posix.cpp.)

// Bytes read from standard input and not yet used, shared by key and line
// reads, and the decoder that turns them into keys and lines.
struct Input {
    int fd = 0;
    // The bytes not yet used, in inputBytes.
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    bool ended = false;
    // Input ended because standard input could not be read.
    bool failed = false;
    // Whether fd is a terminal has been asked: the decoder keeps the answer.
    bool asked = false;
    // Whether the program edits the lines typed on fd, once asked.
    std::optional<bool> linesEdited;
    KeyDecoder decoder;
    // The lines typed at the run's prompts, which Up and Down bring back.
    LineHistory history;

    void reset(int inputFd)
    {
        *this = Input{};
        fd = inputFd;
    }
};

// Bytes written and not yet handed to the system, where they go, and how
// it fared.
struct Output {
    char bytes[outputCapacity];
    std::size_t used = 0;
    int fd = 1;
    bool failed = false;
    // The text of the row the bytes handed to the system leave the cursor
    // on (a line's prompt row, when a line is read next), kept where the
    // program edits the lines typed.
    std::string row;
    // How the screen is cleared, once the first clear has asked.
    std::optional<platform::Clearing> clearing;

    void reset(int outputFd)
    {
        used = 0;
        fd = outputFd;
        failed = false;
        row.clear();
        clearing.reset();
    }
};

unsigned char inputBytes[inputCapacity];
Input input;
Output output;

// The most of a row kept for a line's prompt: a prompt's row is short.
constexpr std::size_t mostRowKept = 256;

// The text of the row the cursor is on once data is written after the
// bytes whose row is row.
std::string rowAfter(const std::string& row, const char* data, std::size_t size)
{
    const bool newRow =
        std::any_of(data, data + size, [](char byte) { return byte == '\n' || byte == '\r'; });
    return newRow ? rowOf(data, size) : row + rowOf(data, size);
}

// Keeps the text of the row that data, handed to the system, leaves the
// cursor on.
void keepRow(const char* data, std::size_t size)
{
    output.row = rowAfter(output.row, data, size);
    if (output.row.size() > mostRowKept) output.row.clear();
}

bool inputIsTerminal();

// Whether the program edits the lines typed on standard input itself: a
// terminal's that does not edit them in its own line mode.
bool linesEdited()
{
    if (!input.linesEdited)
        input.linesEdited = inputIsTerminal() && platform::lineEditingOf(input.fd).has_value();
    return *input.linesEdited;
}

// Reads nothing more: what is buffered is dropped, and every read from now
// on finds the end of input.
void endInput()
{
    input.ended = true;
    input.begin = input.end;
}

// Hands the buffered bytes to the system and empties the buffer. A screen
// that cannot be written ends the session: the program reads no more
// keys for it.
void flushOutput()
{
    if (output.used == 0) return;
    if (!output.failed) {
        if (linesEdited()) keepRow(output.bytes, output.used);
        if (!platform::writeAll(output.fd, output.bytes, output.used)) {
            output.failed = true;
            endInput();
        }
    }
    output.used = 0;
}

// Copies bytes to the buffer, handing it to the system as it fills up.
void write(const char* data, std::size_t size)
{
    while (size > 0) {
        if (output.used == outputCapacity) flushOutput();
        const std::size_t room = outputCapacity - output.used;
        const std::size_t part = size < room ? size : room;
        std::memcpy(output.bytes + output.used, data, part);
        output.used += part;
        data += part;
        size -= part;
    }
}

// Whether standard input is a terminal, asked of the platform once per
// descriptor, before its first byte is read (every read holds the terminal
// first). The decoder keeps the answer, for keys and lines alike.
bool inputIsTerminal()
{
    if (!input.asked) {
        input.decoder.keyboard = platform::isTerminal(input.fd);
        input.asked = true;
    }
    return input.decoder.keyboard;
}

// Holds the terminal in the mode of a read that is about to wait. Called
// before whatever was written is flushed, so that what is typed the moment
// a prompt shows already meets the mode.
void holdTerminal(platform::Mode mode)
{
    if (!input.ended && inputIsTerminal()) platform::holdMode(input.fd, mode);
}

// Waits for more input once the buffer is used up. Whatever was written is
// flushed first: the user sees every prompt and echo while the program waits.
platform::Read refill(int timeoutMs)
{
    flushOutput();
    if (input.ended) return platform::Read::ended;
    const platform::ReadResult got = platform::readSome(input.fd, inputBytes, inputCapacity, timeoutMs);
    if (got.outcome == platform::Read::bytes) {
        input.begin = inputBytes;
        input.end = inputBytes + got.count;
    } else if (got.outcome != platform::Read::timedOut && got.outcome != platform::Read::resumed) {
        input.failed = got.outcome == platform::Read::failed;
        input.ended = true;
    }
    return got.outcome;
}

// A key from the terminal's own key read, where it has one (see
// platform::readTerminalKey) and no bytes of a started key wait in the
// buffer.
std::optional<int> readTerminalKey()
{
    if (input.ended || !inputIsTerminal() || !atRest(input.decoder)) return std::nullopt;
    flushOutput();
    const std::optional<int> key = platform::readTerminalKey(input.fd);
    if (!key) return key;
    keyReadElsewhere(input.decoder);
    if (*key == keyEndOfInput) input.ended = true;
    return key;
}

// Not a key: the program went on after a stop while a key was awaited.
constexpr int keyResumed = -3;

// Waits for more bytes of a key: nothing once they are in the buffer, or
// the key when there are none to come: the terminal's own key read's, or
// what the decoder makes of the end of input or of the Escape timeout.
std::optional<int> awaitKeyBytes()
{
    holdTerminal(platform::Mode::keyRead);
    if (std::optional<int> key = readTerminalKey()) return key;
    // From a keyboard the bytes of one key come together, and a pause ends
    // the key; other input is read as it comes, whatever its timing.
    const platform::Read outcome = refill(waitsWithTimeout(input.decoder) ? escapeTimeoutMs : -1);
    if (outcome == platform::Read::bytes) return std::nullopt;
    if (outcome == platform::Read::resumed) return keyResumed;
    const int key = decodeNoMoreBytes(input.decoder);
    return key == keyPending ? keyEndOfInput : key;
}

// Decodes a key from the buffered bytes and those still to come; record
// sees each byte the key consumes.
template <typename Record>
int decodeKeyRecording(Record record)
{
    for (;;) {
        if (input.begin == input.end) {
            if (const std::optional<int> key = awaitKeyBytes()) return *key;
        }
        const unsigned char byte = *input.begin;
        const Decoded decoded = decodeByte(input.decoder, byte);
        if (decoded.consumed) {
            record(byte);
            ++input.begin;
        }
        if (decoded.key != keyPending) return decoded.key;
    }
}

// A key read that has to wait for input, or to decode more than one byte.
int decodeKey()
{
    for (;;) {
        const int key = decodeKeyRecording([](unsigned char) {});
        if (key != keyResumed) return key;
    }
}

// The bytes of a key, as far as a character beyond ASCII has them.
struct KeyBytes {
    static constexpr std::size_t most = 4;
    unsigned char bytes[most];
    std::size_t size = 0;
};

int decodeKey(KeyBytes& key)
{
    return decodeKeyRecording([&key](unsigned char byte) {
        if (key.size < KeyBytes::most) key.bytes[key.size++] = byte;
    });
}

// The most bytes a line stores: its text ends with a terminator.
constexpr std::size_t mostStored = lineCapacity - 1;

// Stores one byte of a line, as far as there is room; the length counts
// every byte.
void append(Line& line, unsigned char byte)
{
    if (line.length < mostStored) line.text[line.length] = static_cast<char>(byte);
    ++line.length;
}

// Ends the stored text of a line after the characters it holds.
void terminate(Line& line) { line.text[line.length < mostStored ? line.length : mostStored] = '\0'; }

// The key of an editing character of the terminal.
int keyOfEditing(int character)
{
    if (character == platform::noEditingCharacter) return noEditingKey;
    return keyOfByte(static_cast<unsigned char>(character));
}

EditingKeys editingKeysOf(const platform::LineEditing& editing)
{
    return {keyOfEditing(editing.erase),
            keyOfEditing(editing.kill),
            keyOfEditing(editing.wordErase),
            keyOfEditing(editing.endOfFile),
            keyOfEditing(editing.reprint),
            keyOfEditing(editing.literalNext),
            editing.echo};
}

void writeEdited(void* /*context*/, const char* data, std::size_t size) { write(data, size); }

// How the screen is cleared, asked of the platform once per descriptor.
platform::Clearing clearing()
{
    if (!output.clearing) output.clearing = platform::clearingOf(output.fd);
    return *output.clearing;
}

// The window a line is edited in: one cleared with a form feed takes no
// escape sequence that moves the cursor either.
Window window()
{
    const platform::WindowSize size = platform::windowSizeOf(output.fd);
    const auto known = [](int count) { return count > 0 ? static_cast<std::size_t>(count) : 0; };
    return {known(size.columns), known(size.rows), clearing() == platform::Clearing::escapeSequences};
}

// The line drawn again after a stop, with the editing characters of the
// terminal as it is now: the user may have run stty meanwhile.
void drawAfterAStop(LineEditor& editor)
{
    if (const std::optional<platform::LineEditing> now = platform::lineEditingOf(input.fd)) {
        useKeys(editor, editingKeysOf(*now));
    }
    drawAgain(editor, window());
}

// Reads a line typed on a terminal, with the program's own echo and
// editing; its keys are decoded as every key is, so that a key with no
// character, a reply or a paste marker, has no part in it. After a stop the
// line is drawn again, with the editing characters of the terminal as it
// is then; after a resize, at the next key.
bool readEditedLine(Line& line, const platform::LineEditing& editing)
{
    LineEditor editor;
    startLine(editor, editingKeysOf(editing), window(), rowAfter(output.row, output.bytes, output.used),
              &input.history, writeEdited, nullptr);
    input.decoder.altCharacters = true;
    bool ended = false;
    for (;;) {
        KeyBytes bytes;
        const int key = decodeKey(bytes);
        if (key == keyResumed) {
            drawAfterAStop(editor);
            continue;
        }
        if (key == keyEndOfInput) {
            ended = lineOf(editor).empty();
            break;
        }
        if (platform::windowResized(output.fd)) drawAgain(editor, window());
        const Edited edited = editLine(editor, key, bytes.bytes, bytes.size);
        if (edited == Edited::ended) break;
        if (edited == Edited::endOfInput) {
            endInput();
            ended = true;
            break;
        }
    }
    input.decoder.altCharacters = false;
    if (ended) return false;
    const std::string_view text = lineOf(editor);
    line.length = text.size();
    std::memcpy(line.text, text.data(), text.size() < mostStored ? text.size() : mostStored);
    terminate(line);
    return true;
}

// Reads a line as its bytes come, from a pipe or a file, or whole from a
// terminal's own line mode (the Windows console's).
bool readLineAsItComes(Line& line)
{
    line.length = 0;
    bool started = false;
    for (;;) {
        if (input.begin == input.end) {
            holdTerminal(platform::Mode::lineRead);
            if (refill(-1) != platform::Read::bytes) break;
        }
        const unsigned char byte = *input.begin++;
        const LineByte kind = decodeLineByte(input.decoder, byte);
        if (kind == LineByte::dropped) continue;
        started = true;
        if (kind == LineByte::character) {
            append(line, byte);
            continue;
        }
        if (kind == LineByte::endOfCrLf) --line.length;
        break;
    }
    if (!started) return false;
    terminate(line);
    return true;
}

}  // namespace

int readKey()
{
    // Most keys are one byte already buffered, a printable character or an
    // Enter: decoded here, inline in the entries; any other key takes the
    // loop that can wait.
    if (input.begin != input.end) {
        const int key = decodePlainByte(input.decoder, *input.begin);
        if (key != keyPending) {
            ++input.begin;
            return key;
        }
    }
    // The keys of a line's own mean nothing elsewhere.
    const int key = decodeKey();
    return isLineKey(key) ? keyNoCharacter : key;
}

bool readLine(Line& line)
{
    // The key reads of an edited line hold the terminal as every key read
    // does.
    if (!input.ended && inputIsTerminal()) {
        if (const std::optional<platform::LineEditing> editing = platform::lineEditingOf(input.fd))
            return readEditedLine(line, *editing);
    }
    return readLineAsItComes(line);
}

void clearScreen()
{
    switch (clearing()) {
        case platform::Clearing::escapeSequences:
            writeText(clearSequence);
            return;
        case platform::Clearing::systemCalls:
            flushOutput();
            platform::clearWithSystemCalls(output.fd);
            return;
        case platform::Clearing::formFeed:
            writeText(formFeed);
            return;
    }
}

bool pause()
{
    writeText(pausePrompt);
    if (readKey() == keyEndOfInput) return false;
    writeText("\n");
    return true;
}

// Almost every text is a literal that fits in the room left: one copy, of
// a length the compiler knows wherever the write is inlined. Its body is
// that copy and the call of write for the rest, small enough for
// link-time optimization to copy it into each caller, across files.
void writeText(const char* text)
{
    const std::size_t size = std::strlen(text);
    if (size > outputCapacity - output.used) {
        write(text, size);
        return;
    }
    std::memcpy(output.bytes + output.used, text, size);
    output.used += size;
}

void writeChar(char character)
{
    if (output.used == outputCapacity) flushOutput();
    output.bytes[output.used++] = character;
}

void writeInt(std::int32_t value)
{
    // Room for "-2147483648".
    constexpr std::size_t intCapacity = 16;
    char digits[intCapacity];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    write(digits, static_cast<std::size_t>(result.ptr - digits));
}

void writeReal(float value)
{
    // Room for "-1.17549e-38" and the like.
    constexpr std::size_t realCapacity = 32;
    char digits[realCapacity];
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
    // to_chars for a double came with libc++ 14; an older one (Emscripten
    // 3.1's is 13) gets snprintf, which writes the same text in the "C"
    // locale that the program never leaves.
    const int length = std::snprintf(digits, sizeof digits, "%.6g", static_cast<double>(value));
#else
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::general, 6);
    const auto length = result.ptr - digits;
#endif
    write(digits, static_cast<std::size_t>(length));
}

void lineEnd() { writeChar('\n'); }

void reportError(const char* message)
{
    flushOutput();
    platform::writeAll(2, message, std::strlen(message));
    platform::writeAll(2, "\n", 1);
}

bool inputFailed() { return input.failed; }

bool finishOutput()
{
    flushOutput();
    return !output.failed;
}

void useDescriptors(int inputFd, int outputFd)
{
    flushOutput();
    platform::releaseTerminal();
    input.reset(inputFd);
    output.reset(outputFd);
}

}  // namespace console
