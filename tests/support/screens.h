// The program's screens, built from named pieces, for comparing whole
// sessions byte for byte. Piped output clears the screen with a form feed,
// and text lines are echoed by the terminal only, so they do not appear.
#ifndef ESE1_TESTS_SCREENS_H
#define ESE1_TESTS_SCREENS_H

#include <string>

namespace screens {

inline const std::string title = "\f\n\t\tbiglietto aereo\n\n";
inline const std::string menu =
    "\n\ta - aggiungi biglietto\n\tv - visualizza lista\n\td - elimina primo\n\te - esci\n\n\tscelta = ";
inline const std::string mainScreen = title + menu;
inline const std::string pausePrompt = "Premere un tasto per continuare . . . ";
inline const std::string emptyNotice = "\n\n\tLista vuota!!!";
inline const std::string alreadyEmpty = "\n Lista gia' vuota!!\n";
inline const std::string removed = "\n Elemento eliminato!!\n";
inline const std::string floatRefused = "\n\a Numero non consentito. Ripeti!!\n";
inline const std::string intRefused = "\n\a Numero non consentito. Ripeti!!";
inline const std::string lengthRefused = " Dimenisone non consentita. Ripeti!!\n";
inline const std::string characterRefused = " Ci sono caratteri non consentiti.Ripeti!!\n";

// A ticket as typed and as shown.
struct Ticket {
    std::string name;    // typed
    std::string stored;  // lower case, as listed
    std::string price;   // typed and echoed
    std::string taxes;
    std::string total;  // as written
    std::string from;   // typed
    std::string fromShown;
    std::string to;
    std::string toShown;
    std::string outbound[5];
    std::string inbound[5];
};

inline const char* const timePrompts[] = {"giorno : ", "mese : ", "anno : ", "ora : ", "minuti : "};

// The keys and lines that enter t, after "a", and the key after the
// confirmation.
inline std::string typed(const Ticket& t)
{
    std::string s = t.name + "\n" + t.price + "\r" + t.taxes + "\r" + t.from + "\n";
    for (const std::string& field : t.outbound) s += field + "\r";
    s += t.to + "\n";
    for (const std::string& field : t.inbound) s += field + "\r";
    return s + " ";
}

inline std::string times(const std::string (&fields)[5])
{
    std::string s;
    for (int i = 0; i < 5; ++i) s += timePrompts[i] + fields[i] + "\n";
    return s;
}

// The dialogue below the title when every entry is accepted at once.
inline std::string dialogue(const Ticket& t)
{
    return "Inserisci il nome del passeggero : \ncosto biglietto\nprezzo : " + t.price +
           "\ntasse : " + t.taxes + "\nprezzo totale : " + t.total +
           "\n\nareoporto di partenza (max 3 caratteri) : " + "\n\ndata partenza\n" + times(t.outbound) +
           "\naeroporto di arrivo (max 3 caratteri) : " + "\n\ndata ritorno\n" + times(t.inbound) +
           "\n\ndati inseriti!!";
}

inline std::string when(const std::string (&f)[5])
{
    return f[0] + "/" + f[1] + "/" + f[2] + " - ore : " + f[3] + ":" + f[4];
}

// One block of the list display.
inline std::string block(const Ticket& t)
{
    return "nome passeggero : " + t.stored + "\nPartenza : " + t.fromShown + " - " + when(t.outbound) +
           "\nRitorno : " + t.toShown + " - " + when(t.inbound) + "\n\nprezzo : " + t.price +
           "\ntasse : " + t.taxes + "\nprezzo totale : " + t.total + "\n\n";
}

}  // namespace screens

#endif
