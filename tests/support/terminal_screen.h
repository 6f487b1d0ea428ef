// What a terminal shows for the bytes it is sent, for checking the screen a
// line's echo and editing leave: a grid of characters and the cursor. It
// knows CR, LF (after the line discipline's ONLCR, so an LF also returns
// to the left), BS, TAB, and the CSI sequences that move the cursor
// (A B C D G) and erase (J K), and ESC M, the reverse index, which at the
// top row scrolls the screen down; any other sequence changes nothing
// shown. A UTF-8 character takes the columns the system's tables give it:
// a wide one two (with one column left it goes whole to the next row), a
// combining mark none. A character written in the last column leaves the
// cursor there, and the next one wraps to the next row first, as xterm
// does (a BS there goes back from the last column).
#ifndef ESE1_TESTS_TERMINAL_SCREEN_H
#define ESE1_TESTS_TERMINAL_SCREEN_H

#include <cstddef>
#include <string>
#include <vector>

struct TerminalScreen {
    TerminalScreen(std::size_t rows, std::size_t columns);

    void feed(const std::string& bytes);

    // The rows of the screen, each without its trailing spaces.
    [[nodiscard]] std::vector<std::string> lines() const;

    std::size_t rows;
    std::size_t columns;
    // Each cell holds the bytes of one character.
    std::vector<std::vector<std::string>> grid;
    std::size_t row = 0;
    std::size_t column = 0;
    // The last column was written: the next character wraps first.
    bool wrapPending = false;
    // The start of a sequence or a character whose rest has not come.
    std::string pending;
    // How many times the screen has scrolled, up or down: each scroll of
    // a real terminal flickers, and one up leaves a copy of the top row in
    // its scrollback.
    std::size_t scrolls = 0;
};

#endif
