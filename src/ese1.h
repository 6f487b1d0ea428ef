// The screen routines of the main program, shared with the list display.
#ifndef ESE1_ESE1_H
#define ESE1_ESE1_H

// Clears the screen and writes the title.
void titolo();

// Writes the menu and returns the choice key in lower case. At end of
// input it returns 'e', as if the user had chosen to leave.
char menu();

#endif
