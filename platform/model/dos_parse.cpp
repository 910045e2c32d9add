// Parse filename (21h/29h) by DOS 2+'s rules: blanks are always skipped, one
// separator too with option bit 0; a drive letter with its colon; up to eight
// name and three extension characters in capitals, '*' filling with '?';
// fields left out are blanked unless options bits 1-3 keep them.
#include "platform/model/dos_parse.h"

#include <string.h>

#include "platform/model/memory.h"

namespace model {

namespace {

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool is_separator(uint8_t c) { return c != 0 && strchr(":.;,=+", c) != nullptr; }
bool is_terminator(uint8_t c) {
    return c < 0x21 || is_separator(c) || (c != 0 && strchr("<>|/\\\"[]", c) != nullptr);
}
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 0x20) : c; }

constexpr uint8_t skip_separator = 0x01, keep_drive = 0x02, keep_name = 0x04, keep_extension = 0x08;

// Fills one field from the string; returns whether anything was given for it.
bool parse_field(physical_memory& mem, uint32_t& at, uint32_t field, int width, bool& wildcards) {
    int stored = 0;
    bool given = false;
    for (;;) {
        const uint8_t c = mem.byte(at);
        if (is_terminator(c)) break;
        given = true;
        ++at;
        if (stored >= width) continue;  // too long: the rest is passed over
        if (c == '*') {
            wildcards = true;
            while (stored < width) mem.set_byte(uint32_t(field + stored++), '?');
            continue;
        }
        if (c == '?') wildcards = true;
        mem.set_byte(uint32_t(field + stored++), upper(c));
    }
    if (given)
        while (stored < width) mem.set_byte(uint32_t(field + stored++), ' ');
    return given;
}

void blank(physical_memory& mem, uint32_t field, int width) {
    for (int i = 0; i < width; ++i) mem.set_byte(uint32_t(field + i), ' ');
}

}  // namespace

uint8_t parse_filename(physical_memory& mem, uint32_t* source, uint32_t fcb, uint8_t options,
                       const std::function<bool(uint8_t drive)>& drive_exists) {
    uint32_t at = *source;
    uint8_t result = 0;
    bool wildcards = false;

    while (is_blank(mem.byte(at))) ++at;
    if ((options & skip_separator) && is_separator(mem.byte(at))) {
        ++at;
        while (is_blank(mem.byte(at))) ++at;
    }

    const uint8_t letter = upper(mem.byte(at));
    if (letter >= 'A' && letter <= 'Z' && mem.byte(at + 1) == ':') {
        const uint8_t drive = uint8_t(letter - 'A' + 1);
        mem.set_byte(fcb, drive);
        if (!drive_exists(drive)) result = 0xFF;
        at += 2;
    } else if (!(options & keep_drive)) {
        mem.set_byte(fcb, 0);
    }

    if (!parse_field(mem, at, fcb + 1, 8, wildcards) && !(options & keep_name))
        blank(mem, fcb + 1, 8);
    if (mem.byte(at) == '.') {
        ++at;
        if (!parse_field(mem, at, fcb + 9, 3, wildcards)) blank(mem, fcb + 9, 3);
    } else if (!(options & keep_extension)) {
        blank(mem, fcb + 9, 3);
    }

    *source = at;
    if (result == 0 && wildcards) result = 0x01;
    return result;
}

}  // namespace model
