// The fixed texts the program can show, filed under 16-bit message codes.
#ifndef CONSOLE_MESSAGES_H
#define CONSOLE_MESSAGES_H

#include <stdint.h>

enum message_code : uint16_t {
    message_run_time_error_base = 0x1000,
    message_unprintable = 0x10FF,
    message_return_prompt = 0x8007,
    message_location = 0x8008,  // " in module TAMSVELL at address "
};

// The text filed under code (NUL-terminated), or "Unprintable error".
const char* message_text(uint16_t code);

#endif
