#include "console/text.h"

#include "console/ending.h"
#include "console/launch_step.h"
#include "console/process.h"
#include "console/transient.h"
#include "platform/pc.h"

// Each build sizes it: the DOS image to what the launcher's joins need.
#ifndef STRING_SPACE_BYTES
#error "STRING_SPACE_BYTES is the build's to set"
#endif

namespace {

// Text values are never freed: the launcher makes two. A bump allocator is
// all the organisation the string space needs.
TRANSIENT_DATA char string_space[STRING_SPACE_BYTES];
TRANSIENT_DATA uint32_t string_space_used;

TRANSIENT char* new_text(uint16_t length) {
    if (length > sizeof string_space - string_space_used)
        raise_run_time_error(error_out_of_string_space);
    char* room = string_space + string_space_used;
    string_space_used += length;
    return room;
}

constexpr uint16_t tail_start = 0x81;
constexpr uint32_t psp_end = 0x100;

}  // namespace

TRANSIENT void clear_string_space() { string_space_used = 0; }

TRANSIENT LAUNCH_SERVICE text_value command_line_text() {
    launch_step step(__builtin_return_address(0));
    const uint16_t psp = process.psp_segment;
    uint32_t start = tail_start;
    while (start < psp_end && far_read_byte(psp, uint16_t(start)) == ' ') ++start;
    uint32_t end = start;
    for (; end < psp_end; ++end) {
        const uint8_t c = far_read_byte(psp, uint16_t(end));
        if (c == '\r' || c == 0) break;
    }
    const uint16_t length = uint16_t(end - start);
    if (length == 0) return text_value{"", 0};
    char* bytes = new_text(length);
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = far_read_byte(psp, uint16_t(start + i));
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 0x20);
        bytes[i] = char(c);
    }
    return text_value{bytes, length};
}

TRANSIENT LAUNCH_SERVICE text_value join_text(text_value left, text_value right) {
    launch_step step(__builtin_return_address(0));
    const uint32_t length = uint32_t(left.length) + right.length;
    if (length > longest_text) raise_run_time_error(error_illegal_function_call);
    if (length == 0) return text_value{"", 0};
    char* bytes = new_text(uint16_t(length));
    for (uint16_t i = 0; i < left.length; ++i) bytes[i] = left.bytes[i];
    for (uint16_t i = 0; i < right.length; ++i) bytes[left.length + i] = right.bytes[i];
    return text_value{bytes, uint16_t(length)};
}
