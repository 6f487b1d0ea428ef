// Validated keyboard entry: each routine asks for one value and asks again,
// without repeating the prompt, until the value is acceptable.
//
// End of input is the one way out without a value: the routine then writes
// nothing more and reports it to its caller.
#ifndef ESE1_INPUT_ENTRY_H
#define ESE1_INPUT_ENTRY_H

#include <cstdint>
#include <optional>

// Reads a text field as a typed line: 1 to dim - 1 letters, spaces and
// apostrophes, stored in lower case with a terminator. dim lies between 1
// and 100. stringa is written only with an accepted text. Returns false at
// end of input.
bool readString(const char* messaggio, char* stringa, std::uint32_t dim);

// Reads a decimal key by key with the program's own echo: above zero, at
// most six characters. Empty at end of input.
std::optional<float> readFloat(const char* messaggio);

// Reads an integer key by key with the program's own echo: from
// -2147483647 to 2147483646, at most ten characters. Empty at end of input.
std::optional<std::int32_t> readInt(const char* messaggio);

#endif
