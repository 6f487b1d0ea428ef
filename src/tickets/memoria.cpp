#include "tickets/memoria.h"

#include <cstdlib>

namespace memoria {

void* prendiBlocco(std::size_t size) noexcept { return std::malloc(size); }

void rilasciaBlocco(void* block) noexcept { std::free(block); }

}  // namespace memoria
