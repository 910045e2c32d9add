// What the program takes over from DOS and the PC, held against what it
// leaves behind.
#ifndef TESTS_UNIT_AS_FOUND_H
#define TESTS_UNIT_AS_FOUND_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <string>

#include "platform/model/machine.h"
#include "tests/support/as_found_record.h"

inline bool same_address(far_address a, far_address b) {
    return a.segment == b.segment && a.offset == b.offset;
}

inline std::string far_text(far_address a) { return model::hex_far(a.segment, a.offset); }

// The vectors as the program left them just before DOS ended it (DOS itself
// puts 22h-24h back from the PSP afterwards), DOS's Ctrl-Break setting, the
// cursor shape, and port 61h apart from the speaker bits. Vector 22h is DOS's
// alone: every EXEC points it into the parent, and the end puts it back.
// 23h is ours through the exit call, so that a break DOS meets there lets
// the exit go on: what counts is the handler DOS's end puts back.
inline void expect_left_as_found(const model::machine& m, const as_found& found) {
    for (int n : {0x22, 0x23})
        EXPECT_TRUE(same_address(m.vector(uint8_t(n)), found.vectors[size_t(n)]))
            << "vector " << model::hex2(unsigned(n)) << "h after the end";
    for (int n = 0; n < 256; ++n) {
        if (n == 0x22 || n == 0x23) continue;
        EXPECT_TRUE(same_address(m.vectors_at_exit[size_t(n)], found.vectors[size_t(n)]))
            << "vector " << model::hex2(unsigned(n)) << "h left at "
            << far_text(m.vectors_at_exit[size_t(n)]) << ", found at "
            << far_text(found.vectors[size_t(n)]);
    }
    EXPECT_EQ(m.dos.break_checking, found.break_checking) << "DOS Ctrl-Break checking";
    EXPECT_EQ(model::hex4(m.cursor_shape()), model::hex4(found.cursor_shape)) << "cursor shape";
    EXPECT_EQ(m.port61 & 0xFC, found.port61 & 0xFC) << "port 61h besides the speaker";
}

#endif
