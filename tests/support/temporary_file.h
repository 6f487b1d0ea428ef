// Temporary files of the tests: where a test program keeps a script of
// input or collects what the console or a child process writes.
#ifndef ESE1_TESTS_TEMPORARY_FILE_H
#define ESE1_TESTS_TEMPORARY_FILE_H

#include <cstdio>

// Opens a new, empty file for reading and writing in binary mode, under a
// name that no other file has, even among test programs running side by
// side; it is deleted when it is closed or the test program ends. Aborts
// the test program when no file can be made.
std::FILE* openTemporaryFile();

#endif
