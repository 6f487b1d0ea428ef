#include "ese1/menu.h"

#include "console/console.h"
#include "input/ascii.h"
#include "tickets/biglietto.h"
#include "tickets/titolo.h"

namespace {

// Writes the menu and returns the choice key in lower case: 'e' at end of
// input, as if the user had chosen to leave, and '\0' for a key that
// produces no character.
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
    return toLowerAscii(static_cast<char>(key));
}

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
        default:
            return esito::fatto;
    }
}

// The exit status of a session that ended so.
constexpr int stato(esito fine) { return fine == esito::fatto ? 0 : 1; }

// Reports on standard error each way the session failed (no memory for a
// record, standard input that could not be read, standard output that
// could not be written) and returns the program's exit status.
int concludi(esito fine)
{
    int codice = stato(fine);
    if (fine == esito::memoriaEsaurita) console::reportError("ese1: memoria esaurita");
    if (console::inputFailed()) {
        console::reportError("ese1: lettura dello standard input non riuscita");
        codice = 1;
    }
    if (!console::finishOutput()) {
        console::reportError("ese1: scrittura sullo standard output non riuscita");
        codice = 1;
    }
    return codice;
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
    rilasciaLista(testa);
    return concludi(fine);
}
