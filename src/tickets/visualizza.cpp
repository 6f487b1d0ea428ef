/*
 * Shows the tickets one by one from the head of the list, waiting for a key after each. It only
 * reads the records, and end of input at one of these waits stops the walk with esito::fineInput.
 */
#include "console/console.h"
#include "tickets/biglietto.h"
#include "tickets/titolo.h"

namespace {

// Numbers are written without padding: five past nine comes out as 9:5.
template <typename Orario>
void scriviOrario(const Orario& orario)
{
    console::writeInt(orario.giorno);
    console::writeText("/");
    console::writeInt(orario.mese);
    console::writeText("/");
    console::writeInt(orario.anno);
    console::writeText(" - ore : ");
    console::writeInt(orario.ora);
    console::writeText(":");
    console::writeInt(orario.minuti);
}

// andata, ritorno and costo are dereferenced unchecked, so a ticket in the list must have all
// three.
void scriviBiglietto(const biglietto& b)
{
    console::writeText("nome passeggero : ");
    console::writeText(b.nome);
    console::writeText("\nPartenza : ");
    console::writeText(b.partenza);
    console::writeText(" - ");
    scriviOrario(*b.andata);
    console::writeText("\nRitorno : ");
    console::writeText(b.rientro);
    console::writeText(" - ");
    scriviOrario(*b.ritorno);
    console::writeText("\n\nprezzo : ");
    console::writeReal(b.costo->prezzo);
    console::writeText("\ntasse : ");
    console::writeReal(b.costo->tasse);
    console::writeText("\nprezzo totale : ");
    console::writeReal(b.costo->prezzoTotale);
    console::lineEnd();
    console::lineEnd();
}

}  // namespace

esito visualizza(const biglietto* testa)
{
    titolo();
    for (const biglietto* b = testa; b != nullptr; b = b->next) {
        scriviBiglietto(*b);
        if (console::readKey() == console::keyEndOfInput) return esito::fineInput;
    }
    // An empty list is still esito::fatto, and no key is read for it here.
    if (testa == nullptr) console::writeText("\n\n\tLista vuota!!!");
    return esito::fatto;
}
