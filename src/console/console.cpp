// The console operations over standard input and output, the same on every
// platform; what differs between platforms is behind platform.h.
//
// The escape sequences this file writes:
//   ESC [ H    cursor to the top left
//   ESC [ 2 J  erase the screen
//   ESC [ 3 J  erase the scrollback
#include "console/console.h"

#include <charconv>
#include <cstring>

#include "console/key_decoder.h"
#include "console/platform.h"

namespace console {

namespace {

constexpr char clearSequence[] = "\x1b[H\x1b[2J\x1b[3J";
constexpr char formFeed[] = "\f";
constexpr char pausePrompt[] = "Premere un tasto per continuare . . . ";

constexpr std::size_t inputCapacity = std::size_t{64} * 1024;
constexpr std::size_t outputCapacity = std::size_t{64} * 1024;

// Bytes read from standard input and not yet used, shared by key and line
// reads, and the decoder that turns them into keys.
struct Input {
    int fd = 0;
    unsigned char buffer[inputCapacity];
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    // Input ended because standard input could not be read.
    bool failed = false;
    // -1 until the first read asks whether fd is a terminal.
    int terminal = -1;
    KeyDecoder decoder;
};

// How clearScreen empties the screen; unknown until the first clear asks.
enum class Clearing { unknown, escapeSequence, systemCalls, formFeed };

// Bytes written and not yet handed to the system.
struct Output {
    int fd = 1;
    char buffer[outputCapacity];
    std::size_t used = 0;
    bool failed = false;
    Clearing clearing = Clearing::unknown;
};

Input input;
Output output;

void flushOutput()
{
    if (output.used == 0) return;
    if (!output.failed && !platform::writeAll(output.fd, output.buffer, output.used)) {
        output.failed = true;
    }
    output.used = 0;
}

// Copies what does not fit in the room left, flushing each time the buffer
// fills up.
void writeInParts(const char* data, std::size_t size)
{
    while (size > 0) {
        if (output.used == outputCapacity) flushOutput();
        const std::size_t room = outputCapacity - output.used;
        const std::size_t part = size < room ? size : room;
        std::memcpy(output.buffer + output.used, data, part);
        output.used += part;
        data += part;
        size -= part;
    }
}

// Almost every write is a few bytes that fit in the room left: then it is a
// single copy, kept apart from the loop so that it stays cheap.
void write(const char* data, std::size_t size)
{
    if (size > outputCapacity - output.used) {
        writeInParts(data, size);
        return;
    }
    std::memcpy(output.buffer + output.used, data, size);
    output.used += size;
}

bool inputIsTerminal()
{
    if (input.terminal < 0) input.terminal = platform::isTerminal(input.fd) ? 1 : 0;
    return input.terminal == 1;
}

// Holds the terminal in key-read mode from the first time a key read has
// to wait until the key is complete.
struct KeyReadMode {
    bool active = false;
    void enter()
    {
        if (!active && inputIsTerminal()) active = platform::beginKeyRead(input.fd);
    }
    ~KeyReadMode()
    {
        if (active) platform::endKeyRead(input.fd);
    }
};

enum class Fill { bytes, timedOut, ended };

// Waits for more input once the buffer is used up. Whatever was written is
// flushed first: the user sees every prompt and echo while the program waits.
// A key read takes key-read mode before that, so a key typed the moment its
// prompt shows is not echoed by the terminal as well.
Fill refill(KeyReadMode* mode, int timeoutMs)
{
    if (!input.ended && mode != nullptr) mode->enter();
    flushOutput();
    if (input.ended) return Fill::ended;
    const long got = platform::readSome(input.fd, input.buffer, inputCapacity, timeoutMs);
    if (got == platform::readTimedOut) return Fill::timedOut;
    if (got <= 0) {
        input.failed = got == platform::readFailed;
        input.ended = true;
        return Fill::ended;
    }
    input.begin = 0;
    input.end = static_cast<std::size_t>(got);
    return Fill::bytes;
}

// A key from the terminal's own key read, where it has one (see
// platform::readTerminalKey) and no bytes of a started key wait in the
// buffer; noTerminalKeys otherwise.
int readTerminalKey()
{
    if (input.ended || !inputIsTerminal() || input.decoder.stage != KeyDecoder::Stage::ground) {
        return platform::noTerminalKeys;
    }
    flushOutput();
    const int key = platform::readTerminalKey(input.fd);
    if (key == platform::noTerminalKeys) return key;
    // A whole key is the last thing read: an LF now is not the end of a CRLF.
    input.decoder.afterCr = false;
    if (key == keyEndOfInput) input.ended = true;
    return key;
}

// The next byte of a line, or -1 at end of input.
int takeLineByte()
{
    if (input.begin == input.end && refill(nullptr, -1) != Fill::bytes) return -1;
    return input.buffer[input.begin++];
}

}  // namespace

int readKey()
{
    KeyReadMode mode;
    for (;;) {
        if (input.begin == input.end) {
            // Key-read mode before anything is flushed (see refill). A
            // terminal with keys of its own has no mode to take.
            if (!input.ended) mode.enter();
            if (const int key = readTerminalKey(); key != platform::noTerminalKeys) return key;
            const int timeout = waitsWithTimeout(input.decoder) ? escapeTimeoutMs : -1;
            if (refill(&mode, timeout) != Fill::bytes) {
                const int key = decodeNoMoreBytes(input.decoder);
                return key == keyPending ? keyEndOfInput : key;
            }
        }
        const Decoded decoded = decodeByte(input.decoder, input.buffer[input.begin]);
        if (decoded.consumed) ++input.begin;
        if (decoded.key != keyPending) return decoded.key;
    }
}

bool readLine(Line& line)
{
    constexpr std::size_t room = lineCapacity - 1;
    line.length = 0;
    bool started = false;
    bool lastWasCr = false;
    for (;;) {
        const int byte = takeLineByte();
        if (byte < 0) {
            if (!started) return false;
            break;
        }
        // The LF of a CRLF whose CR was read as Enter by a key read.
        const bool afterCr = input.decoder.afterCr;
        input.decoder.afterCr = false;
        if (byte == '\n' && afterCr && !started) continue;
        started = true;
        if (byte == '\n') {
            if (lastWasCr) --line.length;
            break;
        }
        if (line.length < room) line.text[line.length] = static_cast<char>(byte);
        ++line.length;
        lastWasCr = byte == '\r';
    }
    line.text[line.length < room ? line.length : room] = '\0';
    return true;
}

void clearScreen()
{
    if (output.clearing == Clearing::unknown) {
        if (platform::usesScreenControl(output.fd)) {
            output.clearing = Clearing::escapeSequence;
        } else if (platform::clearsWithSystemCalls(output.fd)) {
            output.clearing = Clearing::systemCalls;
        } else {
            output.clearing = Clearing::formFeed;
        }
    }
    switch (output.clearing) {
        case Clearing::escapeSequence:
            writeText(clearSequence);
            break;
        case Clearing::systemCalls:
            flushOutput();
            platform::clearWithSystemCalls(output.fd);
            break;
        default:
            writeText(formFeed);
            break;
    }
}

bool pause()
{
    writeText(pausePrompt);
    if (readKey() == keyEndOfInput) return false;
    writeText("\n");
    return true;
}

void writeText(const char* text) { write(text, std::strlen(text)); }

void writeChar(char character)
{
    if (output.used == outputCapacity) flushOutput();
    output.buffer[output.used++] = character;
}

void writeInt(std::int32_t value)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    write(digits, static_cast<std::size_t>(result.ptr - digits));
}

void writeReal(float value)
{
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::general, 6);
    write(digits, static_cast<std::size_t>(result.ptr - digits));
}

void lineEnd() { writeText("\n"); }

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
    input.fd = inputFd;
    input.begin = input.end = 0;
    input.ended = false;
    input.failed = false;
    input.terminal = -1;
    input.decoder = KeyDecoder{};
    output.fd = outputFd;
    output.failed = false;
    output.clearing = Clearing::unknown;
}

}  // namespace console
