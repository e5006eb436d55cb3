// Names of the cases of parameterised tests that a person can read and that
// stay the same from build to build: a case's printed form (its PrintTo),
// with a minus before a digit spelt "minus" and every other run of
// characters that are not letters or digits made one underscore.
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::Values(...), PrintedCaseName());
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct PrintedCaseName {
    template <class T>
    std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        const std::string printed = testing::PrintToString(info.param);
        std::string name;
        bool pendingSeparator = false;
        for (size_t i = 0; i < printed.size(); ++i) {
            const auto c = static_cast<unsigned char>(printed[i]);
            const bool minus = c == '-' && i + 1 < printed.size() && std::isdigit(static_cast<unsigned char>(printed[i + 1]));
            if (!std::isalnum(c) && !minus) {
                pendingSeparator = !name.empty();
                continue;
            }
            if (pendingSeparator) name += '_';
            pendingSeparator = false;
            if (minus) name += "minus";
            else name += char(c);
        }
        return name.empty() ? "case" + std::to_string(info.index) : name;
    }
};
