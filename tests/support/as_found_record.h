// What the program takes over from DOS and the PC, recorded before it runs.
#ifndef TESTS_SUPPORT_AS_FOUND_RECORD_H
#define TESTS_SUPPORT_AS_FOUND_RECORD_H

#include <stdint.h>

#include <array>

#include "platform/model/machine.h"

struct as_found {
    std::array<far_address, 256> vectors;
    uint8_t break_checking;
    uint16_t cursor_shape;
    uint8_t port61;
    uint8_t page;  // the active display page
};

// Boots the machine when it has not been: the record is of the loaded program's PC.
inline as_found record_as_found(model::machine& m) {
    if (!m.booted()) m.boot();
    as_found found{};
    for (int n = 0; n < 256; ++n) found.vectors[size_t(n)] = m.vector(uint8_t(n));
    found.break_checking = m.dos.break_checking;
    found.cursor_shape = m.cursor_shape();
    found.port61 = m.port61;
    found.page = m.video.active_page();
    return found;
}

#endif
