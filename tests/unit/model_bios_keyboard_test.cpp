// The BIOS keyboard handler on the model: what each key sequence leaves in
// the type-ahead buffer and the shift flags, delivered through port 60h and
// IRQ 1 as the keyboard controller does; as an IBM PC/AT BIOS or as SeaBIOS.
#include <gtest/gtest.h>

#include <vector>

#include "platform/model/machine.h"
#include "tests/unit/case_names.h"

namespace {

using model::key_sequence;
namespace key = model::key;
namespace scan = model::scan;

struct keyboard_case {
    const char* name;
    key_sequence bytes;
    std::vector<uint16_t> buffer;
    uint8_t flags;  // 0040:0017 afterwards
    int breaks;
    int pauses;
    bool paused;
    uint8_t flags_2 = 0x00;  // 0040:0018
    uint8_t flags_3 = 0x10;  // 0040:0096: an enhanced keyboard, no prefix pending
    bool break_at_release = false;
};

void PrintTo(const keyboard_case& c, std::ostream* os) { *os << c.name; }

const key_sequence ctrl_then_break = {0x1D, 0xE0, 0x46};

const uint8_t keypad_5 = 0x4C, keypad_6 = 0x4D;

// clang-format off
const keyboard_case cases[] = {
    {"a", key::tap(scan::a), {0x1E61}, 0x00, 0, 0, false},
    {"Shift+a", key::with_shift(key::tap(scan::a)), {0x1E41}, 0x00, 0, 0, false},
    {"Caps Lock, a", key::join({key::tap(scan::caps_lock), key::tap(scan::a)}), {0x1E41}, 0x40, 0,
        0, false},
    {"Caps Lock, Shift+a",
        key::join({key::tap(scan::caps_lock), key::with_shift(key::tap(scan::a))}), {0x1E61}, 0x40,
        0, 0, false},
    {"Ctrl+C", key::ctrl_c(), {0x2E03}, 0x00, 0, 0, false},
    {"Alt+X", key::with_alt(key::tap(scan::x)), {0x2D00}, 0x00, 0, 0, false},
    {"Enter, Esc", key::join({key::tap(scan::enter), key::tap(scan::escape)}), {0x1C0D, 0x011B},
        0x00, 0, 0, false},
    {"Shift+Tab", key::with_shift(key::tap(scan::tab)), {0x0F00}, 0x00, 0, 0, false},
    {"F1, Shift+F1", key::join({key::tap(scan::f1), key::with_shift(key::tap(scan::f1))}),
        {0x3B00, 0x5400}, 0x00, 0, 0, false},
    {"grey Up", key::extended(scan::up), {0x48E0}, 0x00, 0, 0, false},
    {"grey Enter", key::extended(scan::enter), {0xE00D}, 0x00, 0, 0, false},
    {"keypad 8", key::tap(scan::up), {0x4800}, 0x00, 0, 0, false},
    {"Num Lock, keypad 8", key::join({key::tap(scan::num_lock), key::tap(scan::up)}), {0x4838},
        0x20, 0, 0, false},
    {"Alt+keypad 6 5", key::with_alt(key::join({key::tap(keypad_6), key::tap(keypad_5)})), {0x0041},
        0x00, 0, 0, false},
    {"Shift, Ctrl, Alt alone",
        key::join({key::with_shift({}), key::with_ctrl({}), key::with_alt({})}), {}, 0x00, 0, 0,
        false},
    {"Shift held", key::press(scan::left_shift), {}, 0x02, 0, 0, false},
    {"Ctrl and Alt held", key::join({key::press(scan::ctrl), key::press(scan::alt)}), {}, 0x0C, 0,
        0, false, 0x03},
    {"Caps Lock repeating toggles once", {0x3A, 0x3A, 0x3A, 0xBA}, {}, 0x40, 0, 0, false},
    {"Scroll Lock", key::tap(scan::scroll_lock), {}, 0x10, 0, 0, false},
    {"a repeating", key::repeat(scan::a, 3), {0x1E61, 0x1E61, 0x1E61}, 0x00, 0, 0, false},
    {"releases only", {0x9E, 0xAA, 0xE0, 0xC8}, {}, 0x00, 0, 0, false},
    {"a, Ctrl-Break", key::join({key::tap(scan::a), key::ctrl_break()}), {0x0000}, 0x00, 1, 0,
        false},
    {"Ctrl+Num Lock", key::ctrl_num_lock(), {}, 0x00, 0, 1, true, 0x08},
    {"Ctrl+Num Lock, a", key::join({key::ctrl_num_lock(), key::tap(scan::a), key::tap(scan::a)}),
        {0x1E61}, 0x00, 0, 1, false},
    {"Pause", key::pause(), {}, 0x00, 0, 1, true, 0x08},
    {"Break (Ctrl+Pause) at its press", key::with_ctrl(key::break_key()), {0x0000}, 0x00, 1, 0,
        false},
    {"Break's press alone is Break", ctrl_then_break, {0x0000}, 0x04, 1, 0, false, 0x01},
    {"E0h pending", {0xE0}, {}, 0x00, 0, 0, false, 0x00, 0x12},
    {"E1h pending over its 1Dh", {0xE1, 0x1D}, {}, 0x00, 0, 0, false, 0x00, 0x11},
    // A prefix left pending makes the BIOS take a left Ctrl's release for the
    // right one's: Ctrl stays held.
    {"Ctrl, a stray E0h, Ctrl let go", {0x1D, 0xE0, 0x9D}, {}, 0x04, 0, 0, false, 0x01},
    {"SeaBIOS: Break at its release", key::with_ctrl(key::break_key()), {0x0000}, 0x00, 1, 0, false,
        0x00, 0x10, true},
    {"SeaBIOS: Break's press alone does nothing", ctrl_then_break, {}, 0x04, 0, 0, false, 0x01,
        0x10, true},
    {"SeaBIOS: Break's release alone, Ctrl or not", {0xE0, 0xC6}, {0x0000}, 0x00, 1, 0, false, 0x00,
        0x10, true},
    {"SeaBIOS: Ctrl+Scroll Lock is Scroll Lock", key::ctrl_break(), {}, 0x10, 0, 0, false, 0x00,
        0x10, true},
    {"SeaBIOS: Ctrl+Num Lock is Num Lock", key::ctrl_num_lock(), {}, 0x20, 0, 0, false, 0x00, 0x10,
        true},
    {"SeaBIOS: no pause", key::pause(), {}, 0x00, 0, 0, false, 0x00, 0x10, true},
    // SeaBIOS lets Ctrl go at either Ctrl's release, but keeps the left one held.
    {"SeaBIOS: Ctrl, a stray E0h, Ctrl let go", {0x1D, 0xE0, 0x9D}, {}, 0x00, 0, 0, false, 0x01,
        0x10, true},
};
// clang-format on

class BiosKeyboard : public ::testing::TestWithParam<keyboard_case> {};

TEST_P(BiosKeyboard, BufferFlagsAndAcknowledge) {
    const keyboard_case& c = GetParam();
    model::machine m;
    m.config.break_at_release = c.break_at_release;
    m.boot();
    m.keyboard.deliver(c.bytes);

    EXPECT_EQ(m.keyboard_buffer(), c.buffer) << c.name;
    EXPECT_EQ(model::hex2(m.keyboard_flags()), model::hex2(c.flags)) << c.name;
    EXPECT_EQ(model::hex2(m.memory.byte(bios_data_segment, 0x18)), model::hex2(c.flags_2))
        << c.name;
    EXPECT_EQ(model::hex2(m.memory.byte(bios_data_segment, 0x96)), model::hex2(c.flags_3))
        << c.name;
    EXPECT_EQ(m.bios_kbd.breaks, c.breaks) << c.name;
    EXPECT_EQ(m.dos.break_seen, c.breaks > 0) << c.name;  // int 1Bh reached DOS
    EXPECT_EQ(m.bios_kbd.pauses, c.pauses) << c.name;
    EXPECT_EQ(m.bios_kbd.paused, c.paused) << c.name;
    // Every byte acknowledged (61h bit 7 pulsed) and its interrupt ended.
    EXPECT_EQ(m.pic.eoi_count, int(c.bytes.size())) << c.name;
    ASSERT_EQ(m.port61_writes.size(), 2 * c.bytes.size()) << c.name;
    for (size_t i = 0; i < m.port61_writes.size(); i += 2) {
        EXPECT_EQ(m.port61_writes[i], m.config.port61 | 0x80) << c.name;
        EXPECT_EQ(m.port61_writes[i + 1], m.config.port61) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, BiosKeyboard, ::testing::ValuesIn(cases), case_name<keyboard_case>);

TEST(BiosKeyboardBuffer, HoldsFifteenKeysAndBeepsForMore) {
    model::machine m;
    m.boot();
    m.keyboard.deliver(key::text("abcdefghijklmnop"));
    const std::vector<uint16_t> typed = m.keyboard_buffer();
    ASSERT_EQ(typed.size(), 15u);
    EXPECT_EQ(typed.front(), 0x1E61);
    EXPECT_EQ(typed.back(), 0x186F);  // o; p was dropped
    EXPECT_EQ(m.bios_kbd.buffer_full_beeps, 1);
}

TEST(BiosKeyboardBuffer, BytesWaitWhileInterruptsAreOff) {
    model::machine m;
    m.boot();
    m.set_interrupt_flag(false);
    m.keyboard.deliver(key::tap(scan::a));
    EXPECT_TRUE(m.keyboard_buffer().empty());
    EXPECT_EQ(m.pic.eoi_count, 0);
    m.set_interrupt_flag(true);
    EXPECT_EQ(m.keyboard_buffer(), std::vector<uint16_t>{0x1E61});
    EXPECT_EQ(m.keyboard.delivered, (key_sequence{0x1E, 0x9E}));
}

}  // namespace
