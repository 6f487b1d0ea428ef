// The tickets of one run: the records and the newest-first list they form.
#ifndef ESE1_TICKETS_BIGLIETTO_H
#define ESE1_TICKETS_BIGLIETTO_H

#include <cstddef>
#include <cstdint>

#include "tickets/memoria.h"

// The sizes of the text fields, terminator included: a name takes up to 15
// characters, an airport code up to 3.
constexpr std::size_t dimNome = 16;
constexpr std::size_t dimAeroporto = 4;

struct costoBiglietto {
    float prezzo;
    float tasse;
    // prezzo + tasse, worked out once when the ticket is entered.
    float prezzoTotale;
};

struct orarioAndata {
    std::int32_t giorno;
    std::int32_t mese;
    std::int32_t anno;
    std::int32_t ora;
    std::int32_t minuti;
};

struct orarioRitorno {
    std::int32_t giorno;
    std::int32_t mese;
    std::int32_t anno;
    std::int32_t ora;
    std::int32_t minuti;
};

// One ticket and one list node. It owns its three records; the list owns
// its tickets and releases them through pop and rilasciaLista.
struct biglietto {
    char nome[dimNome];
    posseduto<costoBiglietto> costo;
    char partenza[dimAeroporto];
    // The arrival airport, shown on the "Ritorno" line.
    char rientro[dimAeroporto];
    posseduto<orarioAndata> andata;
    posseduto<orarioRitorno> ritorno;
    // The ticket entered just before this one; null for the oldest.
    biglietto* next;
};

// How a command that reads input came to its end.
enum class esito {
    fatto,           // done; the program goes on
    fineInput,       // standard input ended
    memoriaEsaurita  // a record could not be created
};

// Removes the newest ticket, says so (or that the list is already empty)
// and waits for a key.
esito pop(biglietto*& testa);

// Releases every ticket of the list, one after the other, and empties it.
void rilasciaLista(biglietto*& testa);

// Asks for every field of a new ticket and puts it at the head of the list.
// Nothing partly filled joins the list.
esito aggiungi(biglietto*& testa);

// Shows every ticket, newest first, one block per key, or the empty-list
// notice.
esito visualizza(const biglietto* testa);

#endif
