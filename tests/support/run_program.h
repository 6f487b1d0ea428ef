// Runs the built program with a script on its standard input.
#ifndef ESE1_TESTS_RUN_PROGRAM_H
#define ESE1_TESTS_RUN_PROGRAM_H

#include <string>

struct ProgramRun {
    std::string output;
    // The exit status, or on POSIX 128 plus the signal that ended the
    // program.
    int status;
};

ProgramRun runProgram(const std::string& program, const std::string& input);

// Runs the built program with no input and a standard output that refuses
// every write. Returns its exit status, as runProgram does.
int runProgramWithRefusedOutput(const std::string& program);

#endif
