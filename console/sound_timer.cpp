#include "console/sound_timer.h"

#include "console/process.h"
#include "platform/pc.h"

void reset_sound_and_timer() {
    const uint8_t control = port_read(0x61);
    port_write(0x61, uint8_t(control & ~0x03));
    interrupts_disable();
    hand_back_vector(timer_slot);
    interrupts_enable();
    port_write(0x40, 0);
    port_write(0x40, 0);
}
