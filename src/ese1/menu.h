// The program's menu and its main loop, over one whole session.
#ifndef ESE1_ESE1_MENU_H
#define ESE1_ESE1_MENU_H

// Runs the menu until the user leaves or input ends, with a list that
// starts empty and is released at the end. Returns the program's exit
// status: 0 when the user left, 1 when input ended in a command, memory
// ran out, or standard input or output failed (each reported on standard
// error).
int cicloPrincipale();

#endif
