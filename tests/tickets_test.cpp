#include "tickets/biglietto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "support/screens.h"
#include "support/scripted_console.h"

namespace {

// The program creates its records with the nothrow new and releases them
// with delete. The replacements below count both while a test asks them
// to, and can make the n-th creation fail.
int allocationsBeforeFailure = -1;
bool counting = false;
long creations = 0;
long releases = 0;

void release(void* block)
{
    if (counting && block != nullptr) ++releases;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept
{
    if (allocationsBeforeFailure == 0) return nullptr;
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (counting && block != nullptr) ++creations;
    return block;
}

void operator delete(void* block) noexcept { release(block); }

void operator delete(void* block, std::size_t /*size*/) noexcept { release(block); }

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
    allocationsBeforeFailure = GetParam();
    const esito fine = aggiungi(testa);
    allocationsBeforeFailure = -1;
    EXPECT_EQ(fine, esito::memoriaEsaurita);
    EXPECT_EQ(testa, primo);
    EXPECT_EQ(testa->next, nullptr);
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
    EXPECT_EQ(pop(testa), esito::fatto);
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
    creations = 0;
    releases = 0;
    counting = true;
    for (int i = 0; i < 1000000; ++i) {
        auto* nuovo = new (std::nothrow) biglietto{};
        ASSERT_NE(nuovo, nullptr);
        nuovo->next = testa;
        testa = nuovo;
    }
    liberaLista(testa);
    counting = false;
    EXPECT_EQ(testa, nullptr);
    EXPECT_EQ(creations, 1000000);
    EXPECT_EQ(releases, creations);
}

}  // namespace
