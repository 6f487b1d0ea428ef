// A straight-line reference for the benchmark: reads a session as
// bench/run.py writes it and writes the bytes ese1 writes for it to output
// that is not a terminal (each screen clear a form feed), in one loop with
// no layers and no checks on the input.
//
//     reference < SESSION > OUTPUT
//
// It does the work no version of the program can leave out: every byte read
// once, every byte of the screens written once through a 64 KiB buffer, the
// amounts read with std::from_chars and written with std::to_chars in the
// %g form of precision 6, the integers likewise, and the four records of
// each ticket made and released as the program makes and releases them
// (tickets/biglietto.h, tickets/memoria.cpp: malloc and free). What a
// session cannot contain it does not look for: a bad key, a refused entry,
// a line end of another kind, a `d` on an empty list. Only the end of input
// before the `e` that ends every session, a record that cannot be made and
// a failed write stop it, with status 1.
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tickets/biglietto.h"

namespace {

constexpr std::size_t capacity = std::size_t{64} * 1024;
// Room for "-2147483648", for the longest number a session types, and for
// "-1.17549e-38" and the like.
constexpr std::size_t intCapacity = 16;
constexpr std::size_t entryCapacity = 16;
constexpr std::size_t realCapacity = 32;

// The screen of the menu, after the clear; the title alone starts the
// other screens.
constexpr char titleScreen[] = "\f\n\t\tbiglietto aereo\n\n";
constexpr char menuScreen[] =
    "\f\n\t\tbiglietto aereo\n\n"
    "\n\ta - aggiungi biglietto\n\tv - visualizza lista\n\td - elimina primo\n\te - esci\n\n\tscelta = ";

[[noreturn]] void fail(const char* message)
{
    std::fprintf(stderr, "reference: %s\n", message);
    std::exit(1);
}

struct Input {
    unsigned char bytes[capacity];
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct Output {
    char bytes[capacity];
    std::size_t used = 0;
};

void refill(Input& in)
{
    const ssize_t got = read(0, in.bytes, capacity);
    if (got <= 0) fail("the session ended before its `e`");
    in.begin = 0;
    in.end = static_cast<std::size_t>(got);
}

unsigned char next(Input& in)
{
    if (in.begin == in.end) refill(in);
    return in.bytes[in.begin++];
}

void flush(Output& out)
{
    std::size_t done = 0;
    while (done < out.used) {
        const ssize_t put = write(1, out.bytes + done, out.used - done);
        if (put <= 0) fail("the output could not be written");
        done += static_cast<std::size_t>(put);
    }
    out.used = 0;
}

// Every piece is far shorter than the buffer.
void put(Output& out, const char* data, std::size_t size)
{
    if (size > capacity - out.used) flush(out);
    std::memcpy(out.bytes + out.used, data, size);
    out.used += size;
}

template <std::size_t Size>
void put(Output& out, const char (&text)[Size])
{
    put(out, text, Size - 1);
}

void putInt(Output& out, std::int32_t value)
{
    char digits[intCapacity];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    put(out, digits, static_cast<std::size_t>(result.ptr - digits));
}

void putReal(Output& out, float value)
{
    char digits[realCapacity];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::general, 6);
    put(out, digits, static_cast<std::size_t>(result.ptr - digits));
}

// A name or an airport code: its line, in lower case.
void readText(Input& in, char* field)
{
    std::size_t length = 0;
    for (unsigned char c = next(in); c != '\n'; c = next(in)) {
        field[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    field[length] = '\0';
}

// The keys of a number up to its Enter, echoed and ended with a line end.
std::size_t readNumber(Input& in, Output& out, char* text)
{
    std::size_t length = 0;
    for (unsigned char c = next(in); c != '\r'; c = next(in)) text[length++] = static_cast<char>(c);
    put(out, text, length);
    put(out, "\n");
    return length;
}

float readAmount(Input& in, Output& out)
{
    char text[entryCapacity];
    const std::size_t length = readNumber(in, out, text);
    double value = 0.0;
    std::from_chars(text, text + length, value);
    return static_cast<float>(value);
}

std::int32_t readInteger(Input& in, Output& out)
{
    char text[entryCapacity];
    const std::size_t length = readNumber(in, out, text);
    std::int32_t value = 0;
    std::from_chars(text, text + length, value);
    return value;
}

template <typename Orario>
void readTimes(Input& in, Output& out, Orario& orario)
{
    put(out, "giorno : ");
    orario.giorno = readInteger(in, out);
    put(out, "mese : ");
    orario.mese = readInteger(in, out);
    put(out, "anno : ");
    orario.anno = readInteger(in, out);
    put(out, "ora : ");
    orario.ora = readInteger(in, out);
    put(out, "minuti : ");
    orario.minuti = readInteger(in, out);
}

template <typename Orario>
void putTimes(Output& out, const Orario& orario)
{
    putInt(out, orario.giorno);
    put(out, "/");
    putInt(out, orario.mese);
    put(out, "/");
    putInt(out, orario.anno);
    put(out, " - ore : ");
    putInt(out, orario.ora);
    put(out, ":");
    putInt(out, orario.minuti);
}

template <typename Record>
Record* make()
{
    auto* const record = crea<Record>();
    if (record == nullptr) fail("no memory for a record");
    return record;
}

void add(Input& in, Output& out, biglietto*& testa)
{
    put(out, titleScreen);
    put(out, "Inserisci il nome del passeggero : ");
    auto* const nuovo = make<biglietto>();
    nuovo->next = testa;
    readText(in, nuovo->nome);
    nuovo->costo.reset(make<costoBiglietto>());
    put(out, "\ncosto biglietto\nprezzo : ");
    nuovo->costo->prezzo = readAmount(in, out);
    put(out, "tasse : ");
    nuovo->costo->tasse = readAmount(in, out);
    nuovo->costo->prezzoTotale = nuovo->costo->prezzo + nuovo->costo->tasse;
    put(out, "prezzo totale : ");
    putReal(out, nuovo->costo->prezzoTotale);
    put(out, "\n\nareoporto di partenza (max 3 caratteri) : ");
    readText(in, nuovo->partenza);
    nuovo->andata.reset(make<orarioAndata>());
    put(out, "\n\ndata partenza\n");
    readTimes(in, out, *nuovo->andata);
    put(out, "\naeroporto di arrivo (max 3 caratteri) : ");
    readText(in, nuovo->rientro);
    nuovo->ritorno.reset(make<orarioRitorno>());
    put(out, "\n\ndata ritorno\n");
    readTimes(in, out, *nuovo->ritorno);
    testa = nuovo;
    put(out, "\n\ndati inseriti!!");
    next(in);
}

void show(Input& in, Output& out, const biglietto* testa)
{
    put(out, titleScreen);
    put(out, titleScreen);
    for (const biglietto* b = testa; b != nullptr; b = b->next) {
        put(out, "nome passeggero : ");
        put(out, b->nome, std::strlen(b->nome));
        put(out, "\nPartenza : ");
        put(out, b->partenza, std::strlen(b->partenza));
        put(out, " - ");
        putTimes(out, *b->andata);
        put(out, "\nRitorno : ");
        put(out, b->rientro, std::strlen(b->rientro));
        put(out, " - ");
        putTimes(out, *b->ritorno);
        put(out, "\n\nprezzo : ");
        putReal(out, b->costo->prezzo);
        put(out, "\ntasse : ");
        putReal(out, b->costo->tasse);
        put(out, "\nprezzo totale : ");
        putReal(out, b->costo->prezzoTotale);
        put(out, "\n\n");
        next(in);
    }
    if (testa == nullptr) put(out, "\n\n\tLista vuota!!!");
    put(out, "Premere un tasto per continuare . . . ");
    next(in);
    put(out, "\n");
}

void removeNewest(Output& out, biglietto*& testa)
{
    biglietto* const primo = testa;
    testa = testa->next;
    rilascia(primo);
    put(out, "\n Elemento eliminato!!\n");
}

}  // namespace

int main()
{
    static Input in;
    static Output out;
    biglietto* testa = nullptr;
    for (bool more = true; more;) {
        put(out, menuScreen);
        switch (next(in)) {
            case 'a':
                add(in, out, testa);
                break;
            case 'v':
                show(in, out, testa);
                break;
            case 'd':
                removeNewest(out, testa);
                next(in);
                break;
            case 'e':
                more = false;
                break;
            default:
                break;
        }
    }
    while (testa != nullptr) {
        biglietto* const primo = testa;
        testa = testa->next;
        rilascia(primo);
    }
    flush(out);
    return 0;
}
