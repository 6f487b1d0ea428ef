// What a console that gives whole keys adds to the seam of platform.h: the
// platform that has one (Windows) answers this; the console asks it where
// takeInput answered Terminal::keys. Its lines come whole from readSome.
#ifndef ESE1_CONSOLE_KEY_CONSOLE_H
#define ESE1_CONSOLE_KEY_CONSOLE_H

namespace console::platform {

// Waits for one key press on the console of the process, with the
// system's own key read. Nothing is echoed. A key code of keys.h,
// keyEndOfInput among them.
int readConsoleKey();

}  // namespace console::platform

#endif
