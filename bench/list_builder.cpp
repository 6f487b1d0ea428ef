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

// Names as the dialogue stores them (lower case), with their terminator.
const char* const names[] = {"mario rossi", "d'angelo anna", "ugo", "giulia bianchi", "luca verdi", "bea"};
const char* const airports[] = {"fco", "lin", "mxp", "jfk", "a", "b'"};
constexpr int kinds = 6;

template <typename Orario>
void fill(Orario& orario, int giorno, int mese, int anno, int ora, int minuti)
{
    orario.giorno = giorno;
    orario.mese = mese;
    orario.anno = anno;
    orario.ora = ora;
    orario.minuti = minuti;
}

template <typename Record>
bool make(posseduto<Record>& record)
{
    record.reset(crea<Record>());
    return record != nullptr;
}

// One ticket, filled as aggiungi fills it, at the head of the list.
bool add(biglietto*& testa, int i)
{
    posseduto<biglietto> nuovo;
    if (!make(nuovo)) return false;
    nuovo->next = testa;
    const char* const name = names[i % kinds];
    std::memcpy(nuovo->nome, name, std::strlen(name) + 1);

    if (!make(nuovo->costo)) return false;
    nuovo->costo->prezzo = static_cast<float>(i % 1000) + 0.5f;
    nuovo->costo->tasse = static_cast<float>(i % 37) * 0.25f;
    nuovo->costo->prezzoTotale = nuovo->costo->prezzo + nuovo->costo->tasse;
    const char* const from = airports[i % kinds];
    std::memcpy(nuovo->partenza, from, std::strlen(from) + 1);

    if (!make(nuovo->andata)) return false;
    fill(*nuovo->andata, 1 + i % 28, 1 + i % 12, 2025 + i % 3, i % 24, i % 60);
    const char* const to = airports[(i + 1) % kinds];
    std::memcpy(nuovo->rientro, to, std::strlen(to) + 1);

    if (!make(nuovo->ritorno)) return false;
    fill(*nuovo->ritorno, 1 + (i + 3) % 28, 1 + (i + 1) % 12, 2026, (i + 5) % 24, (i + 7) % 60);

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
    for (int i = 0; i < n && status == 0; ++i) {
        if (!add(testa, i)) status = 1;
    }
    for (int i = 0; i < n / 2 && testa != nullptr; ++i) removeNewest(testa);
    while (testa != nullptr) removeNewest(testa);
    return status;
}
