// The console operations over standard input and output, the same on every
// platform; what differs between platforms is behind platform.h.
//
// The escape sequences this file writes:
//   ESC [ H    cursor to the top left
//   ESC [ 2 J  erase the screen
//   ESC [ 3 J  erase the scrollback
#include "console/console.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "console/key_decoder.h"
#include "console/output_buffer.h"
#include "console/platform.h"

namespace console {

namespace detail {

OutputBuffer outputBuffer;

}  // namespace detail

namespace {

constexpr char clearSequence[] = "\x1b[H\x1b[2J\x1b[3J";
constexpr char formFeed[] = "\f";
constexpr char pausePrompt[] = "Premere un tasto per continuare . . . ";

constexpr std::size_t inputCapacity = std::size_t{64} * 1024;

// The console's state is kept in this file, not passed around: a process
// has one standard input and one standard output. (The signal handlers
// keep what they need of the terminal themselves, in platform_posix.cpp.)

// Bytes read from standard input and not yet used, shared by key and line
// reads, and the decoder that turns them into keys and lines.
struct Input {
    int fd = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    // Input ended because standard input could not be read.
    bool failed = false;
    // -1 until the first read asks whether fd is a terminal.
    int terminal = -1;
    KeyDecoder decoder;

    void reset(int inputFd)
    {
        *this = Input{};
        fd = inputFd;
    }
};

// How clearScreen empties the screen; unknown until the first clear asks.
enum class Clearing { unknown, escapeSequence, systemCalls, formFeed };

// Where the output buffer goes, and how it fared.
struct Output {
    int fd = 1;
    bool failed = false;
    Clearing clearing = Clearing::unknown;

    void reset(int outputFd)
    {
        *this = Output{};
        fd = outputFd;
    }
};

unsigned char inputBytes[inputCapacity];
Input input;
Output output;

bool inputIsTerminal()
{
    if (input.terminal < 0) input.terminal = platform::isTerminal(input.fd) ? 1 : 0;
    return input.terminal == 1;
}

// Holds the terminal in a mode for one read, from the first time the read
// has to wait until it is complete.
class TerminalMode {
public:
    explicit TerminalMode(platform::Mode mode) : mode_(mode) {}
    ~TerminalMode()
    {
        if (active_) platform::endMode();
    }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // Called before whatever was written is flushed, so that what is typed
    // the moment a prompt shows already meets the mode.
    void enter()
    {
        if (entered_ || input.ended) return;
        entered_ = true;
        active_ = inputIsTerminal() && platform::beginMode(input.fd, mode_);
    }

private:
    platform::Mode mode_;
    bool entered_ = false;
    bool active_ = false;
};

// Waits for more input once the buffer is used up. Whatever was written is
// flushed first: the user sees every prompt and echo while the program waits.
platform::Read refill(int timeoutMs)
{
    detail::flushOutput();
    if (input.ended) return platform::Read::ended;
    const platform::ReadResult got = platform::readSome(input.fd, inputBytes, inputCapacity, timeoutMs);
    if (got.outcome == platform::Read::bytes) {
        input.begin = 0;
        input.end = got.count;
    } else if (got.outcome != platform::Read::timedOut) {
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
    detail::flushOutput();
    const std::optional<int> key = platform::readTerminalKey(input.fd);
    if (!key) return key;
    keyReadElsewhere(input.decoder);
    if (*key == keyEndOfInput) input.ended = true;
    return key;
}

// Waits for more bytes of a key: nothing once they are in the buffer, or
// the key when there are none to come: the terminal's own key read's, or
// what the decoder makes of the end of input or of the Escape timeout.
std::optional<int> awaitKeyBytes(TerminalMode& mode)
{
    mode.enter();
    if (std::optional<int> key = readTerminalKey()) return key;
    // From a keyboard the bytes of one key come together, and a pause ends
    // the key; other input is read as it comes, whatever its timing.
    if (refill(waitsWithTimeout(input.decoder) ? escapeTimeoutMs : -1) == platform::Read::bytes)
        return std::nullopt;
    const int key = decodeNoMoreBytes(input.decoder);
    return key == keyPending ? keyEndOfInput : key;
}

// A key read that has to wait for input, or to decode more than one byte.
int decodeKey()
{
    TerminalMode mode(platform::Mode::keyRead);
    // Keys typed at a terminal end where their bytes pause.
    input.decoder.keyboard = inputIsTerminal();
    for (;;) {
        if (input.begin == input.end) {
            if (const std::optional<int> key = awaitKeyBytes(mode)) return *key;
        }
        const Decoded decoded = decodeByte(input.decoder, inputBytes[input.begin]);
        if (decoded.consumed) ++input.begin;
        if (decoded.key != keyPending) return decoded.key;
    }
}

// The most characters a line stores: its text ends with a terminator.
constexpr std::size_t mostStored = lineCapacity - 1;

// Stores one character of a line, as far as there is room; the length
// counts every character.
void append(Line& line, unsigned char byte)
{
    if (line.length < mostStored) line.text[line.length] = static_cast<char>(byte);
    ++line.length;
}

// Ends the stored text of a line after the characters it holds.
void terminate(Line& line) { line.text[line.length < mostStored ? line.length : mostStored] = '\0'; }

}  // namespace

namespace detail {

void flushOutput()
{
    if (outputBuffer.used == 0) return;
    if (!output.failed && !platform::writeAll(output.fd, outputBuffer.bytes, outputBuffer.used)) {
        output.failed = true;
    }
    outputBuffer.used = 0;
}

void writeInParts(const char* data, std::size_t size)
{
    while (size > 0) {
        if (outputBuffer.used == outputCapacity) flushOutput();
        const std::size_t room = outputCapacity - outputBuffer.used;
        const std::size_t part = size < room ? size : room;
        std::memcpy(outputBuffer.bytes + outputBuffer.used, data, part);
        outputBuffer.used += part;
        data += part;
        size -= part;
    }
}

}  // namespace detail

int readKey()
{
    // Most keys are one byte that is already buffered.
    if (input.begin != input.end) {
        if (const int key = decodeWholeKey(input.decoder, inputBytes[input.begin]); key != keyPending) {
            ++input.begin;
            return key;
        }
    }
    return decodeKey();
}

bool readLine(Line& line)
{
    TerminalMode mode(platform::Mode::lineRead);
    // On a terminal Enter ends the line, whether it arrives as LF or as CR.
    const bool crEndsLine = inputIsTerminal();
    line.length = 0;
    bool started = false;
    for (;;) {
        if (input.begin == input.end) {
            mode.enter();
            if (refill(-1) != platform::Read::bytes) break;
        }
        const unsigned char byte = inputBytes[input.begin++];
        const LineByte kind = decodeLineByte(input.decoder, byte, crEndsLine);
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

void clearScreen()
{
    if (output.clearing == Clearing::unknown) {
        output.clearing =
            platform::usesScreenControl(output.fd) ? Clearing::escapeSequence : Clearing::systemCalls;
    }
    if (output.clearing == Clearing::escapeSequence) {
        writeText(clearSequence);
        return;
    }
    if (output.clearing == Clearing::systemCalls) {
        detail::flushOutput();
        if (platform::clearWithSystemCalls(output.fd)) return;
        // Output with no such calls gets a form feed, from now on.
        output.clearing = Clearing::formFeed;
    }
    writeText(formFeed);
}

bool pause()
{
    writeText(pausePrompt);
    if (readKey() == keyEndOfInput) return false;
    writeText("\n");
    return true;
}

void writeInt(std::int32_t value)
{
    // Room for "-2147483648".
    constexpr std::size_t intCapacity = 16;
    char digits[intCapacity];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    detail::write(digits, static_cast<std::size_t>(result.ptr - digits));
}

// to_chars for a double came with libc++ 14; an older libc++ (Emscripten
// 3.1's is 13) gets snprintf, which writes the same text in the "C" locale
// that the program never leaves.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
void writeReal(float value)
{
    // Room for "-1.17549e-38" and the like.
    constexpr std::size_t realCapacity = 32;
    char digits[realCapacity];
    const int length = std::snprintf(digits, sizeof digits, "%.6g", static_cast<double>(value));
    detail::write(digits, static_cast<std::size_t>(length));
}
#else
void writeReal(float value)
{
    // Room for "-1.17549e-38" and the like.
    constexpr std::size_t realCapacity = 32;
    char digits[realCapacity];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::general, 6);
    detail::write(digits, static_cast<std::size_t>(result.ptr - digits));
}
#endif

void lineEnd() { writeChar('\n'); }

void reportError(const char* message)
{
    detail::flushOutput();
    platform::writeAll(2, message, std::strlen(message));
    platform::writeAll(2, "\n", 1);
}

bool inputFailed() { return input.failed; }

bool finishOutput()
{
    detail::flushOutput();
    return !output.failed;
}

void useDescriptors(int inputFd, int outputFd)
{
    detail::flushOutput();
    input.reset(inputFd);
    output.reset(outputFd);
}

}  // namespace console
