// Tables of test cases. Every case has a name, and each test of a table is
// named after its case: the test name says which case failed, and the name
// is all a report needs, so GoogleTest prints a case as its name rather
// than as the bytes of the record.
//
//   struct KeyCase : cases::Named { std::string bytes; ... };
//   const KeyCase keyCases[] = {{"PlainLetters", "aZ5", ...}, ...};
//   INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTest, ::testing::ValuesIn(keyCases), cases::byName);
#ifndef ESE1_TESTS_CASES_H
#define ESE1_TESTS_CASES_H

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace cases {

// The name of a case, first in its initializer: a valid test name, unique
// in its table.
struct Named {
    // Not explicit: a table row starts with the name as a plain text.
    Named(const char* caseName) : name(caseName) {}
    const char* name;
};

// The name generator of INSTANTIATE_TEST_SUITE_P: each test is named after
// its case.
struct ByName {
    template <std::derived_from<Named> Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
inline constexpr ByName byName{};

// How GoogleTest prints a case in its report.
template <std::derived_from<Named> Case>
std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

}  // namespace cases

#endif
