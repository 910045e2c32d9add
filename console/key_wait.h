// The key wait, the program's keyboard interrupt handler, and DOS's
// Ctrl-Break checking.
#ifndef CONSOLE_KEY_WAIT_H
#define CONSOLE_KEY_WAIT_H

#include <stdint.h>

#include "platform/layouts.h"

struct keyboard_record {
    volatile bool wait_active;  // set by the wait, cleared by the handler
    bool network_present;       // Ctrl+Alt+Break is let through to a network
    uint8_t saved_break_checking;
    bool break_checking_saved;
    far_address previous_handler;
    bool handler_installed;
};
extern keyboard_record keyboard;

// Holds until a key is pressed; the key stays in the keyboard buffer.
void wait_for_key();
void install_keyboard_handler();
void release_keyboard_handler();
void switch_off_break_checking();
void restore_break_checking();

#endif
