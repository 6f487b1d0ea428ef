// biglietto aereo: keeps a list of airline tickets for one run.
#include "ese1/menu.h"

int main() { return cicloPrincipale(); }
