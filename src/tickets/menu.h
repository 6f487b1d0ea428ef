// The program's screens and its main loop: the title, which the list
// display shows too, the menu, and the loop that runs one whole session.
#ifndef ESE1_TICKETS_MENU_H
#define ESE1_TICKETS_MENU_H

// Clears the screen and writes the title.
void titolo();

// Writes the menu and returns the choice key in lower case. At end of
// input it returns 'e', as if the user had chosen to leave.
char menu();

// Runs the menu until the user leaves or input ends, with a list that
// starts empty and is released at the end. Returns the program's exit
// status: 0 when the user left, 1 when input ended in a command, memory
// ran out, or standard input or output failed (each reported on standard
// error).
int cicloPrincipale();

#endif
