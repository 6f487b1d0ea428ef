#include "support/counted_memory.h"

#include <cstdlib>

#include "tickets/memoria.h"

namespace {

int creationsBeforeFailure = -1;
countedMemory::Counts counted{};

}  // namespace

namespace countedMemory {

void startCounting() { counted = {}; }

Counts counts() { return counted; }

void failAfter(int n) { creationsBeforeFailure = n; }

}  // namespace countedMemory

namespace memoria {

void* prendi(std::size_t size) noexcept
{
    if (creationsBeforeFailure == 0) return nullptr;
    if (creationsBeforeFailure > 0) --creationsBeforeFailure;
    void* const block = std::malloc(size);
    if (block != nullptr) ++counted.creations;
    return block;
}

void lascia(void* block) noexcept
{
    if (block != nullptr) ++counted.releases;
    std::free(block);
}

}  // namespace memoria
