// Builds and releases the list of tickets of a benchmark session, and does
// nothing else: no input is read, no text is parsed or written.
//
//     list_builder N
//
// N tickets, each its four records made with the program's own crea (the
// C allocator), filled field by field in the order the dialogue fills them
// and put at the head of the list; then the newest N/2 removed one by one,
// as `d` does, and the rest released at the end, as the program does when
// it leaves. Exit status 0, or 1 when a record cannot be created.
//
// The records are the program's (tickets/biglietto.h) and come from
// tickets/memoria.cpp, compiled with this file: their sizes, their layout
// and the calls that create and release them are the ones ese1 makes.
#include <cstdlib>
#include <cstring>

#include "tickets/biglietto.h"

namespace {

// Whole fields, as the dialogue stores them (names in lower case): each is
// one fixed-size copy.
const char names[][dimNome] = {"mario rossi", "d'angelo anna", "ugo", "giulia bianchi", "luca verdi", "bea"};
const char airports[][dimAeroporto] = {"fco", "lin", "mxp", "jfk", "a", "b'"};
constexpr int kinds = 6;

template <typename Orario>
void fill(Orario& orario, int value)
{
    orario.giorno = value;
    orario.mese = value + 1;
    orario.anno = value + 2;
    orario.ora = value + 3;
    orario.minuti = value + 4;
}

template <typename Record>
bool make(posseduto<Record>& record)
{
    record.reset(crea<Record>());
    return record != nullptr;
}

// One ticket, its records created and filled in the order aggiungi creates
// and fills them, at the head of the list. kind picks the texts.
bool add(biglietto*& testa, int i, int kind)
{
    posseduto<biglietto> nuovo;
    if (!make(nuovo)) return false;
    nuovo->next = testa;
    std::memcpy(nuovo->nome, names[kind], sizeof nuovo->nome);

    if (!make(nuovo->costo)) return false;
    nuovo->costo->prezzo = static_cast<float>(i);
    nuovo->costo->tasse = 0.5f;
    nuovo->costo->prezzoTotale = nuovo->costo->prezzo + nuovo->costo->tasse;
    std::memcpy(nuovo->partenza, airports[kind], sizeof nuovo->partenza);

    if (!make(nuovo->andata)) return false;
    fill(*nuovo->andata, i);
    std::memcpy(nuovo->rientro, airports[kinds - 1 - kind], sizeof nuovo->rientro);

    if (!make(nuovo->ritorno)) return false;
    fill(*nuovo->ritorno, i + 5);

    testa = nuovo.release();
    return true;
}

void removeNewest(biglietto*& testa)
{
    biglietto* primo = testa;
    testa = testa->next;
    rilascia(primo);
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 0;
    biglietto* testa = nullptr;
    int status = 0;
    int kind = 0;
    for (int i = 0; i < n && status == 0; ++i) {
        if (!add(testa, i, kind)) status = 1;
        kind = kind + 1 == kinds ? 0 : kind + 1;
    }
    for (int i = 0; i < n / 2 && testa != nullptr; ++i) removeNewest(testa);
    while (testa != nullptr) removeNewest(testa);
    return status;
}
