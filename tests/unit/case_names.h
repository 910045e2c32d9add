// Names for the cases of a table-driven test, made from each case's `name`.
#ifndef TESTS_UNIT_CASE_NAMES_H
#define TESTS_UNIT_CASE_NAMES_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <cctype>
#include <string>

// The case's name with each run of characters other than letters and digits
// turned into one '_', none at either end: "Ctrl+Num Lock, then A" gives
// "Ctrl_Num_Lock_then_A".
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    bool gap = false;
    for (const char* p = info.param.name; *p; ++p) {
        if (!std::isalnum(uint8_t(*p))) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        gap = false;
        name += *p;
    }
    return name;
}

#endif
