// Text values and the string space they live in.
#ifndef CONSOLE_TEXT_H
#define CONSOLE_TEXT_H

#include <stdint.h>

// A string of 8-bit characters with an explicit length; no terminator.
struct text_value {
    const char* bytes;
    uint16_t length;
};

constexpr uint16_t longest_text = 32767;

// The program's arguments from the PSP tail: leading blanks skipped, a-z in
// capitals, up to CR or NUL. Raises run-time error 14 when there is no room.
text_value command_line_text();

// A new text value of left followed directly by right. Raises 5 when the
// lengths add up to more than 32767, 14 when there is no room.
text_value join_text(text_value left, text_value right);

// Forgets every text value.
void clear_string_space();

#endif
