#include "console/console.h"
#include "tickets/biglietto.h"

esito pop(biglietto*& testa)
{
    if (testa != nullptr) {
        const biglietto* primo = testa;
        testa = testa->next;
        delete primo;
        console::writeText("\n Elemento eliminato!!\n");
    } else {
        console::writeText("\n Lista gia' vuota!!\n");
    }
    return console::readKey() == console::keyEndOfInput ? esito::fineInput : esito::fatto;
}

void liberaLista(biglietto*& testa)
{
    while (testa != nullptr) {
        const biglietto* primo = testa;
        testa = testa->next;
        delete primo;
    }
}
