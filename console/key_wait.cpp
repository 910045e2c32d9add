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
constexpr uint8_t ctrl_held = 0x04;
constexpr uint8_t alt_held = 0x08;
constexpr uint8_t num_lock_key = 0x45;
constexpr uint8_t scroll_lock_key = 0x46;  // with Ctrl: Ctrl-Break

// A release goes where its press went: some BIOSes (SeaBIOS) take Break at
// its release, E0h C6h.
bool swallowed(uint8_t byte, uint8_t flags) {
    if (!(flags & ctrl_held)) return false;
    const uint8_t key = byte & 0x7F;
    if (key == num_lock_key) return true;
    if (key == scroll_lock_key) return !(keyboard.network_present && (flags & alt_held));
    return false;
}

// The previous handler never sees the key: acknowledge it ourselves.
void acknowledge_and_end_interrupt() {
    const uint8_t control = port_read(keyboard_control_port);
    port_write(keyboard_control_port, uint8_t(control | 0x80));
    port_write(keyboard_control_port, control);
    port_write(interrupt_controller_port, end_of_interrupt);
}

}  // namespace

bool keyboard_interrupt_handler() {
    interrupts_enable();
    const uint8_t flags = far_read_byte(bios_data_segment, bda_keyboard_flags);
    const uint8_t byte = port_read(keyboard_data_port);
    if (byte == 0xE0 || byte == 0xE1) return true;  // a prefix is not a key press
    if (keyboard.wait_active && byte < 0x80) keyboard.wait_active = false;
    if (!swallowed(byte, flags)) return true;
    acknowledge_and_end_interrupt();
    return false;
}

TRANSIENT LAUNCH_SERVICE void wait_for_key() {
    launch_step step(__builtin_return_address(0));
    keyboard.wait_active = true;
    while (keyboard.wait_active) key_wait_poll();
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
