// The BIOS's int 09h handler: shift states, the type-ahead buffer, Ctrl-Break
// and the pause, as a PC/AT BIOS with an enhanced keyboard keeps them.
#include "platform/model/bios_keyboard.h"

#include "platform/model/machine.h"

namespace model {

namespace {

constexpr uint16_t none = 0xFFFF;

// 0040:0017
constexpr uint8_t right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, alt = 0x08, scroll_on = 0x10,
                  num_on = 0x20, caps_on = 0x40, insert_on = 0x80;
// 0040:0018
constexpr uint8_t left_ctrl_held = 0x01, left_alt_held = 0x02, pause_state = 0x08,
                  scroll_held = 0x10, num_held = 0x20, caps_held = 0x40, insert_held = 0x80;
// 0040:0096
constexpr uint8_t last_e1 = 0x01, last_e0 = 0x02, right_ctrl_held = 0x04, right_alt_held = 0x08;

constexpr uint16_t flags_1 = 0x17, flags_2 = 0x18, alt_keypad = 0x19, break_flag = 0x71,
                   flags_3 = 0x96, buffer_start = 0x80, buffer_end = 0x82;

// Scan codes 01h-39h: the word stored without shift, with Shift, Ctrl, Alt.
struct key_words {
    uint16_t normal, shift, ctrl, alt;
};
const key_words main_keys[0x3A] = {
    {none, none, none, none},         {0x011B, 0x011B, 0x011B, 0x0100},  // 01 Esc
    {0x0231, 0x0221, none, 0x7800},                                      // 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},                                    // 2 @
    {0x0433, 0x0423, none, 0x7A00},   {0x0534, 0x0524, none, 0x7B00},
    {0x0635, 0x0625, none, 0x7C00},   {0x0736, 0x075E, 0x071E, 0x7D00},  // 6 ^
    {0x0837, 0x0826, none, 0x7E00},   {0x0938, 0x092A, none, 0x7F00},
    {0x0A39, 0x0A28, none, 0x8000},   {0x0B30, 0x0B29, none, 0x8100},
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // - _
    {0x0D3D, 0x0D2B, none, 0x8300},    // = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1071, 0x1051, 0x1011, 0x1000},  // q
    {0x1177, 0x1157, 0x1117, 0x1100}, {0x1265, 0x1245, 0x1205, 0x1200},
    {0x1372, 0x1352, 0x1312, 0x1300}, {0x1474, 0x1454, 0x1414, 0x1400},
    {0x1579, 0x1559, 0x1519, 0x1500}, {0x1675, 0x1655, 0x1615, 0x1600},
    {0x1769, 0x1749, 0x1709, 0x1700}, {0x186F, 0x184F, 0x180F, 0x1800},
    {0x1970, 0x1950, 0x1910, 0x1900},  // p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {none, none, none, none},          // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},  // a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00}, {0x2064, 0x2044, 0x2004, 0x2000},
    {0x2166, 0x2146, 0x2106, 0x2100}, {0x2267, 0x2247, 0x2207, 0x2200},
    {0x2368, 0x2348, 0x2308, 0x2300}, {0x246A, 0x244A, 0x240A, 0x2400},
    {0x256B, 0x254B, 0x250B, 0x2500}, {0x266C, 0x264C, 0x260C, 0x2600},  // l
    {0x273B, 0x273A, none, 0x2700},                                      // ; :
    {0x2827, 0x2822, none, 0x2800},                                      // ' "
    {0x2960, 0x297E, none, 0x2900},                                      // ` ~
    {none, none, none, none},                                            // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},                                    // \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},                                    // z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00}, {0x2E63, 0x2E43, 0x2E03, 0x2E00},  // c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00}, {0x3062, 0x3042, 0x3002, 0x3000},
    {0x316E, 0x314E, 0x310E, 0x3100}, {0x326D, 0x324D, 0x320D, 0x3200},  // m
    {0x332C, 0x333C, none, 0x3300},                                      // , <
    {0x342E, 0x343E, none, 0x3400},                                      // . >
    {0x352F, 0x353F, none, 0x3500},                                      // / ?
    {none, none, none, none},                                            // 36 right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},                                    // keypad *
    {none, none, none, none},                                            // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},                                    // Space
};

// Keypad 47h-53h: without Num Lock, digits, Ctrl, and the digit for Alt entry.
struct keypad_words {
    uint16_t normal, digit, ctrl;
    int alt_digit;  // -1: none
    uint16_t alt;
};
const keypad_words keypad[13] = {
    {0x4700, 0x4737, 0x7700, 7, none},     // 47 Home 7
    {0x4800, 0x4838, 0x8D00, 8, none},     // 48 Up 8
    {0x4900, 0x4939, 0x8400, 9, none},     // 49 PgUp 9
    {0x4A2D, 0x4A2D, 0x8E00, -1, 0x4A00},  // 4A -
    {0x4B00, 0x4B34, 0x7300, 4, none},     // 4B Left 4
    {none, 0x4C35, 0x8F00, 5, none},       // 4C 5
    {0x4D00, 0x4D36, 0x7400, 6, none},     // 4D Right 6
    {0x4E2B, 0x4E2B, 0x9000, -1, 0x4E00},  // 4E +
    {0x4F00, 0x4F31, 0x7500, 1, none},     // 4F End 1
    {0x5000, 0x5032, 0x9100, 2, none},     // 50 Down 2
    {0x5100, 0x5133, 0x7600, 3, none},     // 51 PgDn 3
    {0x5200, 0x5230, 0x9200, 0, none},     // 52 Ins 0
    {0x5300, 0x532E, 0x9300, -1, none},    // 53 Del .
};

bool is_letter(uint8_t code) {
    return (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) ||
           (code >= 0x2C && code <= 0x32);
}

}  // namespace

bool bios_keyboard::buffer_empty() const {
    return m_.memory.word(bios_data_segment, bda_keyboard_head) ==
           m_.memory.word(bios_data_segment, bda_keyboard_tail);
}

std::vector<uint16_t> bios_keyboard::buffer() const {
    std::vector<uint16_t> out;
    const physical_memory& mem = m_.memory;
    const uint16_t start = mem.word(bios_data_segment, buffer_start);
    const uint16_t end = mem.word(bios_data_segment, buffer_end);
    uint16_t at = mem.word(bios_data_segment, bda_keyboard_head);
    const uint16_t tail = mem.word(bios_data_segment, bda_keyboard_tail);
    for (int guard = 0; at != tail && guard < 64; ++guard) {
        out.push_back(mem.word(bios_data_segment, at));
        at = uint16_t(at + 2);
        if (at >= end) at = start;
    }
    return out;
}

void bios_keyboard::flush_buffer() {
    m_.memory.set_word(bios_data_segment, bda_keyboard_head,
                       m_.memory.word(bios_data_segment, bda_keyboard_tail));
}

bool bios_keyboard::store(uint16_t word) {
    physical_memory& mem = m_.memory;
    const uint16_t tail = mem.word(bios_data_segment, bda_keyboard_tail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= mem.word(bios_data_segment, buffer_end))
        next = mem.word(bios_data_segment, buffer_start);
    if (next == mem.word(bios_data_segment, bda_keyboard_head)) {
        ++buffer_full_beeps;  // the BIOS beeps and drops the key
        return false;
    }
    mem.set_word(bios_data_segment, tail, word);
    mem.set_word(bios_data_segment, bda_keyboard_tail, next);
    return true;
}

uint16_t bios_keyboard::read_key() {
    if (buffer_empty()) m_.set_interrupt_flag(true);  // the wait takes keys
    while (buffer_empty()) m_.keyboard_input().deliver_next(m_);
    physical_memory& mem = m_.memory;
    const uint16_t head = mem.word(bios_data_segment, bda_keyboard_head);
    uint16_t word = mem.word(bios_data_segment, head);
    uint16_t next = uint16_t(head + 2);
    if (next >= mem.word(bios_data_segment, buffer_end))
        next = mem.word(bios_data_segment, buffer_start);
    mem.set_word(bios_data_segment, bda_keyboard_head, next);
    // Function 00h hands grey keys out as their classic counterparts.
    if ((word >> 8) == 0xE0)
        word = uint16_t(((word & 0xFF) == 0x2F ? 0x3500 : 0x1C00) | (word & 0xFF));
    else if ((word & 0xFF) == 0xE0 && (word >> 8) != 0) word = uint16_t(word & 0xFF00);
    return word;
}

// The prefixes are kept where IBM's BIOS keeps them, as SeaBIOS and DOSBox
// do: bit 1 of 0040:0096 for E0h, bit 0 for E1h, cleared by the next byte,
// except the 1Dh or 9Dh of the Pause key, which E1h keeps.
void bios_keyboard::interrupt(registers&) {
    physical_memory& mem = m_.memory;
    const uint8_t byte = m_.read_port(0x60);
    auto acknowledge = [this] {
        const uint8_t control = m_.read_port(0x61);
        m_.write_port(0x61, uint8_t(control | 0x80));
        m_.write_port(0x61, control);
        m_.write_port(0x20, 0x20);
    };
    const uint8_t f3 = mem.byte(bios_data_segment, flags_3);
    if (byte == 0xE0 || byte == 0xE1) {
        mem.set_byte(bios_data_segment, flags_3, uint8_t(f3 | (byte == 0xE0 ? last_e0 : last_e1)));
        acknowledge();
        return;
    }
    if (f3 & last_e1) {
        // E1 1D 45: the Pause key. Its 1D is no Ctrl.
        if ((byte & 0x7F) == 0x1D) {
            acknowledge();
            return;
        }
        mem.set_byte(bios_data_segment, flags_3, uint8_t(f3 & ~(last_e0 | last_e1)));
        if (byte == 0x45 && !paused && !m_.config.break_at_release) begin_pause();
        acknowledge();
        return;
    }
    mem.set_byte(bios_data_segment, flags_3, uint8_t(f3 & ~(last_e0 | last_e1)));
    translate(byte, (f3 & last_e0) != 0);
    acknowledge();
}

void bios_keyboard::begin_pause() {
    physical_memory& mem = m_.memory;
    paused = true;
    ++pauses;
    mem.set_byte(bios_data_segment, flags_2,
                 uint8_t(mem.byte(bios_data_segment, flags_2) | pause_state));
    m_.trace.add("bios pause", m_.pic.interrupts_enabled);
}

void bios_keyboard::ctrl_break() {
    physical_memory& mem = m_.memory;
    ++breaks;
    mem.set_word(bios_data_segment, bda_keyboard_head, mem.word(bios_data_segment, buffer_start));
    mem.set_word(bios_data_segment, bda_keyboard_tail, mem.word(bios_data_segment, buffer_start));
    mem.set_byte(bios_data_segment, break_flag, 0x80);
    m_.trace.add("int 1B", m_.pic.interrupts_enabled);
    registers r;
    m_.raise(0x1B, r);
    store(0x0000);
}

void bios_keyboard::translate(uint8_t byte, bool extended) {
    physical_memory& mem = m_.memory;
    uint8_t f1 = mem.byte(bios_data_segment, flags_1);
    uint8_t f2 = mem.byte(bios_data_segment, flags_2);
    uint8_t f3 = mem.byte(bios_data_segment, flags_3);
    const bool released = byte & 0x80;
    const uint8_t code = byte & 0x7F;
    auto save = [&] {
        mem.set_byte(bios_data_segment, flags_1, f1);
        mem.set_byte(bios_data_segment, flags_2, f2);
        mem.set_byte(bios_data_segment, flags_3, f3);
    };

    // Fake shifts an enhanced keyboard sends around grey keys.
    if (extended && (code == 0x2A || code == 0x36)) return;

    // Shift keys.
    if (code == 0x2A || code == 0x36 || code == 0x1D || code == 0x38) {
        if (code == 0x2A) f1 = released ? uint8_t(f1 & ~left_shift) : uint8_t(f1 | left_shift);
        if (code == 0x36) f1 = released ? uint8_t(f1 & ~right_shift) : uint8_t(f1 | right_shift);
        if (code == 0x1D) {
            if (extended)
                f3 = released ? uint8_t(f3 & ~right_ctrl_held) : uint8_t(f3 | right_ctrl_held);
            else f2 = released ? uint8_t(f2 & ~left_ctrl_held) : uint8_t(f2 | left_ctrl_held);
            // An IBM BIOS keeps Ctrl while either is held; SeaBIOS lets it go
            // at any Ctrl's release.
            const bool any = (f2 & left_ctrl_held) || (f3 & right_ctrl_held);
            f1 = any && !(released && m_.config.break_at_release) ? uint8_t(f1 | ctrl)
                                                                  : uint8_t(f1 & ~ctrl);
        }
        if (code == 0x38) {
            if (extended)
                f3 = released ? uint8_t(f3 & ~right_alt_held) : uint8_t(f3 | right_alt_held);
            else f2 = released ? uint8_t(f2 & ~left_alt_held) : uint8_t(f2 | left_alt_held);
            const bool any = (f2 & left_alt_held) || (f3 & right_alt_held);
            f1 = any ? uint8_t(f1 | alt) : uint8_t(f1 & ~alt);
            if (released && !any && alt_digits_) {
                // Alt released after keypad digits: the character they spelled.
                alt_digits_ = false;
                const uint8_t value = mem.byte(bios_data_segment, alt_keypad);
                mem.set_byte(bios_data_segment, alt_keypad, 0);
                save();
                if (value) store(value);
                return;
            }
        }
        save();
        return;
    }

    // Lock keys toggle once per press, not on the typematic repeats.
    const bool ctrl_down = f1 & ctrl;
    auto lock = [&](uint8_t held, uint8_t state) {
        if (released) {
            f2 = uint8_t(f2 & ~held);
        } else if (!(f2 & held)) {
            f2 = uint8_t(f2 | held);
            f1 = uint8_t(f1 ^ state);
        }
        save();
    };
    // Break is E0 46 (the keyboard sends it for Ctrl+Pause), taken at its
    // press, or at its release (E0 C6) as SeaBIOS does, Ctrl or not; an
    // IBM BIOS takes Ctrl+Scroll Lock for it too, SeaBIOS for Scroll Lock.
    const bool at_release = m_.config.break_at_release;
    const bool is_break = code == 0x46 && (extended || (ctrl_down && !at_release && !released));
    if (is_break && released) {
        if (at_release) ctrl_break();
        return;
    }
    if (code == 0x3A) return lock(caps_held, caps_on);
    if (code == 0x45 && (!ctrl_down || at_release || released)) return lock(num_held, num_on);
    if (code == 0x46 && !is_break) return lock(scroll_held, scroll_on);

    if (released) {
        if (code == 0x52) {
            f2 = uint8_t(f2 & ~insert_held);
            save();
        }
        return;
    }

    if (paused) {
        // Any key press ends the pause and is used up by it.
        paused = false;
        f2 = uint8_t(f2 & ~pause_state);
        save();
        m_.trace.add("bios pause end", m_.pic.interrupts_enabled);
        return;
    }

    if (is_break) {
        if (!at_release) ctrl_break();
        return;
    }
    if (code == 0x45) {  // Ctrl+Num Lock: the pause of the XT keyboard
        save();
        begin_pause();
        return;
    }
    if (extended && code == 0x37) {  // Print Screen
        ++print_screens;
        registers r;
        m_.raise(0x05, r);
        return;
    }

    const bool alt_down = f1 & alt;
    const bool shift_down = f1 & (left_shift | right_shift);
    uint16_t word = none;

    if (code >= 0x47 && code <= 0x53) {
        const keypad_words& k = keypad[code - 0x47];
        if (extended) {
            // Grey cursor keys: E0 in the low byte, their own Alt codes.
            if (code == 0x4A || code == 0x4C || code == 0x4E) return;
            if (alt_down) word = uint16_t((code + 0x50) << 8);
            else if (ctrl_down) word = uint16_t((k.ctrl & 0xFF00) | 0xE0);
            else word = uint16_t(code << 8 | 0xE0);
            if (code == 0x52 && !alt_down && !ctrl_down) {
                if (!(f2 & insert_held)) f1 = uint8_t(f1 ^ insert_on);
                f2 = uint8_t(f2 | insert_held);
            }
        } else if (alt_down) {
            if (k.alt_digit >= 0) {
                const uint8_t value = mem.byte(bios_data_segment, alt_keypad);
                mem.set_byte(bios_data_segment, alt_keypad, uint8_t(value * 10 + k.alt_digit));
                alt_digits_ = true;
                return;
            }
            word = k.alt;
        } else if (ctrl_down) {
            word = k.ctrl;
        } else if (bool(f1 & num_on) != shift_down) {
            word = k.digit;
        } else {
            word = k.normal;
            if (code == 0x52) {
                if (!(f2 & insert_held)) f1 = uint8_t(f1 ^ insert_on);
                f2 = uint8_t(f2 | insert_held);
            }
        }
        save();
    } else if (extended && code == 0x1C) {
        word = alt_down ? 0xA600 : ctrl_down ? 0xE00A : 0xE00D;
    } else if (extended && code == 0x35) {
        word = alt_down ? 0xA400 : ctrl_down ? 0x9500 : 0xE02F;
    } else if (code >= 0x3B && code <= 0x44) {  // F1-F10
        const uint8_t base = alt_down ? 0x68 : ctrl_down ? 0x5E : shift_down ? 0x54 : 0x3B;
        word = uint16_t((base + code - 0x3B) << 8);
    } else if (code == 0x57 || code == 0x58) {  // F11, F12
        const uint8_t base = alt_down ? 0x8B : ctrl_down ? 0x89 : shift_down ? 0x87 : 0x85;
        word = uint16_t((base + code - 0x57) << 8);
    } else if (code < 0x3A) {
        const key_words& k = main_keys[code];
        if (alt_down) word = k.alt;
        else if (ctrl_down) word = k.ctrl;
        else {
            bool shifted = shift_down;
            if (is_letter(code) && (f1 & caps_on)) shifted = !shifted;
            word = shifted ? k.shift : k.normal;
        }
    }
    if (word != none) store(word);
}

}  // namespace model
