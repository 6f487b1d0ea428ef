// biglietto aereo: keeps a list of airline tickets for one run.
#include "tickets/menu.h"

int main() { return cicloPrincipale(); }
