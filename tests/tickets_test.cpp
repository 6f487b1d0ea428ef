#include "tickets/biglietto.h"

#include <gtest/gtest.h>

#include <string>

#include "support/counted_memory.h"
#include "support/screens.h"
#include "support/scripted_console.h"

namespace {

using namespace screens;

// clang-format off
const Ticket luca = {"Luca", "luca", "10", "1", "11", "BLQ", "blq", "CTA", "cta",
                     {"1", "1", "2027", "6", "0"}, {"2", "1", "2027", "22", "15"}};
// clang-format on

biglietto* oneTicketList()
{
    ScriptedConsole scripted(typed(luca));
    biglietto* testa = nullptr;
    EXPECT_EQ(aggiungi(testa), esito::fatto);
    return testa;
}

TEST(Aggiungi, PutsTheFinishedTicketAtTheHead)
{
    biglietto* testa = oneTicketList();
    ASSERT_NE(testa, nullptr);
    ScriptedConsole scripted(typed(luca));
    biglietto* const primo = testa;
    EXPECT_EQ(aggiungi(testa), esito::fatto);
    EXPECT_EQ(scripted.output(), dialogue(luca));
    ASSERT_NE(testa, primo);
    EXPECT_EQ(testa->next, primo);
    EXPECT_STREQ(testa->nome, "luca");
    EXPECT_STREQ(testa->partenza, "blq");
    EXPECT_STREQ(testa->rientro, "cta");
    EXPECT_EQ(testa->costo->prezzo, 10.0f);
    EXPECT_EQ(testa->costo->tasse, 1.0f);
    EXPECT_EQ(testa->costo->prezzoTotale, 11.0f);
    EXPECT_EQ(testa->andata->anno, 2027);
    EXPECT_EQ(testa->ritorno->minuti, 15);
    liberaLista(testa);
    EXPECT_EQ(testa, nullptr);
}

class AllocationFailureTest : public ::testing::TestWithParam<int> {};

// A ticket takes four records: the ticket itself, its cost and its two
// times. Whichever cannot be created, the list stays as it was.
TEST_P(AllocationFailureTest, NothingPartlyFilledJoinsTheList)
{
    biglietto* testa = oneTicketList();
    biglietto* const primo = testa;
    ScriptedConsole scripted(typed(luca));
    counted::startCounting();
    counted::failAfter(GetParam());
    const esito fine = aggiungi(testa);
    counted::failAfter(-1);
    EXPECT_EQ(fine, esito::memoriaEsaurita);
    EXPECT_EQ(testa, primo);
    EXPECT_EQ(testa->next, nullptr);
    // What was created of the new ticket is released again.
    EXPECT_EQ(counted::counts().creations, GetParam());
    EXPECT_EQ(counted::counts().releases, GetParam());
    liberaLista(testa);
}

INSTANTIATE_TEST_SUITE_P(Records, AllocationFailureTest, ::testing::Values(0, 1, 2, 3));

TEST(Aggiungi, EndOfInputLeavesTheListAsItWas)
{
    biglietto* testa = oneTicketList();
    biglietto* const primo = testa;
    const std::string script = typed(luca);
    // Cut after the arrival airport, in the middle of the return date.
    ScriptedConsole scripted(script.substr(0, script.find("CTA\n") + 6));
    EXPECT_EQ(aggiungi(testa), esito::fineInput);
    EXPECT_EQ(testa, primo);
    liberaLista(testa);
}

TEST(Pop, RemovesTheNewestAndWaitsForAKey)
{
    biglietto* testa = oneTicketList();
    ScriptedConsole scripted("xy");
    counted::startCounting();
    EXPECT_EQ(pop(testa), esito::fatto);
    // The ticket and its three records.
    EXPECT_EQ(counted::counts().releases, 4);
    EXPECT_EQ(testa, nullptr);
    EXPECT_EQ(pop(testa), esito::fatto);
    EXPECT_EQ(scripted.output(), removed + alreadyEmpty);
    EXPECT_EQ(pop(testa), esito::fineInput);
}

// A million tickets: a release that recursed down the chain would run out
// of stack, and every ticket created must be released.
TEST(LiberaLista, ReleasesALongListWithoutRecursion)
{
    biglietto* testa = nullptr;
    counted::startCounting();
    for (int i = 0; i < 1000000; ++i) {
        auto* nuovo = crea<biglietto>();
        ASSERT_NE(nuovo, nullptr);
        nuovo->next = testa;
        testa = nuovo;
    }
    liberaLista(testa);
    EXPECT_EQ(testa, nullptr);
    EXPECT_EQ(counted::counts().creations, 1000000);
    EXPECT_EQ(counted::counts().releases, 1000000);
}

}  // namespace
