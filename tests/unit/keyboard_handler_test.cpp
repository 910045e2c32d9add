// The program's keyboard interrupt handler outside the key wait: which bytes
// reach the previous handler and what the BIOS then holds (never a prefix
// pending, never a key held that is up), on an IBM PC/AT BIOS and on
// SeaBIOS, the keys typed at once or byte by byte; the acknowledge and
// end-of-interrupt of a swallowed key, chaining to the handler found at
// start, and vectors changed with interrupts disabled.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/model/machine.h"
#include "tests/unit/case_names.h"

namespace {

using model::key_sequence;
using model::machine;
namespace key = model::key;
namespace scan = model::scan;

constexpr uint8_t left_shift = 0x02, ctrl = 0x04, scroll_on = 0x10, num_on = 0x20;
constexpr uint8_t left_ctrl_held = 0x01;   // 0040:0018
constexpr uint8_t last_was_prefix = 0x03;  // 0040:0096: E0h (bit 1) or E1h (bit 0) pending

struct handler_case {
    const char* name;
    key_sequence keys;  // typed while the banner is written
    std::vector<uint16_t> buffered;
    uint8_t flags;   // 0040:0017 afterwards
    int swallowed;   // keys the program acknowledged itself
    int breaks = 0;  // the BIOS's Ctrl-Break (int 1Bh)
    int pauses = 0;
    uint8_t dos_major = 6;
    bool network = false;
    uint8_t flags_2 = 0;            // 0040:0018 afterwards
    bool break_at_release = false;  // SeaBIOS
};

void PrintTo(const handler_case& c, std::ostream* os) { *os << c.name; }

// Ctrl+Break and Ctrl+Alt+Break as the 101-key keyboard sends them.
const key_sequence ctrl_break_101 = key::with_ctrl(key::break_key());
const key_sequence ctrl_alt_break_101 = key::with_ctrl(key::with_alt(key::break_key()));

// clang-format off
const handler_case handler_cases[] = {
    {"a letter reaches the BIOS", key::tap(scan::a), {0x1E61}, 0, 0},
    {"a held Shift is kept by the BIOS", key::press(scan::left_shift), {}, left_shift, 0},
    {"releases reach the BIOS",
        key::join({key::press(scan::right_shift), key::release(scan::right_shift)}), {}, 0, 0},
    {"Shift+a", key::with_shift(key::tap(scan::a)), {0x1E41}, 0, 0},
    {"an extended prefix and its key: grey Up", key::extended(scan::up), {0x48E0}, 0, 0},
    {"an extended prefix and its key: right Ctrl held", {0xE0, 0x1D}, {}, ctrl, 0},
    {"Num Lock alone", key::tap(scan::num_lock), {}, num_on, 0},
    {"Scroll Lock alone", key::tap(scan::scroll_lock), {}, scroll_on, 0},
    {"Alt+Scroll Lock", key::with_alt(key::tap(scan::scroll_lock)), {}, scroll_on, 0},
    {"Ctrl+C: 03h is an ordinary key", key::ctrl_c(), {0x2E03}, 0, 0},
    // The 101-key keyboard's Ctrl+Num Lock: swallowed after its E1h and 1Dh.
    {"the Pause key: no pause", key::pause(), {}, 0, 2},
    {"the Pause key with Ctrl held", key::with_ctrl(key::pause()), {}, 0, 2},
    {"Ctrl+Num Lock: no pause", key::ctrl_num_lock(), {}, 0, 2},
    {"Ctrl+Num Lock held and repeated", {scan::ctrl, 0x45, 0x45, 0x45, 0xC5, 0x9D}, {}, 0, 4},
    // A release goes to the BIOS when its press did.
    {"Num Lock pressed alone, let go with Ctrl held", {0x45, scan::ctrl, 0xC5, 0x9D}, {}, num_on,
        0},
    {"Ctrl-Break: nothing happens and earlier keys stay",
        key::join({key::text("ab"), key::ctrl_break()}), {0x1E61, 0x3062}, 0, 2},
    {"Ctrl-Break held and repeated", key::join({{scan::ctrl, 0x46, 0x46, 0x46, 0xC6, 0x9D}}), {}, 0,
        4},
    // The release of a swallowed key is swallowed too (a BIOS may act on it),
    // also when Ctrl was let go first.
    {"Ctrl-Break, Ctrl released before Scroll Lock", {scan::ctrl, 0x46, 0x9D, 0xC6}, {}, 0, 2},
    {"Ctrl-Break repeating after Ctrl is let go", {scan::ctrl, 0x46, 0x9D, 0x46, 0xC6}, {}, 0, 3},
    // Break's E0h prefixes reach the BIOS, which is told they are over when
    // the rest is swallowed: else it takes Ctrl's release for the right
    // Ctrl's and keeps Ctrl held.
    {"Break (Ctrl+Pause)", ctrl_break_101, {}, 0, 2},
    {"Break with Alt, without a network", ctrl_alt_break_101, {}, 0, 2},
    {"Break with a network reaches the BIOS with Alt", ctrl_alt_break_101, {0x0000}, 0, 0, 1, 0, 6,
        true},
    {"SeaBIOS: Break (Ctrl+Pause)", ctrl_break_101, {}, 0, 2, 0, 0, 6, false, 0, true},
    {"SeaBIOS: Break let go after Ctrl", {scan::ctrl, 0xE0, 0x46, 0x9D, 0xE0, 0xC6}, {}, 0, 2, 0, 0,
        6, false, 0, true},
    {"SeaBIOS: Break with a network reaches the BIOS with Alt", ctrl_alt_break_101, {0x0000}, 0, 0,
        1, 0, 6, true, 0, true},
    {"SeaBIOS: Ctrl-Break", key::ctrl_break(), {}, 0, 2, 0, 0, 6, false, 0, true},
    {"SeaBIOS: the Pause key", key::pause(), {}, 0, 2, 0, 0, 6, false, 0, true},
    {"a held Ctrl stays held", key::join({key::press(scan::ctrl), key::break_key()}), {}, ctrl, 2,
        0, 0, 6, false, left_ctrl_held},
    {"Ctrl+Alt+Break without a network", key::ctrl_alt_break(), {}, 0, 2},
    {"Ctrl+Alt+Break with a network reaches the BIOS", key::ctrl_alt_break(), {0x0000}, 0, 0, 1, 0,
        6, true},
    {"Ctrl-Break with a network but no Alt", key::ctrl_break(), {}, 0, 2, 0, 0, 6, true},
    // DOS 2 does not ask about a network.
    {"Ctrl+Alt+Break with a network on DOS 2", key::ctrl_alt_break(), {}, 0, 2, 0, 0, 2, true},
};
// clang-format on

// Each row typed at once, and byte by byte with the banner's writing going on
// between the bytes.
class KeyboardHandler : public ::testing::TestWithParam<std::tuple<handler_case, bool>> {};

TEST_P(KeyboardHandler, PassesOnOrSwallows) {
    const handler_case& c = std::get<0>(GetParam());
    const bool byte_by_byte = std::get<1>(GetParam());
    machine m;
    m.config.dos_major = c.dos_major;
    m.config.dos_minor = c.dos_major == 2 ? 11 : 0;
    m.config.network = c.network;
    m.config.break_at_release = c.break_at_release;
    // From the first character of the title stored in display memory on.
    if (byte_by_byte) {
        for (size_t i = 0; i < c.keys.size(); ++i)
            m.keyboard.type_when("far_write_word B800", {c.keys[i]}, int(i + 1));
    } else {
        m.keyboard.type_when("far_write_word B800", c.keys);
    }
    std::vector<uint16_t> buffered;
    uint8_t flags = 0, flags_2 = 0, flags_3 = 0;
    int breaks = -1, pauses = -1;
    m.when("key_wait_poll", [&] {
        buffered = m.keyboard_buffer();
        flags = m.keyboard_flags();
        flags_2 = m.memory.byte(bios_data_segment, 0x18);
        flags_3 = m.memory.byte(bios_data_segment, 0x96);
        breaks = m.bios_kbd.breaks;
        pauses = m.bios_kbd.pauses;
    });
    m.keyboard.type(key::tap(scan::enter));
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.status, 0);
    std::vector<std::string> got, want;
    for (uint16_t w : buffered) got.push_back(model::hex4(w));
    for (uint16_t w : c.buffered) want.push_back(model::hex4(w));
    EXPECT_EQ(got, want);
    // Every byte typed came in, before the Enter that ends the wait.
    EXPECT_EQ(key_sequence(m.keyboard.delivered.begin(), m.keyboard.delivered.end() - 2), c.keys);
    EXPECT_EQ(model::hex2(flags), model::hex2(c.flags));
    EXPECT_EQ(model::hex2(flags_2), model::hex2(c.flags_2));
    EXPECT_EQ(model::hex2(flags_3 & last_was_prefix), "00") << "a prefix left pending";
    EXPECT_EQ(breaks, c.breaks);
    EXPECT_EQ(m.trace.count("int 1B"), size_t(c.breaks));
    EXPECT_EQ(pauses, c.pauses);
    // A swallowed key: the keyboard acknowledged with a pulse on bit 7 of
    // port 61h, then a non-specific EOI; the BIOS never saw it.
    EXPECT_EQ(m.trace.count("port_write 20 20"), size_t(c.swallowed));
    size_t from = 0;
    for (int i = 0; i < c.swallowed; ++i) {
        const size_t eoi = m.trace.find("port_write 20 20", from);
        ASSERT_NE(eoi, model::trace::npos);
        ASSERT_GE(eoi, 3u);
        EXPECT_EQ(m.trace[eoi - 2].text, "port_write 61 B0");
        EXPECT_EQ(m.trace[eoi - 1].text, "port_write 61 30");
        from = eoi + 1;
    }
    // Every keyboard interrupt got exactly one EOI, from the BIOS or from us.
    EXPECT_EQ(size_t(m.pic.eoi_count), m.keyboard.delivered.size());
}

std::string handler_case_name(
    const ::testing::TestParamInfo<std::tuple<handler_case, bool>>& info) {
    const handler_case& c = std::get<0>(info.param);
    return case_name(::testing::TestParamInfo<handler_case>(c, info.index)) +
           (std::get<1>(info.param) ? "_byte_by_byte" : "");
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyboardHandler,
                         ::testing::Combine(::testing::ValuesIn(handler_cases), ::testing::Bool()),
                         handler_case_name);

// The handler lets interrupts in before anything else, so timer ticks go on.
TEST(KeyboardHandlerEntry, EnablesInterruptsFirst) {
    machine m;
    m.keyboard.type_when("far_write_word B800",
                         key::join({key::text("ab"), key::ctrl_break(), key::extended(scan::up)}));
    m.keyboard.type(key::ctrl_num_lock());
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    model::run_program(m);
    size_t irqs = 0;
    for (size_t i = 0; i + 1 < m.trace.size(); ++i) {
        if (m.trace[i].text.rfind("irq1 ", 0) != 0) continue;
        ++irqs;
        EXPECT_EQ(m.trace[i + 1].text, "interrupts_enable") << "after " << m.trace[i].text;
    }
    EXPECT_EQ(irqs, m.keyboard.delivered.size());
}

// A resident program's handler on 09h at start: keys pass through it to the
// BIOS, it sees no swallowed key, the command sees it on the vector, and it is
// on the vector again at the end.
TEST(KeyboardHandlerChain, PassesKeysToTheHandlerFoundAtStart) {
    machine m;
    m.boot();
    const far_address bios = m.vector(0x09), resident{0x0100, 0x5000};
    std::vector<uint8_t> seen;
    m.registry.install(resident, "a resident keyboard handler",
                       [&seen, bios](machine& pc, model::registers& r) {
                           seen.push_back(pc.keyboard.data);
                           pc.call_as_interrupt(bios, r, "the resident handler's chain");
                       });
    m.memory.set_far_pointer(0x09 * 4, resident);
    m.keyboard.type_when("far_write_word B800", key::join({key::tap(scan::a), key::ctrl_break()}));
    m.keyboard.type(key::ctrl_num_lock());
    far_address during_wait{}, during_command{};
    m.when("key_wait_poll", [&] { during_wait = m.vector(0x09); });
    m.add_program("C:\\COMMAND.COM",
                  [&](model::child_context& child) { during_command = child.vector(0x09); });
    model::run_program(m);

    EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x9E, 0x1D, 0x9D, 0x1D, 0x9D}));
    EXPECT_EQ(m.execs.at(0).keyboard_buffer, (std::vector<uint16_t>{0x1E61}));
    EXPECT_EQ(linear_address(during_wait), linear_address(m.keyboard_entry()));
    EXPECT_EQ(linear_address(during_command), linear_address(resident));
    EXPECT_EQ(linear_address(m.vectors_at_exit[0x09]), linear_address(resident));
}

// Every vector change, and the read of 09h with the change that follows it,
// happen with interrupts disabled.
TEST(KeyboardHandlerVectors, ChangedWithInterruptsDisabled) {
    machine m;
    m.keyboard.type(key::tap(scan::enter));
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 0);
    const std::vector<model::trace_entry>& t = m.trace.entries();
    size_t changes = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text.rfind("dos_set_vector", 0) == 0) {
            ++changes;
            EXPECT_FALSE(t[i].interrupts_enabled) << t[i].text;
        }
        if (t[i].text.rfind("dos_get_vector 09", 0) != 0) continue;
        // Installing: from the read to the change, no moment with interrupts on.
        size_t j = i;
        while (j < t.size() && t[j].text.rfind("dos_set_vector 09", 0) != 0) {
            EXPECT_FALSE(t[j].interrupts_enabled) << t[j].text;
            ++j;
        }
        EXPECT_LT(j, t.size());
    }
    // Installed, released for the command, installed again, released at the end.
    EXPECT_EQ(m.trace.count("dos_set_vector 09"), 4u);
    EXPECT_GE(changes, 4u);
}

}  // namespace
