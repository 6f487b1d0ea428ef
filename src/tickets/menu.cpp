/*
 * Runs a whole session as one loop: draw the title, read a choice from the menu, run it on the
 * ticket list, and go round again while the result is esito::fatto. The head of the list lives in
 * the loop's function and reaches the commands from there. The ways out of the loop meet at the
 * same release of the list and the same computing of the exit status.
 */
#include "tickets/menu.h"

#include "console/console.h"
#include "tickets/biglietto.h"

void titolo()
{
    console::clearScreen();
    console::writeText("\n\t\tbiglietto aereo\n\n");
}

char menu()
{
    console::writeText("\n\ta - aggiungi biglietto");
    console::writeText("\n\tv - visualizza lista");
    console::writeText("\n\td - elimina primo");
    console::writeText("\n\te - esci");
    console::writeText("\n\n\tscelta = ");
    const int key = console::readKey();
    if (key == console::keyEndOfInput) return 'e';
    // Keys that produce no character choose nothing.
    if (key >= console::keyNoCharacter) return '\0';
    // 'V' is 86, so 86 - 65 + 97 gives 118, 'v'.
    if (key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 'a');
    return static_cast<char>(key);
}

namespace {

// Runs one menu choice.
esito esegui(char scelta, biglietto*& testa)
{
    switch (scelta) {
        case 'a':
            titolo();
            return aggiungi(testa);
        case 'v':
            titolo();
            if (const esito fine = visualizza(testa); fine != esito::fatto) return fine;
            return console::pause() ? esito::fatto : esito::fineInput;
        case 'd':
            return pop(testa);
        // Unknown keys, the null character included, count as done, so the loop shows the menu
        // again.
        default:
            return esito::fatto;
    }
}

int stato(esito fine)
{
    switch (fine) {
        case esito::fatto:
            return 0;
        case esito::fineInput:
            return 1;
        case esito::memoriaEsaurita:
            console::reportError("ese1: memoria esaurita");
            return 1;
    }
    return 1;
}

}  // namespace

int cicloPrincipale()
{
    biglietto* testa = nullptr;
    esito fine = esito::fatto;
    char scelta = 's';
    while (scelta == 's') {
        titolo();
        scelta = menu();
        if (scelta == 'e') {
            scelta = 'n';
        } else {
            fine = esegui(scelta, testa);
            scelta = fine == esito::fatto ? 's' : 'n';
        }
    }
    liberaLista(testa);
    int codice = stato(fine);
    // A failed read reaches menu as end of input and comes back as 'e', so without this check the
    // status could be 0.
    if (console::inputFailed()) {
        console::reportError("ese1: lettura dello standard input non riuscita");
        codice = 1;
    }
    if (!console::finishOutput()) {
        console::reportError("ese1: scrittura sullo standard output non riuscita");
        return 1;
    }
    return codice;
}
