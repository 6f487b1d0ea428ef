#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/console.h"
#include "input/entry.h"
#include "tickets/biglietto.h"

namespace {

// Puts an entry's value in its field. False at end of input, when there is
// no value.
template <typename Valore>
bool metti(const std::optional<Valore>& valore, Valore& campo)
{
    if (!valore) return false;
    campo = *valore;
    return true;
}

// Reads a text field that fills the array it is stored in. False at end of
// input.
template <std::size_t Dim>
bool leggiTesto(const char* messaggio, char (&campo)[Dim])
{
    return readString(messaggio, campo, Dim);
}

// Reads the five date and time fields, one prompt a line.
template <typename Orario>
bool leggiOrario(Orario& orario)
{
    struct Campo {
        const char* prompt;
        std::int32_t& valore;
    };
    // clang-format off
    const Campo campi[] = {
        {"giorno : ", orario.giorno},
        {"mese : ", orario.mese},
        {"anno : ", orario.anno},
        {"ora : ", orario.ora},
        {"minuti : ", orario.minuti},
    };
    // clang-format on
    for (const Campo& campo : campi) {
        if (!metti(readInt(campo.prompt), campo.valore)) return false;
    }
    return true;
}

// Creates one of a ticket's records. False when there is no memory for it.
template <typename Record>
bool creaIn(posseduto<Record>& record)
{
    record.reset(crea<Record>());
    return record != nullptr;
}

}  // namespace

esito aggiungi(biglietto*& testa)
{
    // Until the last field is in, the new ticket belongs to this dialogue
    // alone; leaving early releases it.
    posseduto<biglietto> nuovo;
    if (!creaIn(nuovo)) return esito::memoriaEsaurita;
    biglietto& b = *nuovo;
    b.next = testa;

    if (!leggiTesto("Inserisci il nome del passeggero : ", b.nome)) return esito::fineInput;

    if (!creaIn(b.costo)) return esito::memoriaEsaurita;
    console::writeText("\ncosto biglietto\n");
    if (!metti(readFloat("prezzo : "), b.costo->prezzo)) return esito::fineInput;
    if (!metti(readFloat("tasse : "), b.costo->tasse)) return esito::fineInput;
    b.costo->prezzoTotale = b.costo->prezzo + b.costo->tasse;
    console::writeText("prezzo totale : ");
    console::writeReal(b.costo->prezzoTotale);

    if (!leggiTesto("\n\nareoporto di partenza (max 3 caratteri) : ", b.partenza)) return esito::fineInput;

    if (!creaIn(b.andata)) return esito::memoriaEsaurita;
    console::writeText("\n\ndata partenza\n");
    if (!leggiOrario(*b.andata)) return esito::fineInput;

    if (!leggiTesto("\naeroporto di arrivo (max 3 caratteri) : ", b.rientro)) return esito::fineInput;

    if (!creaIn(b.ritorno)) return esito::memoriaEsaurita;
    console::writeText("\n\ndata ritorno\n");
    if (!leggiOrario(*b.ritorno)) return esito::fineInput;

    testa = nuovo.release();
    console::writeText("\n\ndati inseriti!!");
    return console::readKey() == console::keyEndOfInput ? esito::fineInput : esito::fatto;
}
