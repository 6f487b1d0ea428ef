/*
 * Hands out malloc's blocks while keeping two separate pieces of state: the counts, which
 * startCounting clears, and the creations left before failure, which only failAfter and the
 * creations themselves change.
 */
#include "support/counted_memory.h"

#include <cstdlib>

#include "tickets/memoria.h"

namespace {

int creationsBeforeFailure = -1;
counted::Counts sofar{};

}  // namespace

namespace counted {

void startCounting() { sofar = {}; }

Counts counts() { return sofar; }

int failAfter(int n)
{
    const int previous = creationsBeforeFailure;
    creationsBeforeFailure = n;
    return previous;
}

}  // namespace counted

namespace memoria {

void* prendiBlocco(std::size_t size) noexcept
{
    if (creationsBeforeFailure == 0) return nullptr;
    // After failAfter(2) the setting goes 2, 1, 0, and the third creation gets null.
    if (creationsBeforeFailure > 0) --creationsBeforeFailure;
    void* const block = std::malloc(size);
    if (block != nullptr) ++sofar.creations;
    return block;
}

void rilasciaBlocco(void* block) noexcept
{
    if (block != nullptr) ++sofar.releases;
    std::free(block);
}

}  // namespace memoria
