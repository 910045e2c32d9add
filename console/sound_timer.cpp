#include "console/sound_timer.h"

#include "console/process.h"
#include "platform/pc.h"

// 08h is written in the vector table itself: after a child DOS may enable
// interrupts inside any call, and the handler there may lie in memory the
// child freed. The rate goes back with it, before interrupts do: a fast one
// a child left would drive the handler found at start, and the BIOS's runs
// too long for it.
void reset_sound_and_timer() {
    const uint8_t control = port_read(0x61);
    port_write(0x61, uint8_t(control & ~0x03));
    interrupts_disable();
    constexpr uint16_t timer_entry = 0x08 * 4;
    far_write_word(0, timer_entry, process.hand_back[timer_slot].offset);
    far_write_word(0, timer_entry + 2, process.hand_back[timer_slot].segment);
    port_write(0x40, 0);
    port_write(0x40, 0);
    interrupts_enable();
}
