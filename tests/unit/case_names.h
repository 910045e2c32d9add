// Names for the cases of a table-driven test, made from each case's `name`.
#ifndef TESTS_UNIT_CASE_NAMES_H
#define TESTS_UNIT_CASE_NAMES_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <cctype>
#include <string>

// The case's name with everything but letters and digits turned into '_'.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
}

#endif
