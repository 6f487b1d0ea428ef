// libFuzzer target: arbitrary bytes as standard input to the key decoder,
// to each entry routine and to a whole session, with property checks.
//
// Properties checked on every input (a failure aborts, and libFuzzer keeps
// the input that caused it):
//   - decoding the bytes whole (console::readKey over one read of them all),
//     one byte per read (console::readKey over a packet socket) and byte by
//     byte (the pure decoder, its keys of a line's own taken as a key read
//     gives them) gives the same keys, each an ASCII code or keyNoCharacter
//     or keyBeyondAscii;
//   - the pure decoder gives the same keys for bytes typed at a keyboard
//     with no pause, unless they hold ESC [ M or its CSI in 8 bits (a mouse
//     click there) or ESC ESC (there the start of a key with Alt), or are
//     more than maxStringBytes (where a pipe's control string may reach its
//     bound). Typed with a pause before every byte, each byte is a key by
//     itself, as console::keyOfByte has it, but for the LF of a CRLF, and
//     for a raw C1 control that begins a longer key (CSI, SS3, a control
//     string's introducer), which alone is a key with no character, as
//     ESC [ alone is: the pause after it comes before any byte of text;
//   - no byte of a control string is a key: with the bytes after each form
//     of its introducer, the first key has no character; and with the bytes
//     that end no string as its text, then BEL, ST or ST in UTF-8, it is one
//     key, and the keys of the bytes after it are their own; typed at a
//     keyboard, likewise with a pause before every byte from the second of
//     its text to the last of its terminator;
//   - every call makes progress: no more keys or accepted values than bytes,
//     and after end of input every call reports end of input at once (a call
//     that never returns is caught by libFuzzer's -timeout);
//   - an accepted decimal is above 0 and finite, an accepted integer lies in
//     [-2147483647, 2147483646];
//   - an accepted text fits its field and is lower case, made only of
//     letters, spaces and apostrophes; a refused one leaves the field as it
//     was;
//   - a whole session ends with status 0 or 1 (and, under AddressSanitizer,
//     frees what it allocated).
//
// Build: cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DESE1_FUZZ=ON
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_bytes.h"
#include "console/key_decoder.h"
#include "ese1/menu.h"
#include "input/entry.h"

namespace {

void require(bool condition, const char* property)
{
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

int nullOutput()
{
    static const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    require(fd >= 0, "/dev/null opens");
    return fd;
}

// The input bytes in an in-memory file, read by the console from its start.
class ScriptFile {
public:
    ScriptFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("ese1-fuzz", MFD_CLOEXEC))
    {
        require(fd_ >= 0, "memfd_create works");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t written = write(fd_, data + done, size - done);
            require(written > 0, "the script is written");
            done += static_cast<std::size_t>(written);
        }
    }
    ~ScriptFile()
    {
        console::useDescriptors(0, 1);
        close(fd_);
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Points the console at the script, from its first byte.
    void rewind()
    {
        require(lseek(fd_, 0, SEEK_SET) == 0, "the script rewinds");
        console::useDescriptors(fd_, nullOutput());
    }

private:
    int fd_;
};

bool isKey(int key)
{
    return (key >= 0 && key < console::bytes::asciiEnd) || key == console::keyNoCharacter ||
           key == console::keyBeyondAscii;
}

// The bytes before which a pause comes as they are typed, from first up to
// but not including last.
struct Pauses {
    std::size_t first = 0;
    std::size_t last = 0;
    [[nodiscard]] bool before(std::size_t byte) const { return byte >= first && byte < last; }
};
constexpr Pauses noPause{};
constexpr Pauses pauseBeforeEveryByte{0, SIZE_MAX};

// The keys of the bytes fed to the pure decoder one by one, as from a pipe
// or, with keyboard, as typed at a terminal; at a pause the escape timeout
// expires when the decoder waits with it.
// A key of the decoder as a key read gives it: a key of a line's own (an
// arrow, Home) has no character there.
int asKeyRead(int key) { return console::isLineKey(key) ? console::keyNoCharacter : key; }

std::vector<int> decodeByteByByte(const std::uint8_t* data, std::size_t size, bool keyboard, Pauses pauses)
{
    std::vector<int> keys;
    console::KeyDecoder decoder;
    decoder.keyboard = keyboard;
    for (std::size_t i = 0; i < size; ++i) {
        require(keyboard || !console::waitsWithTimeout(decoder),
                "only a keyboard's keys wait with a timeout");
        if (pauses.before(i) && console::waitsWithTimeout(decoder)) {
            keys.push_back(asKeyRead(console::decodeNoMoreBytes(decoder)));
            require(console::atRest(decoder), "the timeout completes a key");
        }
        for (;;) {
            const console::Decoded decoded = console::decodeByte(decoder, data[i]);
            if (decoded.key != console::keyPending) keys.push_back(asKeyRead(decoded.key));
            if (decoded.consumed) break;
            require(decoded.key != console::keyPending, "a byte left for the next key ends a key");
        }
    }
    // Each key read after the end of input completes one key; ESC ESC
    // typed at a keyboard is two.
    for (int round = 0;; ++round) {
        require(round <= 2, "the end of input completes what is left in two keys at most");
        const int last = console::decodeNoMoreBytes(decoder);
        if (last == console::keyPending) break;
        keys.push_back(asKeyRead(last));
    }
    for (const int key : keys) require(isKey(key), "the decoder gives key codes");
    return keys;
}

std::vector<int> decodeByteByByte(const std::uint8_t* data, std::size_t size)
{
    return decodeByteByByte(data, size, false, noPause);
}

// A raw C1 control that begins a longer key: CSI, SS3, DCS, OSC, APC, PM
// or SOS as one byte. Alone it is a key with no character, as ESC [ is.
bool beginsLongerKey(std::uint8_t byte)
{
    return std::string_view("\x9b\x8f\x90\x9d\x9f\x9e\x98").find(static_cast<char>(byte)) !=
           std::string_view::npos;
}

// Each byte a key by itself, but the LF of a CRLF.
std::vector<int> keysOfEachByte(const std::uint8_t* data, std::size_t size)
{
    std::vector<int> keys;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && i > 0 && data[i - 1] == '\r') continue;
        keys.push_back(beginsLongerKey(data[i]) ? console::keyNoCharacter : console::keyOfByte(data[i]));
    }
    return keys;
}

// Bytes that a keyboard's keys read otherwise than a pipe's: a mouse click,
// and a key with Alt.
bool holdsKeyboardOnlyForm(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string_view form : {"\x1b[M", "\x9bM", "\x1b\x1b"}) {
        if (bytes.find(form) != std::string_view::npos) return true;
    }
    return false;
}

// Every key the console reads until end of input.
std::vector<int> readAllKeys(std::size_t size)
{
    std::vector<int> keys;
    for (;;) {
        const int key = console::readKey();
        if (key == console::keyEndOfInput) break;
        require(isKey(key), "readKey returns a key code");
        keys.push_back(key);
        require(keys.size() <= size, "each key takes at least one byte");
    }
    require(console::readKey() == console::keyEndOfInput, "end of input stays");
    return keys;
}

// The first bytes, one per packet, so that every read returns one byte
// and each key is split across reads. Bounded by what the socket holds.
std::vector<int> readKeysOneBytePerRead(const std::uint8_t* data, std::size_t size, std::size_t& sent)
{
    int ends[2];
    require(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0, "socketpair works");
    require(fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0, "the writing end does not block");
    for (sent = 0; sent < size && sent < 512; ++sent) {
        if (write(ends[1], data + sent, 1) != 1) break;
    }
    shutdown(ends[1], SHUT_WR);
    console::useDescriptors(ends[0], nullOutput());
    std::vector<int> keys = readAllKeys(sent);
    console::useDescriptors(0, 1);
    close(ends[0]);
    close(ends[1]);
    return keys;
}

std::vector<int> decodeByteByByte(const std::string& bytes, bool keyboard, Pauses pauses = noPause)
{
    return decodeByteByByte(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), keyboard,
                            pauses);
}

// A byte that ends a control string, or may: BEL, CAN, SUB, ESC, a line
// end, the C2 and the 0x9C of ST.
bool mayEndString(std::uint8_t byte)
{
    return std::string_view("\x07\x18\x1a\x1b\r\n\xc2\x9c").find(static_cast<char>(byte)) !=
           std::string_view::npos;
}

void checkStrings(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < std::size_t{console::maxStringBytes}; ++i) {
        if (!mayEndString(data[i])) text += static_cast<char>(data[i]);
    }
    for (const bool keyboard : {false, true}) {
        std::vector<int> oneKeyThenRest{console::keyNoCharacter};
        const std::vector<int> rest = decodeByteByByte(bytes, keyboard);
        oneKeyThenRest.insert(oneKeyThenRest.end(), rest.begin(), rest.end());
        for (const std::string_view introducer : {"\x1b]", "\x1bP", "\x9d", "\xc2\x9d", "\xc2\x9f"}) {
            require(decodeByteByByte(std::string(introducer) + bytes, keyboard).front() ==
                        console::keyNoCharacter,
                    "the first key of a control string has no character");
            for (const std::string_view terminator : {"\x07", "\x1b\\", "\xc2\x9c"}) {
                std::string framed(introducer);
                framed += text;
                framed += terminator;
                framed += bytes;
                require(decodeByteByByte(framed, keyboard) == oneKeyThenRest,
                        "a control string is one key, and the bytes after it keys of their own");
                if (!keyboard || text.empty()) continue;
                const Pauses inText{introducer.size() + 1, framed.size() - bytes.size()};
                require(decodeByteByByte(framed, keyboard, inText) == oneKeyThenRest,
                        "a pause in a control string's text or terminator does not end it");
            }
        }
    }
}

void checkKeys(ScriptFile& script, const std::uint8_t* data, std::size_t size)
{
    const std::vector<int> reference = decodeByteByByte(data, size);
    script.rewind();
    require(readAllKeys(size) == reference, "keys read whole = keys decoded byte by byte");

    std::size_t sent = 0;
    const std::vector<int> split = readKeysOneBytePerRead(data, size, sent);
    require(split == decodeByteByByte(data, sent), "keys read one byte per read = keys decoded byte by byte");

    const std::vector<int> typed = decodeByteByByte(data, size, true, noPause);
    const bool mayReachStringBound = size > std::size_t{console::maxStringBytes};
    require(holdsKeyboardOnlyForm(data, size) || mayReachStringBound || typed == reference,
            "keys typed with no pause = keys from a pipe, but for a mouse click, Alt or a long string");
    require(decodeByteByByte(data, size, true, pauseBeforeEveryByte) == keysOfEachByte(data, size),
            "keys typed with a pause before every byte = each byte a key by itself");
    checkStrings(data, size);
}

bool isAdmittedLowerCase(char c) { return (c >= 'a' && c <= 'z') || c == ' ' || c == '\''; }

void checkTexts(ScriptFile& script, const std::uint8_t* data, std::size_t size)
{
    // The field size, 1 to 100, comes from the first byte.
    const std::uint32_t dim = size > 0 ? 1 + data[0] % 100 : 16;
    script.rewind();
    char field[100];
    std::memset(field, 0x55, sizeof field);
    char previous[100];
    std::size_t accepted = 0;
    for (;;) {
        std::memcpy(previous, field, sizeof field);
        if (!readString("", field, dim)) {
            require(std::memcmp(previous, field, sizeof field) == 0,
                    "a refused text leaves the field as it was");
            break;
        }
        ++accepted;
        require(accepted <= size, "each accepted text takes at least one byte");
        const std::size_t length = strnlen(field, dim);
        require(length >= 1 && length <= dim - 1, "an accepted text fits its field");
        for (std::size_t i = 0; i < length; ++i) {
            require(isAdmittedLowerCase(field[i]),
                    "an accepted text is lower-case letters, spaces, apostrophes");
        }
        require(std::memcmp(field + length + 1, previous + length + 1, sizeof field - length - 1) == 0,
                "nothing past the terminator is written");
    }
    require(!readString("", field, dim), "end of input stays");
}

void checkDecimals(ScriptFile& script, std::size_t size)
{
    script.rewind();
    std::size_t accepted = 0;
    while (const std::optional<float> value = readFloat("")) {
        ++accepted;
        require(accepted <= size, "each accepted decimal takes at least one byte");
        require(std::isfinite(*value) && *value > 0.0f, "an accepted decimal is finite and above 0");
    }
    require(!readFloat(""), "end of input stays");
}

void checkIntegers(ScriptFile& script, std::size_t size)
{
    script.rewind();
    std::size_t accepted = 0;
    while (const std::optional<std::int32_t> value = readInt("")) {
        ++accepted;
        require(accepted <= size, "each accepted integer takes at least one byte");
        require(*value >= -2147483647 && *value <= 2147483646, "an accepted integer lies within its bounds");
    }
    require(!readInt(""), "end of input stays");
}

void checkSession(ScriptFile& script)
{
    script.rewind();
    const int status = cicloPrincipale();
    require(status == 0 || status == 1, "a session ends with status 0 or 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScriptFile script(data, size);
    checkKeys(script, data, size);
    checkTexts(script, data, size);
    checkDecimals(script, size);
    checkIntegers(script, size);
    checkSession(script);
    return 0;
}
