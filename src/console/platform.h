// What the console needs from the operating system: the questions every
// platform answers, each with code of its own. The build picks the file:
// platform_posix.cpp, platform_web.cpp or platform_windows.cpp. Nothing
// outside src/console/ sees this.
//
// The seam:
//   takeInput         what standard input is (a file or a pipe, a terminal
//                     that gives bytes, a console that gives whole keys),
//                     asked once per descriptor, and made ready to read;
//                     and, where the terminal can use it, how to tell it
//                     what each read takes
//   giveBackTerminal  the terminal as the program found it
//   takeOutput        what standard output is: whether it takes escape
//                     sequences, and how its screen is emptied; asked once
//                     per descriptor
//   readSome          the bytes that come, with a timeout on a terminal
//   writeAll          bytes written
// and a header for each kind of terminal, filled by the platforms that
// have it:
//   byte_terminal.h   a terminal that gives bytes, whose lines the program
//                     edits itself (POSIX, the page): its editing
//                     characters, its window
//   key_console.h     a console that gives whole keys, and whole lines
//                     from its own line mode (Windows): its key read
#ifndef ESE1_CONSOLE_PLATFORM_H
#define ESE1_CONSOLE_PLATFORM_H

#include <cstddef>
#include <string_view>

#include "console/keys.h"

namespace console::platform {

// What the program's input is.
enum class Terminal : unsigned char {
    none,   // a file or a pipe: bytes as they come
    bytes,  // a terminal that gives the bytes of each key; the program
            // echoes and edits the lines typed on it (byte_terminal.h)
    keys,   // a console that gives whole keys, and lines whole from its
            // own line mode, which echoes and edits them (key_console.h)
};

// What standard input is, and what the console can tell its terminal of
// each read to come (keys.h's Reading), where the terminal has a use for
// it: the page sets the phone's keyboard by it. Null where it has none.
// Where the terminal's keyboard may have a comma and no point (a phone's
// Italian keypad, in the page), a decimal number's read takes a comma as
// its point, whenever it was typed.
struct Input {
    Terminal terminal;
    void (*tellReading)(Reading reading);
    bool commaIsPoint = false;
};

// Takes inputFd as the program's input and says what it is. The console
// asks once per descriptor, at its first read, before that read writes its
// prompt. A POSIX terminal is held in the program's mode from that write
// on (tried again at each read where it refused), until giveBackTerminal
// or the end of the program, so that what is typed the moment a prompt
// shows meets the terminal as the program reads it.
Input takeInput(int inputFd);

// Gives the terminal back as the program found it, and forgets what it
// kept of it: called before the console is pointed at other descriptors.
// The end of the program does it by itself.
void giveBackTerminal();

// What the program's output is, and how its screen is emptied.
struct Output {
    // It takes the escape sequences that move the cursor and erase.
    bool takesEscapes;
    // Empties the screen of a console that only the system's calls empty,
    // and puts its cursor at the top left; everything written before must
    // have reached it. Null where bytes empty it (clearingBytes): the
    // console writes them with what follows, so that no frame shows the
    // screen empty, and a piped session's screens go out in large writes.
    void (*clearByCalls)(int outputFd);
};

// Says what outputFd is. The console asks once per descriptor, at the
// first clear or line read that needs to know.
Output takeOutput(int outputFd);

// The bytes that clear a screen: to a terminal that takes escape
// sequences, ESC [ H (the cursor to the top left), ESC [ 2 J (the screen
// erased) and ESC [ 3 J (the scrollback erased); elsewhere a form feed.
constexpr std::string_view clearingBytes(bool takesEscapes)
{
    return takesEscapes ? "\x1b[H\x1b[2J\x1b[3J" : "\f";
}

// How a wait for input ended.
enum class Read : unsigned char {
    bytes,     // bytes came
    timedOut,  // the timeout expired first
    ended,     // the end of input (or the terminal went away)
    failed,    // the input cannot be read at all
    resumed,   // the program went on after a stop, and took the terminal again
};

struct ReadResult {
    Read outcome;
    std::size_t count;  // the bytes read, for Read::bytes
    // The bytes read end a piece of a terminal that sends each key's bytes
    // in one piece (the page's): a key unfinished at its end is complete,
    // with no timeout to wait for. Never on a POSIX terminal, whose bytes
    // come as the system's reads cut them.
    bool pieceEnded = false;
};

// Waits for input on fd and reads what is there, at most size bytes: on a
// console that gives whole keys, a whole line, typed in its line mode.
// A negative timeoutMs waits as long as it takes; otherwise the wait ends
// timeoutMs after the call, however often a signal interrupts it. A wait
// as long as it takes ends with Read::resumed once when the program was
// stopped and has gone on in the foreground since the last read. A
// timeout is asked for on terminals only. Read::failed when fd cannot be
// read at all (closed, a directory, a device error).
ReadResult readSome(int fd, unsigned char* buffer, std::size_t size, int timeoutMs);

// Writes all of data. Returns false when the descriptor refused it.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace console::platform

#endif
