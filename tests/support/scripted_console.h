// Points the console at a script of input bytes and collects what it writes.
#ifndef ESE1_TESTS_SCRIPTED_CONSOLE_H
#define ESE1_TESTS_SCRIPTED_CONSOLE_H

#include <cstdio>
#include <string>

class ScriptedConsole {
public:
    explicit ScriptedConsole(const std::string& script);
    ~ScriptedConsole();
    ScriptedConsole(const ScriptedConsole&) = delete;
    ScriptedConsole& operator=(const ScriptedConsole&) = delete;

    // Everything the console has written so far.
    std::string output();

private:
    std::FILE* input_;
    std::FILE* output_;
};

#endif
