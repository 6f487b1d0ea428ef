// The console's output buffer, for the inline write paths of console.h.
// console.h includes it, so every user of the console sees it; what it
// declares is the console's own (namespace detail), for those inline
// writes alone.
//
// Almost every write is a few bytes, most of them a literal, that fit in
// the room left: then it is one copy whose length the compiler knows, kept
// apart from the flushing that a full buffer needs.
#ifndef ESE1_CONSOLE_OUTPUT_BUFFER_H
#define ESE1_CONSOLE_OUTPUT_BUFFER_H

#include <cstddef>
#include <cstring>

namespace console::detail {

constexpr std::size_t outputCapacity = std::size_t{64} * 1024;

// Bytes written and not yet handed to the system.
struct OutputBuffer {
    char bytes[outputCapacity];
    std::size_t used;
};

extern OutputBuffer outputBuffer;

// Hands the buffer to the system and empties it.
void flushOutput();

// Copies data that does not fit in the room left, flushing as the buffer
// fills up.
void writeInParts(const char* data, std::size_t size);

inline void write(const char* data, std::size_t size)
{
    if (size > outputCapacity - outputBuffer.used) {
        writeInParts(data, size);
        return;
    }
    std::memcpy(outputBuffer.bytes + outputBuffer.used, data, size);
    outputBuffer.used += size;
}

inline void writeChar(char character)
{
    if (outputBuffer.used == outputCapacity) flushOutput();
    outputBuffer.bytes[outputBuffer.used++] = character;
}

}  // namespace console::detail

#endif
