// The BIOS keyboard handler (int 09h, the handler a program chains to) and
// the BIOS keyboard read (int 16h 00h) children use. As an IBM PC/AT BIOS
// with an enhanced keyboard, or (machine_config::break_at_release) as
// SeaBIOS, QEMU's: Break at its release, no pause.
#ifndef PLATFORM_MODEL_BIOS_KEYBOARD_H
#define PLATFORM_MODEL_BIOS_KEYBOARD_H

#include <stdint.h>

#include <vector>

namespace model {

class machine;
struct registers;

class bios_keyboard {
public:
    explicit bios_keyboard(machine& m) : m_(m) {}

    // What the handler did that leaves no trace in the buffer.
    int breaks = 0;       // Ctrl-Break: int 1Bh raised, buffer emptied
    int pauses = 0;       // Ctrl+Num Lock or Pause: the BIOS pause began
    bool paused = false;  // until the next key press
    int buffer_full_beeps = 0;
    int print_screens = 0;  // int 05h raised

    void interrupt(registers& r);  // int 09h
    uint16_t read_key();           // int 16h 00h: waits, delivering input
    void flush_buffer();           // head = tail
    std::vector<uint16_t> buffer() const;
    bool buffer_empty() const;

private:
    bool store(uint16_t word);
    void translate(uint8_t code, bool extended);
    void begin_pause();
    void ctrl_break();  // the buffer emptied, 0000h in it, the break flag, int 1Bh
    machine& m_;
    bool alt_digits_ = false;  // Alt+keypad digits being entered
};

}  // namespace model

#endif
