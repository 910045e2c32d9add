// The key wait: which key presses end it, what stays in the BIOS keyboard
// buffer for the command, the loop itself, and DOS's Ctrl-Break setting.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/unit/case_names.h"

namespace {

using model::key_sequence;
using model::machine;
namespace key = model::key;
namespace scan = model::scan;

constexpr uint8_t caps_on = 0x40, num_on = 0x20, scroll_on = 0x10;

struct wait_case {
    const char* name;
    key_sequence during_banner;         // typed before the wait begins
    std::vector<key_sequence> at_wait;  // one group per pass of the wait; the last one must end it
    std::vector<uint16_t> buffered;     // the BIOS buffer when the command starts
    uint8_t flags = 0;                  // 0040:0017 at the end
    uint8_t flags_at_start = 0;
    bool input_redirected = false;
};

void PrintTo(const wait_case& c, std::ostream* os) { *os << c.name; }

const key_sequence grey_right_ctrl = {0xE0, 0x1D, 0xE0, 0x9D};
const key_sequence grey_right_alt = {0xE0, 0x38, 0xE0, 0xB8};

// clang-format off
const wait_case wait_cases[] = {
    {"a letter ends it and stays buffered", {}, {key::tap(scan::a)}, {0x1E61}},
    {"Enter", {}, {key::tap(scan::enter)}, {0x1C0D}},
    {"a function key", {}, {key::tap(scan::f1)}, {0x3B00}},
    {"a grey cursor key", {}, {key::extended(scan::up)}, {0x48E0}},
    {"Shift+a ends it at the Shift and leaves A", {}, {key::with_shift(key::tap(scan::a))},
        {0x1E41}},
    {"a key typed during the banner stays and does not end it", key::tap(scan::x),
        {key::tap(scan::a)}, {0x2D78, 0x1E61}},
    {"keys typed during the banner come first, in order", key::text("dir"), {key::tap(scan::enter)},
        {0x2064, 0x1769, 0x1372, 0x1C0D}},
    {"the release of a key held at the start does not end it", key::press(scan::a),
        {key::release(scan::a), key::tap(scan::x)}, {0x1E61, 0x2D78}},
    {"the next repeat of a key held at the start ends it", key::press(scan::a),
        {key::repeat(scan::a, 1)}, {0x1E61, 0x1E61}},
    {"releases alone do not end it", {},
        {key::join({key::release(scan::a), key::release(scan::enter)}), key::tap(scan::x)},
        {0x2D78}},
    {"an extended-key prefix alone does not end it", {},
        {{scan::extended_prefix}, key::tap(scan::a)}, {0x1E61}},
    {"left Shift alone", {}, {key::tap(scan::left_shift)}, {}},
    {"right Shift alone", {}, {key::tap(scan::right_shift)}, {}},
    {"Ctrl alone", {}, {key::tap(scan::ctrl)}, {}},
    {"right Ctrl alone", {}, {grey_right_ctrl}, {}},
    {"Alt alone", {}, {key::tap(scan::alt)}, {}},
    {"right Alt alone", {}, {grey_right_alt}, {}},
    {"Caps Lock alone switches Caps Lock on", {}, {key::tap(scan::caps_lock)}, {}, caps_on},
    {"Num Lock alone switches Num Lock on", {}, {key::tap(scan::num_lock)}, {}, num_on},
    {"Num Lock alone switches Num Lock off", {}, {key::tap(scan::num_lock)}, {}, 0, num_on},
    {"Scroll Lock alone switches Scroll Lock on", {}, {key::tap(scan::scroll_lock)}, {}, scroll_on},
    // Swallowed, and still the end of the wait; the buffer keeps what it had.
    {"Ctrl-Break ends it and leaves nothing", key::tap(scan::x), {key::ctrl_break()}, {0x2D78}},
    // Ctrl held down from before the wait: the swallowed key itself ends it.
    {"Ctrl-Break with Ctrl held since before the wait", key::press(scan::ctrl),
        {{0x46, 0xC6, 0x9D}}, {}},
    {"Ctrl+Num Lock with Ctrl held since before the wait", key::press(scan::ctrl),
        {{0x45, 0xC5, 0x9D}}, {}, num_on, num_on},
    {"Ctrl+Alt+Break without a network ends it and leaves nothing", {}, {key::ctrl_alt_break()},
        {}},
    {"Ctrl+Num Lock ends it, with no pause and no change of Num Lock", {}, {key::ctrl_num_lock()},
        {}, num_on, num_on},
    {"Ctrl+C ends it and leaves 03h", {}, {key::ctrl_c()}, {0x2E03}},
    {"with standard input redirected a key press is still needed", {}, {key::tap(scan::a)},
        {0x1E61}, 0, 0, true},
};
// clang-format on

class KeyWait : public ::testing::TestWithParam<wait_case> {};

TEST_P(KeyWait, EndsAtTheFirstKeyPressAndLeavesTheBuffer) {
    const wait_case& c = GetParam();
    machine m;
    m.config.keyboard_flags = c.flags_at_start;
    if (c.input_redirected) m.config.handle0 = model::device_kind::disk_file;
    // The first character of the banner stored in display memory.
    if (!c.during_banner.empty()) m.keyboard.type_when("far_write_word B800", c.during_banner);
    for (const key_sequence& group : c.at_wait) m.keyboard.type(group);
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.status, 0);
    // Every group was needed: one that ended the wait early leaves the rest unread.
    EXPECT_TRUE(m.keyboard.scheduled.empty())
        << m.keyboard.scheduled.size() << " groups never delivered";
    EXPECT_EQ(m.trace.count("key_wait_poll"), c.at_wait.size());
    ASSERT_EQ(m.execs.size(), 1u);
    std::vector<std::string> got, want;
    for (uint16_t w : m.execs[0].keyboard_buffer) got.push_back(model::hex4(w));
    for (uint16_t w : c.buffered) want.push_back(model::hex4(w));
    EXPECT_EQ(got, want);
    EXPECT_EQ(model::hex2(m.keyboard_flags()), model::hex2(c.flags));
    EXPECT_EQ(m.bios_kbd.breaks, 0);
    EXPECT_EQ(m.bios_kbd.pauses, 0);
    EXPECT_FALSE(m.bios_kbd.paused);
    EXPECT_FALSE(m.dos.break_seen);
    EXPECT_EQ(m.trace.count("int 1B"), 0u);
    EXPECT_EQ(m.trace.count("int 23"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyWait, ::testing::ValuesIn(wait_cases), case_name<wait_case>);

// Nothing but the flag test while waiting: no DOS or BIOS call, and the cursor
// is neither moved nor shown.
TEST(KeyWaitLoop, CallsNothingWhileItWaits) {
    machine m;
    m.keyboard.type(key::release(scan::a));
    m.keyboard.type(key::ctrl_break());
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    model::run_program(m);
    const size_t first_poll = m.trace.find("key_wait_poll");
    ASSERT_NE(first_poll, model::trace::npos);
    const size_t next_step = m.trace.find("code_location", first_poll);
    ASSERT_NE(next_step, model::trace::npos);
    for (size_t i = first_poll; i < next_step; ++i) {
        const std::string& e = m.trace[i].text;
        EXPECT_TRUE(e.rfind("bios_", 0) != 0 && e.rfind("dos_", 0) != 0 &&
                    e.rfind("network", 0) != 0)
            << e;
    }
    EXPECT_EQ(m.trace.count("key_wait_poll"), 2u);
}

// ---- DOS's Ctrl-Break checking ------------------------------------------------------

struct break_case {
    const char* name;
    uint8_t found;
    int command_sets;  // -1: the command leaves it alone
    uint8_t at_end;
};

TEST(BreakChecking, IsOffWhileTheProgramRunsAndPutBackAtTheEnd) {
    const break_case cases[] = {
        {"found off", 0, -1, 0},
        {"found on", 1, -1, 1},
        {"found on, the command switches it off", 1, 0, 0},
        {"found off, the command switches it on", 0, 1, 1},
    };
    for (const break_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine m;
        m.config.break_checking = c.found;
        m.keyboard.type(key::tap(scan::enter));
        uint8_t during_wait = 0xFF, seen_by_command = 0xFF;
        m.when("key_wait_poll", [&] { during_wait = m.dos.break_checking; });
        m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
            seen_by_command = child.break_checking();
            if (c.command_sets >= 0) child.set_break_checking(uint8_t(c.command_sets));
        });
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(during_wait, 0);
        EXPECT_EQ(seen_by_command, c.found);
        EXPECT_EQ(m.dos.break_checking, c.at_end);
    }
}

// Off before any vector is ours, so that DOS never looks for Ctrl-C in the
// program's own calls while it could end the program with our handlers on.
TEST(BreakChecking, IsSwitchedOffBeforeAnyVectorIsTaken) {
    machine m;
    m.config.break_checking = 1;
    m.keyboard.type(key::tap(scan::enter));
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    model::run_program(m);
    EXPECT_TRUE(
        m.trace.in_order({"dos_version", "dos_get_break_checking", "dos_set_break_checking 00",
                          "dos_set_vector 00", "dos_set_vector 09", "key_wait_poll"}));
    EXPECT_LT(m.trace.find("dos_set_break_checking 00"), m.trace.find("dos_set_vector"));
}

}  // namespace
