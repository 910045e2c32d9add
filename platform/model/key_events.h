// Scan code sequences of the PC keyboard (set 1, as the controller hands them
// to IRQ 1), for scripting what a user types.
#ifndef PLATFORM_MODEL_KEY_EVENTS_H
#define PLATFORM_MODEL_KEY_EVENTS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace model {

using key_sequence = std::vector<uint8_t>;

namespace scan {
constexpr uint8_t escape = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, ctrl = 0x1D, a = 0x1E,
                  c = 0x2E, x = 0x2D, left_shift = 0x2A, right_shift = 0x36, alt = 0x38,
                  space = 0x39, caps_lock = 0x3A, f1 = 0x3B, num_lock = 0x45, scroll_lock = 0x46,
                  home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D, end = 0x4F,
                  down = 0x50, page_down = 0x51, insert = 0x52, del = 0x53, release = 0x80;
constexpr uint8_t extended_prefix = 0xE0, pause_prefix = 0xE1;
}  // namespace scan

namespace key {
key_sequence press(uint8_t scan);              // make code
key_sequence release(uint8_t scan);            // break code
key_sequence tap(uint8_t scan);                // make, break
key_sequence repeat(uint8_t scan, int times);  // typematic: the make code again and again
key_sequence extended(uint8_t scan);           // E0 make, E0 break (grey keys)
key_sequence with_ctrl(key_sequence keys);     // 1D ... 9D
key_sequence with_alt(key_sequence keys);      // 38 ... B8
key_sequence with_shift(key_sequence keys);    // 2A ... AA
key_sequence ctrl_c();                         // 1D 2E AE 9D
key_sequence ctrl_break();                     // Ctrl+Scroll Lock: 1D 46 C6 9D
key_sequence ctrl_num_lock();                  // 1D 45 C5 9D
key_sequence ctrl_alt_break();                 // 1D 38 46 C6 B8 9D
key_sequence pause();                          // E1 1D 45 E1 9D C5
// The 101-key keyboard's Pause key with Ctrl held sends Break, make and
// break at once: E0 46 E0 C6 (with_ctrl around it for the whole chord).
key_sequence break_key();
// Characters typed on a US keyboard: taps, with Shift where needed.
key_sequence text(const std::string& characters);
key_sequence join(std::vector<key_sequence> parts);
}  // namespace key

}  // namespace model

#endif
