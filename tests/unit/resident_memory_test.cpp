// While the child runs, the program keeps only its resident part: the memory
// of what ran only before the child is the child's, in one piece with the
// rest of free memory, and the child still gets the command it was handed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/memory.h"
#include "platform/model/machine.h"
#include "tests/unit/memory_blocks.h"

namespace {

struct during_child {
    uint16_t own_block = 0;      // paragraphs of the child's own block
    uint16_t program_block = 0;  // the launcher's block while the child runs
    int blocks_held = 0;         // blocks the launcher owns while the child runs
    std::string tail;
};

during_child run_with_resident(std::optional<uint16_t> resident, model::run_result* result) {
    model::machine m;
    m.config.program_paragraphs = 0x100;
    m.config.resident_paragraphs = resident;
    m.config.set_arguments(" -x");
    m.keyboard.type(model::key::tap(model::scan::a));
    during_child seen;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
        seen.own_block = block_size(child.pc(), child.psp());
        seen.program_block = block_size(child.pc(), child.pc().program_segment());
        for (const model::memory_block& b : child.pc().memory_blocks())
            seen.blocks_held += b.owner == child.pc().program_segment();
        seen.tail = child.tail_text();
    });
    *result = model::run_program(m);
    return seen;
}

TEST(ResidentMemory, the_child_gets_what_only_ran_before_it) {
    model::run_result whole{}, split{};
    const during_child without = run_with_resident(std::nullopt, &whole);
    const during_child with = run_with_resident(0xC0, &split);

    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(without.program_block, 0x100);
    EXPECT_EQ(with.program_block, 0xC0);
    // All 40h paragraphs given back reach the child's block, in one piece
    // with the console block, which is given back in both runs.
    EXPECT_EQ(with.own_block, without.own_block + 0x40);
    // Its own block and its environment: the console block is given back.
    EXPECT_EQ(with.blocks_held, 2);
    EXPECT_EQ(without.blocks_held, 2);
    EXPECT_EQ(with.tail, "/C tv1patch tvhe.pat-X");
    EXPECT_EQ(with.tail, without.tail);
}

}  // namespace
