// The keyboard device: the controlling terminal's input queue.
//
// A key wait ends at the first byte that arrives after it began. The byte is
// not read: it stays in the terminal's input queue, behind any typed earlier,
// for the next program to read, as the key that ends a DOS key wait stays in
// the BIOS buffer for the child. The model is told only that a key went down
// and up; the byte itself cannot be seen without taking it from the queue.
// The return prompt (DOS 0C07h) does take a byte, as DOS does.
#ifndef PLATFORM_HOST_TERMINAL_KEYBOARD_H
#define PLATFORM_HOST_TERMINAL_KEYBOARD_H

#include <stdint.h>

#include "platform/model/devices.h"
#include "platform/model/key_events.h"

namespace host {

class terminal_screen;

class terminal_keyboard : public model::keyboard_device {
public:
    explicit terminal_keyboard(terminal_screen& screen) : screen_(screen) {}

    void deliver_next(model::machine& m) override;
    void flush_pending(model::machine& m) override;
    void program_handler(model::machine& m, bool on) override;

private:
    void deliver_arrival(model::machine& m);
    void deliver_byte_read(model::machine& m);
    terminal_screen& screen_;
    bool reading_for_dos_ = false;  // 0C07h: the next byte is taken
};

// The keys a US keyboard presses to type `byte` on a terminal: control bytes
// with Ctrl held; bytes no key gives are a blank.
model::key_sequence keys_for_byte(uint8_t byte);

}  // namespace host

#endif
