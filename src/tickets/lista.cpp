/*
 * Takes tickets off the head of the list, reading next before the node that holds it is released.
 */
#include "console/console.h"
#include "tickets/biglietto.h"

esito pop(biglietto*& testa)
{
    if (testa != nullptr) {
        biglietto* primo = testa;
        testa = testa->next;
        rilascia(primo);
        console::writeText("\n Elemento eliminato!!\n");
    } else {
        console::writeText("\n Lista gia' vuota!!\n");
    }
    // End of input here changes only the result; the removal stands.
    return console::readKey() == console::keyEndOfInput ? esito::fineInput : esito::fatto;
}

void rilasciaLista(biglietto*& testa)
{
    while (testa != nullptr) {
        biglietto* primo = testa;
        testa = testa->next;
        rilascia(primo);
    }
}
