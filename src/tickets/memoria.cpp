#include "tickets/memoria.h"

#include <cstdlib>

// malloc rather than a nothrow new: this runtime's nothrow new calls the
// throwing one and catches its exception, so a record would cost a call
// more, and a failure a throw and a catch, for the same null.
namespace memoria {

void* prendiBlocco(std::size_t size) noexcept { return std::malloc(size); }

void rilasciaBlocco(void* block) noexcept { std::free(block); }

}  // namespace memoria
