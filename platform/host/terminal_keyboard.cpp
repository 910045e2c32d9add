#include "platform/host/terminal_keyboard.h"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "console/ending.h"
#include "platform/host/controlling_terminal.h"
#include "platform/host/input_queue.h"
#include "platform/host/signals.h"
#include "platform/host/terminal_screen.h"
#include "platform/model/machine.h"

namespace host {

namespace {

// What a key wait is told for a byte it may not look at: a key that is
// pressed and released and puts nothing into the BIOS buffer (the byte
// itself is the buffered key, in the terminal's queue).
model::key_sequence unseen_key() { return model::key::tap(model::scan::left_shift); }

}  // namespace

model::key_sequence keys_for_byte(uint8_t byte) {
    using namespace model;
    switch (byte) {
    case 0x0D:
    case 0x0A: return key::tap(scan::enter);
    case 0x09: return key::tap(scan::tab);
    case 0x08:
    case 0x7F: return key::tap(scan::backspace);
    case 0x1B: return key::tap(scan::escape);
    case 0x00: return key::with_ctrl(key::text("2"));
    case 0x1C: return key::with_ctrl(key::text("\\"));
    case 0x1D: return key::with_ctrl(key::text("]"));
    case 0x1E: return key::with_ctrl(key::text("6"));
    case 0x1F: return key::with_ctrl(key::text("-"));
    default: break;
    }
    if (byte < 0x20) return key::with_ctrl(key::text(std::string(1, char('a' + byte - 1))));
    if (byte < 0x7F) return key::text(std::string(1, char(byte)));
    return key::tap(scan::space);
}

void terminal_keyboard::deliver_arrival(model::machine& m) {
    screen_.flush(m);
    // No controlling terminal: no key can ever come, and DOS would call the
    // keyboard unavailable.
    if (!terminal_present()) raise_run_time_error(error_device_unavailable);
    const int queued = queued_input_bytes();
    if (wait_for_more_input_than(queued) == input_wait_result::terminal_gone)
        raise_run_time_error(error_device_unavailable);
    const int arrived = queued_input_bytes() - queued;
    for (int i = 0; i < arrived; ++i) m.keyboard.deliver(unseen_key());
}

void terminal_keyboard::deliver_byte_read(model::machine& m) {
    screen_.flush(m);
    uint8_t byte = 0x0D;  // a terminal that is gone ends the prompt as Enter would
    if (terminal_present()) {
        char c;
        ssize_t got;
        while ((got = read(terminal_fd(), &c, 1)) < 0 && errno == EINTR) {
        }
        if (got == 1) byte = uint8_t(c);
    }
    m.keyboard.deliver(keys_for_byte(byte));
    reading_for_dos_ = m.bios_kbd.buffer_empty();
}

void terminal_keyboard::deliver_next(model::machine& m) {
    if (reading_for_dos_) deliver_byte_read(m);
    else deliver_arrival(m);
}

void terminal_keyboard::flush_pending(model::machine&) {
    if (terminal_present()) tcflush(terminal_fd(), TCIFLUSH);
    reading_for_dos_ = true;
}

void terminal_keyboard::program_handler(model::machine&, bool on) {
    if (on) {
        terminal_take_keyboard();
        swallow_interrupt_signals();
    } else {
        terminal_hand_back_keyboard();
    }
}

}  // namespace host
