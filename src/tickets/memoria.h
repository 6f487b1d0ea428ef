// How the records of a ticket are created and released.
//
// All of a record's memory goes through the two functions below, defined
// in a source file of their own that the build picks: memoria.cpp for the
// program, tests/support/counted_memory.cpp in its place for the tests.
// That is the seam through which the tests count the blocks taken and
// given back and make the creations from a chosen one on fail, without
// replacing the allocation of anything else (strings, the test framework).
//
// A record that cannot be created is a null pointer, and nothing is
// thrown: crea builds a record only in a block it was given.
#ifndef ESE1_TICKETS_MEMORIA_H
#define ESE1_TICKETS_MEMORIA_H

#include <cstddef>
#include <memory>
#include <new>

namespace memoria {

// Takes the memory of one record, or null when there is none, and
// releases it (nothing for null). In the program: malloc and free.
void* prendiBlocco(std::size_t size) noexcept;
void rilasciaBlocco(void* block) noexcept;

}  // namespace memoria

// A new record, value-initialized, or null when there is no memory for it.
template <typename Record>
Record* crea() noexcept
{
    void* const block = memoria::prendiBlocco(sizeof(Record));
    return block == nullptr ? nullptr : new (block) Record{};
}

// Releases a record that crea made; nothing for null.
template <typename Record>
void rilascia(Record* record) noexcept
{
    if (record == nullptr) return;
    record->~Record();
    memoria::rilasciaBlocco(record);
}

template <typename Record>
struct Rilascio {
    void operator()(Record* record) const noexcept { rilascia(record); }
};

// A record owned by its ticket, made by crea.
template <typename Record>
using posseduto = std::unique_ptr<Record, Rilascio<Record>>;

#endif
