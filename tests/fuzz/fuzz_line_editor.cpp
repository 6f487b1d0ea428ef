// libFuzzer target: the line editor, typed at with random keys in windows of
// 1 to 200 columns, checked against a model terminal after every key.
//
// The first byte of an input is the window's width, the second the
// prompt's length and the window's height; each byte after them is one key of a small keyboard:
// letters, a space, "_", an accented letter, a wide character, a combining
// accent, a tab, a control character, and the keys that move and edit
// (arrows with and without Ctrl, Home, End, Insert, Delete, Backspace,
// Ctrl-K, ^U, ^W, ^D, a lone Escape, Alt-B, Alt-F, Up, Down, Page Up and
// Page Down over two earlier lines). What the editor writes goes to the
// model terminal (tests/support/terminal_screen), and after every key:
//   - the cursor is on the character the editor's cursor is before, or
//     after the last one;
//   - the screen shows a window onto the rows above the prompt's, as they
//     were, and then the prompt and the line the editor holds, wrapped as a
//     terminal wraps them, and nothing after: the window the cursor is in;
//   - the line never holds more than mostEditedBytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "support/expected_screen.h"
#include "support/terminal_screen.h"

namespace {

// The screen's height, by the second byte's top two bits.
constexpr std::size_t screenRows[] = {48, 5, 3, 1};
const std::string title = "biglietto aereo";

// The keyboard, one key an entry: the bytes a terminal sends for it. An
// empty entry is a pause: the escape timeout ends a key left unfinished.
const std::vector<std::string> keyboard = {
    "a",        "b",       "M",       " ",       "_",      "'",         "\xc3\xa9",  "\xe4\xb8\xad",
    "\xcc\x81", "\t",      "\x18",    "\x1b[D",  "\x1b[C", "\x1b[1;5D", "\x1b[1;5C", "\x1b[H",
    "\x1b[F",   "\x1b[2~", "\x1b[3~", "\x7f",    "\x0b",   "\x15",      "\x17",      "\x04",
    "\x01",     "\x05",    "\x02",    "\x06",    "\x1b",   "",
    "\x1b\x62",  // Alt-B
    "\x1b\x66",  // Alt-F
    "\x1b[A",   "\x1b[B",  "\x1b[5~", "\x1b[6~",
};

std::string written;

void collect(void* /*context*/, const char* data, std::size_t size) { written.append(data, size); }

void require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

void checkScreen(const TerminalScreen& screen, const std::string& prompt, const console::LineEditor& editor,
                 std::size_t width)
{
    const std::string line(console::lineOf(editor));
    require(line.size() <= console::mostEditedBytes, "the line holds at most mostEditedBytes");
    const std::size_t cursor =
        editor.cursor >= line.size() ? std::string::npos : prompt.size() + editor.cursor;
    const Expected expected = expectedScreen(prompt + line, cursor, width, prompt.size());
    const std::string mismatch =
        windowMismatch(screen, expectedScreen(title, std::string::npos, width).rows, expected);
    if (!mismatch.empty()) {
        std::fprintf(stderr, "line %zu bytes, cursor before byte %zu; %s", line.size(), editor.cursor,
                     mismatch.c_str());
    }
    require(mismatch.empty(), "the screen shows the rows of the prompt and the line around the cursor");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::size_t width = 1 + data[0] % 200;
    const std::string prompt(data[1] % 60, 'p');
    const std::size_t rows = screenRows[data[1] / 64];
    TerminalScreen screen(rows, width);
    screen.feed(title + "\n" + prompt);
    console::LineHistory history;
    history.lines = {"Anna-Maria", "\xe4\xb8\xad\xe4\xb8\xad x"};
    const auto editor = std::make_unique<console::LineEditor>();
    constexpr console::EditingKeys keys = {console::keyBackspace, 0x15, 0x17, 0x04};
    console::startLine(*editor, keys, {width, rows}, prompt, &history, collect, nullptr);
    console::KeyDecoder decoder;
    decoder.keyboard = true;
    decoder.altCharacters = true;
    const auto edit = [&](int key, const std::vector<unsigned char>& bytes) {
        written.clear();
        console::editLine(*editor, key, bytes.data(), bytes.size());
        screen.feed(written);
        checkScreen(screen, prompt, *editor, width);
    };
    for (std::size_t i = 2; i < size; ++i) {
        const std::string& typed = keyboard[data[i] % keyboard.size()];
        if (typed.empty()) {
            if (console::waitsWithTimeout(decoder)) edit(console::decodeNoMoreBytes(decoder), {});
            continue;
        }
        std::vector<unsigned char> bytes;
        for (std::size_t j = 0; j < typed.size();) {
            const auto byte = static_cast<unsigned char>(typed[j]);
            const console::Decoded decoded = console::decodeByte(decoder, byte);
            if (decoded.consumed) {
                bytes.push_back(byte);
                ++j;
            }
            if (decoded.key == console::keyPending) continue;
            edit(decoded.key, bytes);
            bytes.clear();
        }
    }
    return 0;
}
