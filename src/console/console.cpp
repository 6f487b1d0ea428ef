// The console operations over standard input and output, the same on every
// platform: what differs between platforms is behind platform.h, and what
// differs between kinds of terminal is in the terminal's file
// (terminal_reads.h).
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/platform.h"
#include "console/terminal_reads.h"

namespace console {

namespace {

using buffers::endInput;
using buffers::flushOutput;
using buffers::KeyBytes;
using buffers::keyResumed;
using buffers::write;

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
    // What fd is, once taken.
    std::optional<platform::Terminal> terminal;
    // How to tell the terminal what a read takes, where it can use it.
    void (*tellReading)(Reading) = nullptr;
    // A decimal number's read takes a comma as its point.
    bool commaIsPoint = false;
    // The last bytes read ended a piece of the terminal's (pieceEnded).
    bool pieceEnded = false;
    // What the read under way takes, and what the terminal was last told.
    Reading reading = Reading::choice;
    std::optional<Reading> told;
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
    // What fd is, once asked.
    std::optional<platform::Output> kind;
    // The text of the row the bytes handed to the system leave the cursor
    // on (a line's prompt row, when a line is read next), kept where the
    // program edits the lines typed.
    std::string row;

    void reset(int outputFd)
    {
        used = 0;
        fd = outputFd;
        failed = false;
        kind.reset();
        row.clear();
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

// What standard input is, taken once per descriptor, at its first read,
// before that read writes its prompt. The decoder keeps whether it is a
// keyboard, for keys and lines alike.
platform::Terminal inputKind()
{
    if (!input.terminal) {
        const platform::Input taken = platform::takeInput(input.fd);
        input.terminal = taken.terminal;
        input.tellReading = taken.tellReading;
        input.commaIsPoint = taken.commaIsPoint;
        input.decoder.keyboard = taken.terminal != platform::Terminal::none;
    }
    return *input.terminal;
}

// What standard output is, asked once per descriptor.
const platform::Output& outputKind()
{
    if (!output.kind) output.kind = platform::takeOutput(output.fd);
    return *output.kind;
}

// Whether the row the cursor is on is kept: where the program edits the
// lines typed on standard input itself, and, for what is written before
// the first read, until it is known.
bool rowKept() { return !input.terminal || *input.terminal == platform::Terminal::bytes; }

// Waits for more input once the buffer is used up. Whatever was written is
// flushed first: the user sees every prompt and echo while the program waits.
platform::Read refill(int timeoutMs)
{
    flushOutput();
    if (input.ended) return platform::Read::ended;
    const platform::ReadResult got = platform::readSome(input.fd, inputBytes, inputCapacity, timeoutMs);
    input.pieceEnded = got.outcome == platform::Read::bytes && got.pieceEnded;
    if (got.outcome == platform::Read::bytes) {
        input.begin = inputBytes;
        input.end = inputBytes + got.count;
    } else if (got.outcome != platform::Read::timedOut && got.outcome != platform::Read::resumed) {
        input.failed = got.outcome == platform::Read::failed;
        input.ended = true;
    }
    return got.outcome;
}

// Waits for more bytes of a key: nothing once they are in the buffer, or
// the key when there are none to come.
std::optional<int> awaitKeyBytes()
{
    if (input.ended || inputKind() == platform::Terminal::none) return buffers::awaitBytes();
    // The terminal learns what the read takes before the read waits.
    if (input.tellReading != nullptr && input.told != input.reading) {
        input.told = input.reading;
        input.tellReading(input.reading);
    }
    return terminal::awaitKey();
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

// A key read that has to wait for input, or to decode more than one byte;
// a stop while it waits changes nothing for it.
int decodeKeyPastStops()
{
    for (;;) {
        const int key = decodeKeyRecording([](unsigned char) {});
        if (key != keyResumed) return key;
    }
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

// Takes a line's bytes from the buffer, up to its line end or the
// buffer's end, and says what the last byte taken was (dropped for none);
// started once one is more than a dropped LF. The buffered bytes are
// walked in locals: a character stored could change a global as far as the
// compiler knows, which would then load the position again for each byte.
LineByte takeLineBytes(Line& line, bool& started)
{
    const unsigned char* next = input.begin;
    const unsigned char* const end = input.end;
    LineByte kind = LineByte::dropped;
    while (next != end) {
        const unsigned char byte = *next++;
        kind = decodeLineByte(input.decoder, byte);
        if (kind == LineByte::dropped) continue;
        started = true;
        if (kind != LineByte::character) break;
        append(line, byte);
    }
    input.begin = next;
    return kind;
}

}  // namespace

namespace buffers {

void endInput()
{
    input.ended = true;
    input.begin = input.end;
}

// A screen that cannot be written ends the session: the program reads no
// more keys for it.
void flushOutput()
{
    if (output.used == 0) return;
    if (!output.failed) {
        if (rowKept()) keepRow(output.bytes, output.used);
        if (!platform::writeAll(output.fd, output.bytes, output.used)) {
            output.failed = true;
            endInput();
        }
    }
    output.used = 0;
}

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

std::string cursorRow() { return rowAfter(output.row, output.bytes, output.used); }

bool inputEnded() { return input.ended; }
int inputFd() { return input.fd; }
int outputFd() { return output.fd; }
bool outputTakesEscapes() { return outputKind().takesEscapes; }
KeyDecoder& decoder() { return input.decoder; }
LineHistory& history() { return input.history; }

std::optional<int> awaitBytes()
{
    // A key unfinished at the end of the piece its bytes came in is
    // complete at once, as after the escape timeout: the next piece is a
    // key of its own, however soon it comes.
    if (input.pieceEnded && waitsWithTimeout(input.decoder)) {
        input.pieceEnded = false;
        return decodeNoMoreBytes(input.decoder);
    }
    const platform::Read outcome = refill(waitsWithTimeout(input.decoder) ? escapeTimeoutMs : -1);
    if (outcome == platform::Read::bytes) return std::nullopt;
    if (outcome == platform::Read::resumed) return keyResumed;
    const int key = decodeNoMoreBytes(input.decoder);
    return key == keyPending ? keyEndOfInput : key;
}

int decodeKey(KeyBytes& key)
{
    return decodeKeyRecording([&key](unsigned char byte) {
        if (key.size < KeyBytes::most) key.bytes[key.size++] = byte;
    });
}

// Reads a line as its bytes come: from a pipe or a file, whole from a
// console's own line mode, or from a terminal whose settings can no longer
// be read.
bool readLineAsItComes(Line& line)
{
    line.length = 0;
    bool started = false;
    for (;;) {
        if (input.begin == input.end && refill(-1) != platform::Read::bytes) break;
        const LineByte kind = takeLineBytes(line, started);
        if (kind == LineByte::character || kind == LineByte::dropped) continue;
        if (kind == LineByte::endOfCrLf) --line.length;
        break;
    }
    if (!started) return false;
    terminate(line);
    return true;
}

void store(Line& line, std::string_view text)
{
    line.length = text.size();
    std::memcpy(line.text, text.data(), text.size() < mostStored ? text.size() : mostStored);
    terminate(line);
}

}  // namespace buffers

int readKey(Reading reading)
{
    // Most keys are one byte already buffered, a printable character or an
    // Enter: decoded here, inline in the entries; any other key takes the
    // loop that can wait, which alone tells the terminal what the read
    // takes.
    if (input.begin != input.end) {
        const int key = decodePlainByte(input.decoder, *input.begin);
        if (key != keyPending) {
            ++input.begin;
            return key;
        }
    }
    input.reading = reading;
    // The keys of a line's own mean nothing elsewhere.
    const int key = decodeKeyPastStops();
    return isLineKey(key) ? keyNoCharacter : key;
}

bool readLine(Line& line)
{
    input.reading = Reading::text;
    if (!input.ended && inputKind() != platform::Terminal::none) return terminal::readLine(line);
    return buffers::readLineAsItComes(line);
}

void clearScreen()
{
    const platform::Output& kind = outputKind();
    if (kind.clearByCalls != nullptr) {
        flushOutput();
        kind.clearByCalls(output.fd);
        return;
    }
    const std::string_view bytes = platform::clearingBytes(kind.takesEscapes);
    write(bytes.data(), bytes.size());
}

bool pause()
{
    writeText(pausePrompt);
    if (readKey() == keyEndOfInput) return false;
    writeText("\n");
    return true;
}

// Almost every text is a literal that fits in the room left: one copy, of
// a length the compiler knows wherever the write is inlined. The rest, a
// text at the buffer's end once in 64 KiB, goes a character at a time:
// with write there instead, GCC's link-time inliner copies write into
// this body, which then grows past what it copies into each caller
// (10,936 instructions a ticket in a piped session, against 9,140).
void writeText(const char* text)
{
    const std::size_t size = std::strlen(text);
    if (size > outputCapacity - output.used) {
        for (std::size_t i = 0; i < size; ++i) writeChar(text[i]);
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

bool commaIsPoint()
{
    inputKind();
    return input.commaIsPoint;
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
    platform::giveBackTerminal();
    input.reset(inputFd);
    output.reset(outputFd);
}

}  // namespace console
