// A key the handler swallows at the end of the key wait stays the program's
// until it is let go: the command starts once its release has come (and was
// swallowed too), or once a bound of BIOS ticks has passed without it, which
// each repeat of the key starts again. Rows on SeaBIOS, which takes Break at
// its release, and on an IBM PC/AT BIOS; chords at once, byte by byte, and
// held.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "console/key_wait.h"
#include "platform/model/machine.h"
#include "tests/unit/case_names.h"

namespace {

using model::key_sequence;
using model::machine;
namespace key = model::key;
namespace scan = model::scan;

constexpr int bound = swallowed_key_hold_ticks;
constexpr uint8_t ctrl = 0x04, num_on = 0x20;  // 0040:0017

// Bytes that arrive once `ticks` timer ticks have passed after the group
// before them.
struct arrival {
    int ticks;
    key_sequence bytes;
};

struct hold_case {
    const char* name;
    std::vector<arrival> at_wait;  // the first ends the wait
    int child_tick;                // the BIOS tick count when the command starts
    bool break_at_release = true;  // SeaBIOS
    uint8_t flags = ctrl;    // 0040:0017 when the command starts (Ctrl held since before the wait)
    uint8_t flags_2 = 0x01;  // 0040:0018: left Ctrl held
    uint32_t start_tick = 0;
};

void PrintTo(const hold_case& c, std::ostream* os) { *os << c.name; }

std::vector<arrival> byte_by_byte(const key_sequence& bytes) {
    std::vector<arrival> out;
    for (uint8_t b : bytes) out.push_back({0, {b}});
    return out;
}

const uint8_t e0 = scan::extended_prefix, e1 = scan::pause_prefix;
const uint32_t just_before_midnight = 0x1800B0 - 5;

// clang-format off
const hold_case hold_cases[] = {
    {"Break at once", {{0, key::break_key()}}, 0},
    {"Break at once, IBM", {{0, key::break_key()}}, 0, false},
    {"Break byte by byte", byte_by_byte(key::break_key()), 0},
    {"Break held half a second", {{0, {e0, 0x46}}, {9, {e0, 0xC6}}}, 9},
    {"Break held past the bound, its release lost", {{0, {e0, 0x46}}}, bound},
    {"Break held past the bound, its release late", {{0, {e0, 0x46}}, {bound + 6, {e0, 0xC6}}},
        bound},
    {"the bound over midnight", {{0, {e0, 0x46}}}, bound, true, ctrl, 0x01, just_before_midnight},
    // A key held down repeats: each repeat shows it is still held.
    {"Ctrl-Break held two seconds, repeating",
        {{0, {0x46}}, {9, {0x46}}, {9, {0x46}}, {9, {0x46}}, {9, {0x46}}, {2, {0xC6}}}, 38},
    {"Ctrl+Num Lock held, repeating", {{0, {0x45}}, {20, {0x45}}, {20, {0x45}}, {20, {0xC5}}}, 60,
        false},
    {"the Pause key at once", {{0, key::pause()}}, 0, false},
    {"the Pause key byte by byte", byte_by_byte(key::pause()), 0, false},
    // The BIOS waits inside the key: the wait ended at the 1Dh behind E1h.
    {"the Pause key, its 45h late", {{0, {e1, 0x1D}}, {3, {0x45}}, {0, {e1, 0x9D, 0xC5}}}, 3,
        false},
    {"the Pause key, its second half late", {{0, {e1, 0x1D, 0x45}}, {9, {e1, 0x9D, 0xC5}}}, 9,
        false},
    // Passed on, a key is not waited for: its release is the BIOS's too.
    {"Ctrl+Num Lock with Ctrl let go, Num Lock held", {{0, {0x9D}}, {0, {0x45}}}, 0, false, num_on,
        0x20},
};
// clang-format on

class SwallowedKeyHold : public ::testing::TestWithParam<hold_case> {};

// Ctrl is held from before the wait (its own press would end the wait).
TEST_P(SwallowedKeyHold, TheCommandStartsOnceTheKeyIsLetGo) {
    const hold_case& c = GetParam();
    machine m;
    m.config.break_at_release = c.break_at_release;
    m.config.timer_ticks = c.start_tick;
    m.keyboard.type_when("far_write_word B800", key::press(scan::ctrl));
    for (const arrival& a : c.at_wait) m.keyboard.type_after(a.ticks, a.bytes);
    uint32_t child_tick = 0;
    uint8_t flags_2 = 0xFF, flags_3 = 0xFF, flags = 0;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
        const model::physical_memory& mem = child.pc().memory;
        child_tick = mem.word(bios_data_segment, 0x6C) | uint32_t(mem.word(bios_data_segment, 0x6E))
                                                             << 16;
        flags = mem.byte(bios_data_segment, 0x17);
        flags_2 = mem.byte(bios_data_segment, 0x18);
        flags_3 = mem.byte(bios_data_segment, 0x96);
    });
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(m.execs.size(), 1u);
    EXPECT_EQ(child_tick, (c.start_tick + uint32_t(c.child_tick)) % 0x1800B0);
    EXPECT_EQ(m.execs[0].keyboard_buffer, std::vector<uint16_t>{});
    EXPECT_EQ(model::hex2(flags), model::hex2(c.flags));
    EXPECT_EQ(model::hex2(flags_2), model::hex2(c.flags_2));
    EXPECT_EQ(model::hex2(flags_3 & 0x03), "00") << "a prefix left pending";
    EXPECT_EQ(m.bios_kbd.breaks, 0);
    EXPECT_EQ(m.bios_kbd.pauses, 0);
    EXPECT_EQ(m.trace.count("int 1B"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, SwallowedKeyHold, ::testing::ValuesIn(hold_cases),
                         case_name<hold_case>);

// The wait ends at Ctrl's own press; Break comes as the command is being
// made, before the keyboard is handed over: it is held on to as well.
TEST(SwallowedKeyHold, ABreakAfterTheWaitIsHeldTillItsRelease) {
    machine m;
    m.config.break_at_release = true;
    m.boot();
    m.keyboard.type(key::press(scan::ctrl));
    // As the command tail is written.
    m.keyboard.type_when("far_write_byte " + model::hex4(m.program_segment()) + ":0080",
                         {scan::extended_prefix, 0x46});
    m.keyboard.type_after(9, {scan::extended_prefix, 0xC6, 0x9D});
    uint16_t child_tick = 0xFFFF;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
        child_tick = child.pc().memory.word(bios_data_segment, 0x6C);
    });
    model::run_program(m);
    ASSERT_EQ(m.execs.size(), 1u);
    EXPECT_EQ(child_tick, 9);
    EXPECT_EQ(m.bios_kbd.breaks, 0);
    EXPECT_EQ(m.execs[0].keyboard_buffer, std::vector<uint16_t>{});
    EXPECT_TRUE(m.keyboard.scheduled.empty());
}

// The command is refused before anything is handed over, its report
// redirected (no prompt): the Break that ended the wait is held on to till
// its release before the program ends.
TEST(SwallowedKeyHold, TheEndOfARefusedCommandComesAfterTheRelease) {
    machine m;
    m.config.break_at_release = true;
    m.config.handle1 = model::device_kind::disk_file;
    m.config.set_arguments(" " + std::string(107, 'q'));
    m.config.keyboard_flags = ctrl;  // held from before the launcher
    m.keyboard.type({scan::extended_prefix, 0x46});
    m.keyboard.type_after(9, {scan::extended_prefix, 0xC6});
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(m.execs.empty());
    // Whatever had not come by the end reaches the BIOS after it.
    while (!m.keyboard.scheduled.empty()) {
        m.keyboard.deliver(m.keyboard.scheduled.front().bytes);
        m.keyboard.scheduled.pop_front();
    }
    EXPECT_EQ(m.bios_kbd.breaks, 0);
    EXPECT_EQ(m.keyboard_buffer(), std::vector<uint16_t>{});
}

}  // namespace
