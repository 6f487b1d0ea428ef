// The title at the top of the program's screens: the main loop's and the
// list display's. It lives here, below the loop, because the display calls
// it too.
#ifndef ESE1_TICKETS_TITOLO_H
#define ESE1_TICKETS_TITOLO_H

// Clears the screen and writes the title.
void titolo();

#endif
