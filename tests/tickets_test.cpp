#include "tickets/biglietto.h"

#include <gtest/gtest.h>

#include <string>

#include "support/cases.h"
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
    rilasciaLista(testa);
    EXPECT_EQ(testa, nullptr);
}

// A ticket takes four records, created in this order: the ticket itself,
// its cost and its two times.
struct AllocationCase : cases::Named {
    // The records created before the one that cannot be.
    int created;
};

// clang-format off
const AllocationCase allocationCases[] = {
    {"Ticket", 0},
    {"Cost", 1},
    {"OutboundTime", 2},
    {"ReturnTime", 3},
};
// clang-format on

class AllocationFailureTest : public ::testing::TestWithParam<AllocationCase> {};

// Whichever record cannot be created, the list stays as it was.
TEST_P(AllocationFailureTest, NothingPartlyFilledJoinsTheList)
{
    const int created = GetParam().created;
    biglietto* testa = oneTicketList();
    biglietto* const primo = testa;
    ScriptedConsole scripted(typed(luca));
    counted::startCounting();
    esito fine;
    {
        const counted::FailingCreation failing(created);
        fine = aggiungi(testa);
    }
    EXPECT_EQ(fine, esito::memoriaEsaurita);
    EXPECT_EQ(testa, primo);
    EXPECT_EQ(testa->next, nullptr);
    // What was created of the new ticket is released again.
    EXPECT_EQ(counted::counts().creations, created);
    EXPECT_EQ(counted::counts().releases, created);
    rilasciaLista(testa);
}

INSTANTIATE_TEST_SUITE_P(Records, AllocationFailureTest, ::testing::ValuesIn(allocationCases), cases::byName);

TEST(Aggiungi, EndOfInputLeavesTheListAsItWas)
{
    biglietto* testa = oneTicketList();
    biglietto* const primo = testa;
    const std::string script = typed(luca);
    // Cut after the arrival airport, in the middle of the return date.
    ScriptedConsole scripted(script.substr(0, script.find("CTA\n") + 6));
    EXPECT_EQ(aggiungi(testa), esito::fineInput);
    EXPECT_EQ(testa, primo);
    rilasciaLista(testa);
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
TEST(RilasciaLista, ReleasesALongListWithoutRecursion)
{
    biglietto* testa = nullptr;
    counted::startCounting();
    for (int i = 0; i < 1000000; ++i) {
        auto* nuovo = crea<biglietto>();
        ASSERT_NE(nuovo, nullptr);
        nuovo->next = testa;
        testa = nuovo;
    }
    rilasciaLista(testa);
    EXPECT_EQ(testa, nullptr);
    EXPECT_EQ(counted::counts().creations, 1000000);
    EXPECT_EQ(counted::counts().releases, 1000000);
}

}  // namespace
