#include "console/messages.h"

#include "console/process.h"
#include "console/transient.h"

namespace {

// Each entry: the code, low byte first, then the text and a zero byte; a zero
// code ends the table. The first is the text of every code not found.
#define ENTRY(low, high, text) low high text "\0"
constexpr char message_table[] = ENTRY("\xFF", "\x10", "Unprintable error")
    ENTRY("\x05", "\x10", "Illegal function call") ENTRY("\x06", "\x10", "Overflow")
        ENTRY("\x07", "\x10", "Out of memory") ENTRY("\x0B", "\x10", "Division by zero")
            ENTRY("\x18", "\x10", "Device timeout") ENTRY("\x19", "\x10", "Device fault")
                ENTRY("\x1B", "\x10", "Out of paper") ENTRY("\x39", "\x10", "Device I/O error")
                    ENTRY("\x44", "\x10", "Device unavailable")
                        ENTRY("\x46", "\x10", "Permission denied")
                            ENTRY("\x47", "\x10", "Disk not ready")
                                ENTRY("\x48", "\x10", "Disk-media error")
                                    ENTRY("\x07", "\x80", "Hit any key to return to system")
    // " in ", "module ", the module's name and " at address ", in one.
    ENTRY("\x08", "\x80", " in module TAMSVELL at address ")
        ENTRY("\x03", "\x98", "DOS memory-arena error")
            ENTRY("\x04", "\x98", "Far heap corrupt") "\0";
// Texts of errors that only the start-up and the steps before the child can
// raise: they need not stay while the child runs.
TRANSIENT_CONST const char early_message_table[] = ENTRY("\x0E", "\x10", "Out of string space")
    ENTRY("\x00", "\x98", "Requires DOS 2.10 or later") "\0";
#undef ENTRY

static_assert(uint8_t(message_table[0]) == (message_unprintable & 0xFF) &&
                  uint8_t(message_table[1]) == message_unprintable >> 8,
              "the table begins with the text of every code not found");

const char* find(const char* table, uint16_t code) {
    const char* p = table;
    for (;;) {
        const uint16_t entry = uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
        if (entry == 0) return nullptr;
        p += 2;
        if (entry == code) return p;
        while (*p) ++p;
        ++p;
    }
}

}  // namespace

const char* message_text(uint16_t code) {
    const char* text = find(message_table, code);
    if (!text && !process.transient_gone) text = find(early_message_table, code);
    return text ? text : message_table + 2;
}
