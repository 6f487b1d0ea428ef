// The memory of the tickets' records in the tests: tickets_counted and
// program_counted (tests/CMakeLists.txt) are the tickets and the program's
// layer built on these definitions of memoria::prendiBlocco and
// memoria::rilasciaBlocco instead of malloc and free, so a test can count
// creations and releases and make creations fail.
#ifndef ESE1_TESTS_COUNTED_MEMORY_H
#define ESE1_TESTS_COUNTED_MEMORY_H

namespace counted {

struct Counts {
    long creations;
    long releases;
};

// Counts from zero, from now on: the blocks given (a failed creation is
// not counted) and the blocks released (null is not counted).
void startCounting();
Counts counts();

// The next n creations are given their blocks, and every creation after
// them fails, until failAfter is called again; a negative n: none fails.
// Returns the setting it replaces (n less the creations since, or 0 once
// they fail).
int failAfter(int n);

// failAfter(n) while this lasts; then the setting it found is back.
class FailingCreation {
public:
    explicit FailingCreation(int n) : previous_(failAfter(n)) {}
    ~FailingCreation() { failAfter(previous_); }
    FailingCreation(const FailingCreation&) = delete;
    FailingCreation& operator=(const FailingCreation&) = delete;
    FailingCreation(FailingCreation&&) = delete;
    FailingCreation& operator=(FailingCreation&&) = delete;

private:
    int previous_;
};

}  // namespace counted

#endif
