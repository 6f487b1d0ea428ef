#include "console/console.h"
#include "input/entry.h"
#include "tickets/biglietto.h"

namespace {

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
        const auto valore = readInt(campo.prompt);
        if (!valore) return false;
        campo.valore = *valore;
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
    nuovo->next = testa;

    if (!readString("Inserisci il nome del passeggero : ", nuovo->nome, sizeof nuovo->nome)) {
        return esito::fineInput;
    }

    if (!creaIn(nuovo->costo)) return esito::memoriaEsaurita;
    console::writeText("\ncosto biglietto\n");
    const auto prezzo = readFloat("prezzo : ");
    if (!prezzo) return esito::fineInput;
    nuovo->costo->prezzo = *prezzo;
    const auto tasse = readFloat("tasse : ");
    if (!tasse) return esito::fineInput;
    nuovo->costo->tasse = *tasse;
    nuovo->costo->prezzoTotale = nuovo->costo->prezzo + nuovo->costo->tasse;
    console::writeText("prezzo totale : ");
    console::writeReal(nuovo->costo->prezzoTotale);

    if (!readString("\n\nareoporto di partenza (max 3 caratteri) : ", nuovo->partenza,
                    sizeof nuovo->partenza)) {
        return esito::fineInput;
    }

    if (!creaIn(nuovo->andata)) return esito::memoriaEsaurita;
    console::writeText("\n\ndata partenza\n");
    if (!leggiOrario(*nuovo->andata)) return esito::fineInput;

    if (!readString("\naeroporto di arrivo (max 3 caratteri) : ", nuovo->rientro, sizeof nuovo->rientro)) {
        return esito::fineInput;
    }

    if (!creaIn(nuovo->ritorno)) return esito::memoriaEsaurita;
    console::writeText("\n\ndata ritorno\n");
    if (!leggiOrario(*nuovo->ritorno)) return esito::fineInput;

    testa = nuovo.release();
    console::writeText("\n\ndati inseriti!!");
    return console::readKey() == console::keyEndOfInput ? esito::fineInput : esito::fatto;
}
