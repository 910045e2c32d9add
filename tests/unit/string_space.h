// Filling the string space from a test, so that the next text has no room.
#ifndef TESTS_UNIT_STRING_SPACE_H
#define TESTS_UNIT_STRING_SPACE_H

#include <stdint.h>

#include <string>

#include "console/text.h"

// The model build's string space (STRING_SPACE_BYTES of the core_model target).
constexpr size_t string_space_bytes = 65520;

// Fills the string space up to `leave_free` bytes with joins of the test's own texts.
inline void fill_string_space(size_t leave_free = 0) {
    static const std::string big(32767, 'F');
    size_t left = string_space_bytes - leave_free;
    while (left > 0) {
        const uint16_t n = uint16_t(left > big.size() ? big.size() : left);
        join_text(text_value{big.data(), n}, text_value{"", 0});
        left -= n;
    }
}

#endif
