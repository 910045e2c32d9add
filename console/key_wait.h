// The key wait, the program's keyboard interrupt handler, and DOS's
// Ctrl-Break checking.
#ifndef CONSOLE_KEY_WAIT_H
#define CONSOLE_KEY_WAIT_H

#include <stdint.h>

#include "platform/layouts.h"

constexpr uint8_t ctrl_held = 0x04, alt_held = 0x08;  // of 0040:0017

struct keyboard_record {
    volatile bool wait_active;  // set by the wait, cleared by the handler
    // Of Ctrl and Alt, those whose state decides Ctrl-Break: with Alt too
    // where a network takes Ctrl+Alt+Break. Swallowed with Ctrl alone held.
    uint8_t break_shifts;
    uint8_t swallowed_release;  // of the key swallowed at its press and still down; 0: none
    uint8_t swallowed_presses;  // counts on: a repeat shows the key still held
    uint8_t saved_break_checking;
    bool break_checking_saved;
    far_address previous_handler;
    bool handler_installed;
};
extern keyboard_record keyboard;

// Holds until a key is pressed; the key stays in the keyboard buffer. A key
// the handler swallowed is then held on to until it is let go.
void wait_for_key();
// Keeps the handler while a key it swallowed is still down, for a bound of
// BIOS ticks that each repeat of the key starts again: the release of such a
// key is ours too (a BIOS may take Break at its release).
void hold_while_swallowed_key_down();
constexpr uint8_t swallowed_key_hold_ticks = 24;  // above the slowest typematic delay
void install_keyboard_handler();
void release_keyboard_handler();
void switch_off_break_checking();
void restore_break_checking();

#endif
