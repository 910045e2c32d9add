// EXEC on the model: what DOS copies into a child's PSP and environment, the
// memory the child gets and gives back, and the errors EXEC answers with.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/model/machine.h"
#include "platform/pc.h"
#include "tests/unit/case_names.h"

namespace {

constexpr uint16_t tail_at = 0x1000, fcb1_at = 0x1100, fcb2_at = 0x1110, block_at = 0x1200,
                   path_at = 0x1300;

class DosExec : public ::testing::Test {
protected:
    void boot(uint8_t dos_major) {
        m.config.dos_major = dos_major;
        m.config.dos_minor = 0;
        m.config.environment = std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "TEMP=C:\\"};
        model::use_machine(m);
        psp = m.program_segment();
        ASSERT_EQ(dos_resize_block(psp, 0x200).error,
                  dos_ok);  // room for the child, as a parent must make
        for (uint16_t i = 0; i < 128; ++i)
            m.memory.set_byte(psp, uint16_t(tail_at + i), uint8_t(0x80 + i));
        const std::string tail = "\x05/C ab\r";
        m.memory.write(model::linear(psp, tail_at), tail.data(), tail.size());
        for (uint16_t i = 0; i < 16; ++i) {
            m.memory.set_byte(psp, uint16_t(fcb1_at + i), uint8_t(0x10 + i));
            m.memory.set_byte(psp, uint16_t(fcb2_at + i), uint8_t(0x40 + i));
        }
        const exec_parameter_block block{0, {tail_at, psp}, {fcb1_at, psp}, {fcb2_at, psp}};
        m.memory.write(model::linear(psp, block_at), &block, sizeof block);
        const char path[] = "\\command.com";
        m.memory.write(model::linear(psp, path_at), path, sizeof path);
    }
    uint16_t exec() { return dos_exec(far_address{path_at, psp}, far_address{block_at, psp}); }
    bool owns_memory(uint16_t owner) const {
        const auto blocks = m.memory_blocks();
        return std::any_of(blocks.begin(), blocks.end(),
                           [owner](const model::memory_block& b) { return b.owner == owner; });
    }

    model::machine m;
    uint16_t psp = 0;
};

TEST_F(DosExec, TheChildGetsTailFcbsEnvironmentAndTheLargestBlock) {
    boot(3);
    uint16_t child_psp = 0;
    uint16_t largest_before = m.arena.largest_free();
    m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
        child_psp = child.psp();
        EXPECT_EQ(child.path(), "C:\\COMMAND.COM");
        const std::array<uint8_t, 128> tail = child.tail();
        for (uint16_t i = 0; i < 128; ++i)
            EXPECT_EQ(tail[i], m.memory.byte(psp, uint16_t(tail_at + i))) << i;
        EXPECT_EQ(child.tail_text(), "/C ab");
        for (uint8_t i = 0; i < 16; ++i) {
            EXPECT_EQ(child.fcb1()[i], 0x10 + i);
            EXPECT_EQ(child.fcb2()[i], 0x40 + i);
        }
        EXPECT_EQ(child.environment(),
                  (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "TEMP=C:\\"}));
        EXPECT_EQ(child.environment_program_path(), "C:\\COMMAND.COM");
        EXPECT_NE(child.environment_segment(), m.environment_segment());
        EXPECT_EQ(m.memory.word(child.psp(), 0x16), psp);  // parent
        EXPECT_EQ(m.memory.byte(child.psp(), 0), 0xCD);
        EXPECT_EQ(child.largest_free_block(), 0);  // it got it all
        EXPECT_EQ(child.allocate(1).error, dos_insufficient_memory);
        EXPECT_GT(m.memory.word(child.psp(), 2) - child.psp(), largest_before - 0x10);
    });
    EXPECT_EQ(exec(), dos_ok);
    ASSERT_NE(child_psp, 0);
    EXPECT_FALSE(owns_memory(child_psp));
    EXPECT_EQ(m.arena.largest_free(), largest_before);
    ASSERT_EQ(m.execs.size(), 1u);
    EXPECT_EQ(m.execs[0].psp, child_psp);
}

TEST_F(DosExec, DosTwoPutsNoPathBehindTheEnvironment) {
    boot(2);
    m.config.dos_minor = 10;
    std::string path = "unset";
    m.add_program("\\COMMAND.COM",
                  [&](model::child_context& child) { path = child.environment_program_path(); });
    EXPECT_EQ(exec(), dos_ok);
    EXPECT_EQ(path, "");
}

TEST_F(DosExec, AResidentChildKeepsItsMemory) {
    boot(5);
    uint16_t child_psp = 0;
    m.add_program("\\COMMAND.COM", [&](model::child_context& child) {
        child_psp = child.psp();
        child.keep_memory();
        child.exit(3);
    });
    EXPECT_EQ(exec(), dos_ok);
    EXPECT_TRUE(owns_memory(child_psp));
    EXPECT_EQ(m.dos.last_child_exit, 3);
    EXPECT_EQ(dos_resize_block(psp, 0x300).error, dos_insufficient_memory);
}

struct exec_error_case {
    const char* name;
    bool registered;
    uint16_t child_paragraphs;
    uint16_t injected;
    uint16_t error;
};

class DosExecError : public DosExec, public ::testing::WithParamInterface<exec_error_case> {};

TEST_P(DosExecError, FailsWithoutStartingTheChildOrKeepingMemory) {
    const exec_error_case& c = GetParam();
    m.config.child_paragraphs = c.child_paragraphs;
    boot(6);
    if (c.injected) m.dos.inject_error(0x4B, 1, c.injected);
    bool ran = false;
    if (c.registered) m.add_program("C:\\COMMAND.COM", [&](model::child_context&) { ran = true; });
    const uint16_t largest_before = m.arena.largest_free();
    EXPECT_EQ(exec(), c.error) << c.name;
    EXPECT_FALSE(ran) << c.name;
    const auto after = m.memory_blocks();
    ASSERT_FALSE(after.empty());
    for (const auto& b : after)
        EXPECT_TRUE(b.owner == 0 || b.owner < psp || b.owner == psp) << c.name;
    EXPECT_EQ(m.arena.largest_free(), largest_before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Dos, DosExecError,
                         ::testing::Values(exec_error_case{"no such program", false, 0x400, 0, 2},
                                           exec_error_case{"too little memory", true, 0xF000, 0, 8},
                                           exec_error_case{"an injected error", true, 0x400, 5, 5}),
                         case_name<exec_error_case>);

}  // namespace
