// DOS's own Ctrl-C check on the model: before which calls DOS looks at the
// type-ahead and its break flag, and what it does when it finds a break.
#include <gtest/gtest.h>

#include <functional>

#include "platform/model/machine.h"
#include "platform/pc.h"
#include "tests/unit/case_names.h"

namespace {

namespace key = model::key;
namespace scan = model::scan;

struct break_case {
    const char* name;
    uint8_t break_checking;
    model::key_sequence typed;
    std::function<void()> call;
    bool aborted;
};

const break_case cases[] = {
    {"BREAK OFF: a vector call does not look", 0, key::ctrl_c(), [] { dos_get_vector(0x09); },
     false},
    {"BREAK ON: a vector call finds Ctrl+C", 1, key::ctrl_c(), [] { dos_get_vector(0x09); }, true},
    {"BREAK ON: Ctrl+2 is a break too", 1, key::with_ctrl(key::tap(0x03)),
     [] { dos_get_vector(0x09); }, true},
    {"BREAK ON: only the first key counts", 1, key::join({key::tap(scan::a), key::ctrl_c()}),
     [] { dos_get_vector(0x09); }, false},
    {"BREAK ON: 33h never looks", 1, key::ctrl_c(), [] { dos_get_break_checking(); }, false},
    {"BREAK ON: 06h never looks", 1, key::ctrl_c(), [] { dos_direct_console_output('x'); }, false},
    {"BREAK ON: Ctrl-Break's flag", 1, key::join({key::ctrl_break(), key::tap(scan::a)}),
     [] { dos_get_vector(0x09); }, true},
    {"BREAK OFF: Ctrl-Break's flag waits", 0, key::ctrl_break(), [] { dos_allocate(1); }, false},
};

class DosBreak : public ::testing::TestWithParam<break_case> {};

TEST_P(DosBreak, AbortsThroughInt23OnlyWhereDosLooks) {
    const break_case& c = GetParam();
    model::machine m;
    m.config.break_checking = c.break_checking;
    model::use_machine(m);
    m.keyboard.deliver(c.typed);
    const std::vector<uint16_t> typed = m.keyboard_buffer();
    bool aborted = false;
    try {
        c.call();
    } catch (const model::fault&) {
        throw;
    } catch (...) {
        aborted = true;  // DOS ended the program
    }
    EXPECT_EQ(aborted, c.aborted) << c.name;
    EXPECT_EQ(m.trace.count("int 23"), c.aborted ? 1u : 0u) << c.name;
    if (c.aborted) {
        EXPECT_EQ(m.screen_line(1).substr(0, 2), "^C") << c.name;
        if (typed.front() != 0x0000) {
            EXPECT_EQ(m.keyboard_buffer().size(), typed.size() - 1) << c.name;
        }
        EXPECT_FALSE(m.dos.break_seen) << c.name;
    } else {
        EXPECT_EQ(m.keyboard_buffer(), typed) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Dos, DosBreak, ::testing::ValuesIn(cases), case_name<break_case>);

}  // namespace
