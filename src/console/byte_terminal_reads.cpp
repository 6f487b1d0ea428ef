// The reads of a terminal that gives bytes (POSIX's, the page's): its keys
// are decoded from them, a pause ending a key, and the program echoes and
// edits the lines typed on it itself, however another program left the
// terminal.
#include <optional>
#include <string_view>

#include "console/byte_terminal.h"
#include "console/key_bytes.h"
#include "console/terminal_reads.h"

namespace console::terminal {

namespace {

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

void writeEdited(void* /*context*/, const char* data, std::size_t size) { buffers::write(data, size); }

// The window a line is edited in: one that takes no escape sequences
// takes none that move the cursor either.
Window window()
{
    const platform::WindowSize size = platform::windowSizeOf(buffers::outputFd());
    const auto known = [](int count) { return count > 0 ? static_cast<std::size_t>(count) : 0; };
    return {known(size.columns), known(size.rows), buffers::outputTakesEscapes()};
}

// The line drawn again after a stop, with the editing characters of the
// terminal as it is now: the user may have run stty meanwhile.
void drawAfterAStop(LineEditor& editor)
{
    if (const std::optional<platform::LineEditing> now = platform::lineEditingOf(buffers::inputFd())) {
        useKeys(editor, editingKeysOf(*now));
    }
    drawAgain(editor, window());
}

// Reads a line with the program's own echo and editing; its keys are
// decoded as every key is, so that a key with no character, a reply or a
// paste marker, has no part in it. After a stop the line is drawn again,
// with the editing characters of the terminal as it is then; after a
// resize, at the next key.
bool readEditedLine(Line& line, const platform::LineEditing& editing)
{
    LineEditor editor;
    startLine(editor, editingKeysOf(editing), window(), buffers::cursorRow(), &buffers::history(),
              writeEdited, nullptr);
    buffers::decoder().altCharacters = true;
    bool ended = false;
    for (;;) {
        buffers::KeyBytes bytes;
        const int key = buffers::decodeKey(bytes);
        if (key == buffers::keyResumed) {
            drawAfterAStop(editor);
            continue;
        }
        if (key == keyEndOfInput) {
            ended = lineOf(editor).empty();
            break;
        }
        if (platform::windowResized()) drawAgain(editor, window());
        const Edited edited = editLine(editor, key, bytes.bytes, bytes.size);
        if (edited == Edited::ended) break;
        if (edited == Edited::endOfInput) {
            buffers::endInput();
            ended = true;
            break;
        }
    }
    buffers::decoder().altCharacters = false;
    if (ended) return false;
    buffers::store(line, lineOf(editor));
    return true;
}

}  // namespace

// A key's bytes come as any input's.
std::optional<int> awaitKey() { return buffers::awaitBytes(); }

bool readLine(Line& line)
{
    // A terminal whose settings can no longer be read (it went away) gives
    // what is left as it comes.
    if (const std::optional<platform::LineEditing> editing = platform::lineEditingOf(buffers::inputFd()))
        return readEditedLine(line, *editing);
    return buffers::readLineAsItComes(line);
}

}  // namespace console::terminal
