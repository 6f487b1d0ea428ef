// Runs the built program with a script on its standard input.
#ifndef ESE1_TESTS_RUN_PROGRAM_H
#define ESE1_TESTS_RUN_PROGRAM_H

#include <string>

struct ProgramRun {
    std::string output;
    // The exit status, or 128 plus the signal that ended the program.
    int status;
};

ProgramRun runProgram(const std::string& program, const std::string& input);

#endif
