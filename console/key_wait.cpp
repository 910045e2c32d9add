#include "console/key_wait.h"

#include "console/interrupts.h"
#include "console/launch_step.h"
#include "console/process.h"
#include "console/transient.h"
#include "platform/pc.h"

keyboard_record keyboard;

namespace {

constexpr uint16_t keyboard_data_port = 0x60;
constexpr uint16_t keyboard_control_port = 0x61;
constexpr uint16_t interrupt_controller_port = 0x20;
constexpr uint8_t end_of_interrupt = 0x20;
constexpr uint8_t num_lock_key = 0x45;
constexpr uint8_t scroll_lock_key = 0x46;  // with Ctrl: Ctrl-Break
constexpr uint8_t last_was_e1 = 0x01;      // of 0040:0096
constexpr uint8_t last_was_prefix = 0x03;
constexpr uint8_t released = 0x80;

// The previous handler never sees the key: acknowledge it ourselves.
void acknowledge_and_end_interrupt() {
    const uint8_t control = port_read(keyboard_control_port);
    port_write(keyboard_control_port, uint8_t(control | 0x80));
    port_write(keyboard_control_port, control);
    port_write(interrupt_controller_port, end_of_interrupt);
}

}  // namespace

// A key is swallowed whole. Its release goes where its press went, and so
// do its repeats once its press was swallowed: SeaBIOS takes Break at its
// release (E0h C6h), and a Num Lock pressed alone and let go with Ctrl held
// is the BIOS's. A prefix (E0h, E1h) is passed on and leaves the BIOS
// expecting the rest of its key, which every BIOS of a 386 keeps in bits 0
// and 1 of 0040:0096: when the rest is swallowed, the BIOS is told the
// prefix is over. The Pause key (E1 1D 45, E1 9D C5) is the 101-key
// keyboard's Ctrl+Num Lock: the BIOS takes no Ctrl from a 1Dh behind E1h,
// which goes on, and its Num Lock is swallowed.
bool keyboard_interrupt_handler() {
    interrupts_enable();
    uint8_t flags = far_read_byte(bios_data_segment, bda_keyboard_flags);
    if (far_read_byte(bios_data_segment, bda_keyboard_flags_3) & last_was_e1) flags = ctrl_held;
    const uint8_t byte = port_read(keyboard_data_port);
    if (uint8_t(byte - 0xE0) < 2) return true;  // a prefix is not a key press
    if (keyboard.wait_active && byte < released) keyboard.wait_active = false;
    const uint8_t release = uint8_t(byte | released);
    if (release != keyboard.swallowed_release) {
        if (byte == release) return true;
        if (release == (num_lock_key | released)) {
            if (!(flags & ctrl_held)) return true;
        } else if (release != (scroll_lock_key | released) ||
                   (flags & keyboard.break_shifts) != ctrl_held) {
            return true;
        }
        keyboard.swallowed_release = release;
    } else if (byte == release) {
        keyboard.swallowed_release = 0;
    }
    if (byte != release) ++keyboard.swallowed_presses;
    far_write_byte(
        bios_data_segment, bda_keyboard_flags_3,
        uint8_t(far_read_byte(bios_data_segment, bda_keyboard_flags_3) & ~last_was_prefix));
    acknowledge_and_end_interrupt();
    return false;
}

// Also while the BIOS is inside a key (its prefix came, the rest has not).
TRANSIENT void hold_while_swallowed_key_down() {
    uint8_t presses = keyboard.swallowed_presses;
    uint16_t tick = far_read_word(bios_data_segment, bda_timer_ticks);
    uint8_t ticks = 0;
    for (;;) {
        asm volatile("" ::: "memory");  // the handler changes the record meanwhile
        if (!keyboard.swallowed_release &&
            !(far_read_byte(bios_data_segment, bda_keyboard_flags_3) & last_was_prefix))
            return;
        if (presses != keyboard.swallowed_presses) {
            presses = keyboard.swallowed_presses;
            ticks = 0;
        }
        const uint16_t now = far_read_word(bios_data_segment, bda_timer_ticks);
        if (now != tick) {
            tick = now;
            // A keyboard may lose a release: the key counts as let go.
            if (++ticks == swallowed_key_hold_ticks) {
                keyboard.swallowed_release = 0;
                return;
            }
        }
        tick_wait_poll();
    }
}

TRANSIENT LAUNCH_SERVICE void wait_for_key() {
    launch_step step(__builtin_return_address(0));
    keyboard.wait_active = true;
    while (keyboard.wait_active) key_wait_poll();
    hold_while_swallowed_key_down();
}

void install_keyboard_handler() {
    interrupts_disable();
    keyboard.previous_handler = dos_get_vector(keyboard_vector);
    set_keyboard_chain(keyboard.previous_handler);
    dos_set_vector_to(keyboard_vector, our_entry::keyboard_stub);
    keyboard.handler_installed = true;
    interrupts_enable();
}

void release_keyboard_handler() {
    interrupts_disable();
    dos_set_vector_from(keyboard_vector, &keyboard.previous_handler);
    keyboard.handler_installed = false;
    interrupts_enable();
}

void switch_off_break_checking() {
    keyboard.saved_break_checking = dos_get_break_checking();
    keyboard.break_checking_saved = true;
    dos_set_break_checking(0);
}

void restore_break_checking() { dos_set_break_checking(keyboard.saved_break_checking); }
