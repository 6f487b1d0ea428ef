// What a terminal shows for a line after its prompt, worked out from the
// text alone, for checking the screens a line's editing leaves.
#ifndef ESE1_TESTS_EXPECTED_SCREEN_H
#define ESE1_TESTS_EXPECTED_SCREEN_H

#include <cstddef>
#include <string>
#include <vector>

// What a terminal width columns wide shows for a text written from a row's
// start: its rows, and where a cursor before byte cursor is (full: after a
// row filled to its edge, where the cursor waits at the edge, the wrap to
// come, or is at the start of the row below). Each character takes the
// columns the system's tables give it (a wide one wraps whole with one
// column left, and is shown as U+FFFD in a window of one column), a control
// character shows as ^ and a letter (DEL as ^?), a byte that begins no character as
// U+FFFD, and a tab goes to the row's next stop, or, at its last column or
// after a full row, nowhere. The text from byte lineStart is a line: a
// combining mark that begins it, or comes after a tab, is shown as U+FFFD.
struct Expected {
    std::vector<std::string> rows{""};
    std::size_t row = 0;
    std::size_t column = 0;
    bool full = false;
};

Expected expectedScreen(const std::string& text, std::size_t cursor, std::size_t width,
                        std::size_t lineStart = std::string::npos);

struct TerminalScreen;

// What is wrong with what screen shows, or nothing. It should show a window
// onto the rows of above (what the screen showed from its top before the
// line's prompt) and then expected's: the window that has expected's cursor
// where the screen's cursor is, rows below the last blank. For a row filled
// to its edge the cursor waits at the edge, the wrap to come, or is at the
// start of the row below.
std::string windowMismatch(const TerminalScreen& screen, const std::vector<std::string>& above,
                           const Expected& expected);

#endif
