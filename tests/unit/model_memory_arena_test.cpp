// DOS's memory arena on the model, through int 21h: what 48h and 4Ah answer
// and what they leave in the MCB chain, DOS's quirks included.
#include <gtest/gtest.h>

#include "platform/model/machine.h"
#include "platform/pc.h"
#include "tests/unit/case_names.h"

namespace {

class MemoryArena : public ::testing::Test {
protected:
    void SetUp() override {
        m.config.memory_top = 0x9000;
        model::use_machine(m);
        psp = m.program_segment();
    }
    const model::memory_block& last() {
        blocks = m.memory_blocks();
        return blocks.back();
    }
    model::machine m;
    uint16_t psp = 0;
    std::vector<model::memory_block> blocks;
};

TEST_F(MemoryArena, ProgramLoadedAsComHoldsAllMemoryInTheLastBlock) {
    const model::memory_block& program = last();
    EXPECT_EQ(program.type, 'Z');
    EXPECT_EQ(program.owner, psp);
    EXPECT_EQ(program.mcb, psp - 1);
    EXPECT_EQ(program.size, 0x9000 - psp);
    EXPECT_EQ(m.memory.word(psp, 0x02), 0x9000);  // memory top in the PSP
    const model::memory_block& environment = blocks[blocks.size() - 2];
    EXPECT_EQ(environment.owner, psp);
    EXPECT_EQ(environment.mcb + 1, m.environment_segment());
    EXPECT_EQ(dos_allocate(1).error, dos_insufficient_memory);
}

TEST_F(MemoryArena, GrowingTooFarFailsWithTheLargestButLeavesTheBlockAsLargeAsPossible) {
    ASSERT_EQ(dos_resize_block(psp, 0x100).error, dos_ok);
    EXPECT_EQ(last().type, 'Z');
    EXPECT_EQ(last().owner, 0);
    EXPECT_EQ(last().size, 0x9000 - psp - 0x100 - 1);

    const dos_memory_result grown = dos_resize_block(psp, 0xFFFF);
    EXPECT_EQ(grown.error, dos_insufficient_memory);
    EXPECT_EQ(grown.value, 0x9000 - psp);
    EXPECT_EQ(last().owner, psp);
    EXPECT_EQ(last().size, 0x9000 - psp);
}

TEST_F(MemoryArena, AllocationSplitsTheFirstFreeBlockThatFits) {
    ASSERT_EQ(dos_resize_block(psp, 0x100).error, dos_ok);
    const dos_memory_result block = dos_allocate(0x10);
    ASSERT_EQ(block.error, dos_ok);
    EXPECT_EQ(block.value, psp + 0x100 + 1);
    const auto chain = m.memory_blocks();
    ASSERT_GE(chain.size(), 2u);
    const model::memory_block& mine = chain[chain.size() - 2];
    EXPECT_EQ(mine.type, 'M');
    EXPECT_EQ(mine.owner, psp);
    EXPECT_EQ(mine.size, 0x10);
    EXPECT_EQ(chain.back().owner, 0);
    EXPECT_EQ(chain.back().size, 0x9000 - block.value - 0x10 - 1);

    const dos_memory_result too_much = dos_allocate(0xFFFF);
    EXPECT_EQ(too_much.error, dos_insufficient_memory);
    EXPECT_EQ(too_much.value, chain.back().size);
}

struct arena_damage_case {
    const char* name;
    uint8_t function;
    uint16_t error;
};

class ArenaDamage : public MemoryArena, public ::testing::WithParamInterface<arena_damage_case> {};

TEST_P(ArenaDamage, ABrokenTypeByteIsReported) {
    ASSERT_EQ(dos_resize_block(psp, 0x100).error, dos_ok);
    m.dos.damage_arena(GetParam().function, m.dos.calls(GetParam().function) + 1);
    const uint16_t error =
        GetParam().function == 0x48 ? dos_allocate(0x20).error : dos_resize_block(psp, 0x200).error;
    EXPECT_EQ(error, GetParam().error);
    EXPECT_FALSE(m.arena.intact());
}

INSTANTIATE_TEST_SUITE_P(Dos, ArenaDamage,
                         ::testing::Values(arena_damage_case{"allocate", 0x48, dos_arena_destroyed},
                                           arena_damage_case{"resize", 0x4A, dos_arena_destroyed}),
                         case_name<arena_damage_case>);

TEST_F(MemoryArena, ASegmentWithoutAnMcbIsAnInvalidBlock) {
    EXPECT_EQ(dos_resize_block(uint16_t(psp + 0x10), 0x10).error, dos_invalid_block);
    EXPECT_TRUE(m.arena.intact());
}

TEST_F(MemoryArena, AnInjectedErrorComesBackOnTheNthCallOnly) {
    m.dos.inject_error(0x4A, m.dos.calls(0x4A) + 2, dos_invalid_block);
    EXPECT_EQ(dos_resize_block(psp, 0x100).error, dos_ok);
    EXPECT_EQ(dos_resize_block(psp, 0x100).error, dos_invalid_block);
    EXPECT_EQ(dos_resize_block(psp, 0x100).error, dos_ok);
}

}  // namespace
