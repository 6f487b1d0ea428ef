#include "tickets/memoria.h"

#include <cstdlib>

namespace memoria {

void* prendi(std::size_t size) noexcept { return std::malloc(size); }

void lascia(void* block) noexcept { std::free(block); }

}  // namespace memoria
