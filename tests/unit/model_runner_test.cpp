// The runner and the faults of the model: a run ends through DOS, and what a
// PC would hang or crash on fails the test instead.
#include <gtest/gtest.h>

#include <string>

#include "platform/layouts.h"
#include "platform/model/machine.h"
#include "platform/pc.h"

namespace {

namespace key = model::key;
namespace scan = model::scan;

std::string fault_of(model::machine& m) {
    try {
        model::run_program(m);
    } catch (const model::fault& f) {
        return f.what();
    }
    return "";
}

TEST(ModelRunner, ARunEndsThroughDosWithTheChildSeen) {
    model::machine m;
    m.keyboard.type(key::tap(scan::a));
    int children = 0;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context&) { ++children; });
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.ending, model::ending::exit);
    EXPECT_EQ(children, 1);
    EXPECT_EQ(m.trace[m.trace.size() - 1].text, "dos_terminate " + model::hex2(r.status));
    // DOS has taken the program's memory back.
    for (const auto& b : m.memory_blocks()) EXPECT_NE(b.owner, m.program_segment());
}

TEST(ModelRunner, AKeyWaitWithNothingTypedFailsInsteadOfHanging) {
    model::machine m;
    EXPECT_NE(fault_of(m).find("typed nothing more (last call: key_wait_poll)"), std::string::npos);
}

TEST(ModelRunner, AVectorPointingAtNothingFails) {
    model::machine m;
    m.keyboard.type(key::tap(scan::a));
    m.add_program("\\COMMAND.COM", [](model::child_context& child) {
        child.set_vector(0x10, far_address{0x5678, 0x1234});
    });
    EXPECT_NE(fault_of(m).find("int 10 jumps to 1234:5678"), std::string::npos);
}

// On in every machine, so that every test and every fuzz run holds the code
// to it: a vector set with interrupts on is a race with the interrupt.
TEST(ModelRunner, VectorsSetWithInterruptsOnFail) {
    model::machine m;
    model::use_machine(m);
    const far_address first{0x0100, 0x2000}, second{0x0200, 0x2000};
    interrupts_disable();
    dos_set_vector_from(0x1C, &first);
    interrupts_enable();
    EXPECT_EQ(linear_address(m.vector(0x1C)), linear_address(first));
    std::string refused;
    try {
        dos_set_vector_from(0x1C, &second);
    } catch (const model::fault& f) {
        refused = f.what();
    }
    EXPECT_EQ(refused, "model: vector 1Ch set with interrupts enabled");
    EXPECT_EQ(linear_address(m.vector(0x1C)), linear_address(first));
    EXPECT_EQ(m.trace[m.trace.size() - 1].text, "dos_set_vector 1C 2000:0200 IF=1");
}

// The same for a vector the program writes into the table itself; memory
// just past the table is no vector.
TEST(ModelRunner, VectorsWrittenInTheTableWithInterruptsOnFail) {
    model::machine m;
    model::use_machine(m);
    interrupts_disable();
    far_write_word(0, 0x1C * 4, 0x0100);
    interrupts_enable();
    EXPECT_EQ(m.vector(0x1C).offset, 0x0100);
    far_write_word(0, 0x400, 0x1234);
    std::string refused;
    try {
        far_write_word(0, 0x1C * 4 + 2, 0x2000);
    } catch (const model::fault& f) {
        refused = f.what();
    }
    EXPECT_EQ(refused, "model: vector 1Ch written with interrupts enabled");
    EXPECT_NE(m.vector(0x1C).segment, 0x2000) << "the refused write was made";
}

TEST(ModelRunner, KeysTypedDuringACallArriveThen) {
    model::machine m;
    model::use_machine(m);
    m.keyboard.type_when("bios_set_cursor_shape", key::tap(scan::a), 2);
    bios_set_cursor_shape(0x2707);
    EXPECT_TRUE(m.keyboard_buffer().empty());
    bios_set_cursor_shape(0x0607);
    EXPECT_EQ(m.keyboard_buffer(), std::vector<uint16_t>{0x1E61});
    EXPECT_LT(m.trace.find("bios_set_cursor_shape 0607"), m.trace.find("irq1 1E"));
}

}  // namespace
