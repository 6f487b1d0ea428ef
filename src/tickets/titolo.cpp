/*
 * Draws the heading of a screen after wiping what was there.
 */
#include "tickets/titolo.h"

#include "console/console.h"

void titolo()
{
    console::clearScreen();
    console::writeText("\n\t\tbiglietto aereo\n\n");
}
