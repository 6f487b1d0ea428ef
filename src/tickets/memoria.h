// How the records of a ticket are created and released.
//
// Through the C allocation functions rather than new: the runtime's
// nothrow new is built on the throwing one, so a failed allocation throws
// and catches an exception inside it, and when memory is that short the
// runtime may have none left for the exception and ends the program. Here
// a record that cannot be created is a null pointer, and nothing is thrown.
#ifndef ESE1_TICKETS_MEMORIA_H
#define ESE1_TICKETS_MEMORIA_H

#include <cstddef>
#include <memory>
#include <new>

namespace memoria {

// Takes the memory of one record, or null when there is none, and
// releases it: malloc and free, in memoria.cpp. The tests build the
// tickets on definitions of their own, which count the blocks and can
// refuse one.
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
