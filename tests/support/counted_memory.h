// The memory of the tickets' records in the tests: tickets_counted and
// program_counted (tests/CMakeLists.txt) are the tickets and the program's
// layer built on these definitions of memoria::prendiBlocco and
// memoria::rilasciaBlocco instead of malloc and free, so a test can count
// creations and releases and make one creation fail.
#ifndef ESE1_TESTS_COUNTED_MEMORY_H
#define ESE1_TESTS_COUNTED_MEMORY_H

namespace counted {

struct Counts {
    long creations;
    long releases;
};

// Counts from zero, from now on.
void startCounting();
Counts counts();

// The creation after the next n fails; a negative n: none fails. Returns
// the failure point it replaces.
int failAfter(int n);

// The creation after the next n fails while this lasts; then the failure
// point it found is back.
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
