// Reading whole files in the tests.
#ifndef ESE1_TESTS_FILES_H
#define ESE1_TESTS_FILES_H

#include <cstdio>
#include <optional>
#include <string>

// Everything in an open file, from its first byte. The file stays open.
inline std::string contentsOf(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    return text;
}

// Everything in the named file, read as bytes; empty when it cannot be
// opened.
inline std::optional<std::string> readFile(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    std::string text = contentsOf(file);
    std::fclose(file);
    return text;
}

#endif
