// Whether memory outlives the program, read from DOS's memory arena at its
// edges: a handler's paragraph from its segment and its offset together, the
// block boundaries to the paragraph, a chain on into upper memory, and a
// chain whose sizes would have it walked for ever.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console/ending.h"
#include "console/memory.h"
#include "console/process.h"
#include "platform/model/machine.h"
#include "platform/model/process_end.h"
#include "tests/support/run_output.h"
#include "tests/unit/case_names.h"

namespace {

constexpr uint16_t resident_owner = 0x1234;  // a resident program's PSP
constexpr uint16_t dos_owner = 0x0008;
constexpr uint16_t program = 0xFFFE;  // stands for the program's PSP

struct mcb {
    uint8_t type;
    uint16_t owner;
    uint16_t size;  // 0: up to the next row's place (its `at`)
    uint16_t at;    // 0: right behind the one before
};

enum class answer { stays, goes, arena_error };

struct walk_case {
    const char* name;
    std::vector<mcb> chain;  // from the first MCB on
    // The handler, relative to the segment of the chain's nth MCB.
    int nth;
    int segment_delta;
    uint16_t offset;
    answer want;
};

// DOS, a resident program, a free block, the program: 100h paragraphs each
// with their MCBs.
const std::vector<mcb> plain = {{'M', dos_owner, 0xFF, 0},
                                {'M', resident_owner, 0xFF, 0},
                                {'M', 0, 0xFF, 0},
                                {'Z', program, 0xFF, 0}};

std::vector<mcb> with(std::vector<mcb> chain, size_t n, mcb changed) {
    chain[n] = changed;
    return chain;
}

// clang-format off
const walk_case cases[] = {
    {"last paragraph of the resident block", plain, 2, -1, 0x0000, answer::stays},
    {"its offset reaches the resident block's last paragraph", plain, 2, -2, 0x0010, answer::stays},
    {"first paragraph behind it: the free block's MCB", plain, 2, 0, 0x0000, answer::goes},
    {"segment in the resident block, the address in the free one behind it", plain, 2, -1, 0x0030,
        answer::goes},
    {"segment in the free block, the address in the program's block", plain, 3, -1, 0x0020,
        answer::goes},
    {"in the program's own block", plain, 3, 5, 0x0000, answer::goes},
    {"below the first MCB: DOS itself", plain, 0, -1, 0x000F, answer::stays},
    {"behind the last block: ROM", plain, 3, 0x100, 0x0000, answer::stays},
    {"an MCB whose size wraps to itself", with(plain, 1, {'M', resident_owner, 0xFFFF, 0}), 3, 5,
        0x0000, answer::arena_error},
    // Its size wraps round to the first MCB, which is a sound one.
    {"an MCB whose size goes back to the first", with(plain, 1, {'M', resident_owner, 0xFEFF, 0}),
        3, 5, 0x0000, answer::arena_error},
    {"an MCB of neither type", with(plain, 1, {'X', resident_owner, 0xFF, 0}), 3, 5, 0x0000,
        answer::arena_error},
    {"upper memory: a resident program's block",
        {{'M', dos_owner, 0xFF, 0}, {'M', program, 0xFF, 0}, {'M', dos_owner, 0, 0},
            {'M', resident_owner, 0xFF, 0xC800}, {'Z', 0, 0x0FFF, 0}},
        3, 0x10, 0x0000, answer::stays},
    {"upper memory: a free block",
        {{'M', dos_owner, 0xFF, 0}, {'M', program, 0xFF, 0}, {'M', dos_owner, 0, 0},
            {'M', resident_owner, 0xFF, 0xC800}, {'Z', 0, 0x0FFF, 0}},
        4, 0x10, 0x0000, answer::goes},
};
// clang-format on

class McbWalk : public ::testing::TestWithParam<walk_case> {};

TEST_P(McbWalk, TellsMemoryThatStaysFromMemoryThatGoes) {
    const walk_case& c = GetParam();
    model::machine m;
    m.boot();
    model::use_machine(m);
    process = process_record{};
    ending_state = ending_record{};
    process.psp_segment = program;
    memory = memory_record{};
    memory.first_mcb = m.arena.first_mcb;  // as the start-up records it
    // Each MCB where the one before would end were its size 0FFh; a size
    // of 0 reaches up to the next MCB placed by hand.
    std::vector<uint16_t> at;
    uint16_t next = m.arena.first_mcb;
    for (size_t i = 0; i < c.chain.size(); ++i) {
        const mcb& b = c.chain[i];
        const uint16_t here = b.at ? b.at : next;
        const uint16_t size = b.size ? b.size : uint16_t(c.chain[i + 1].at - here - 1);
        m.arena.write_mcb(here, b.type, b.owner, size);
        at.push_back(here);
        next = uint16_t(here + 0x100);
    }
    const far_address handler{c.offset, uint16_t(at[size_t(c.nth)] + c.segment_delta)};
    m.when(
        "far_read", [] { throw std::runtime_error("the walk does not end"); }, 1000);
    answer got;
    try {
        got = stays_allocated(handler) ? answer::stays : answer::goes;
    } catch (const model::program_exit& e) {
        got = answer::arena_error;
        EXPECT_EQ(int(e.status), 255);
        EXPECT_EQ(direct_output(m), "\r\nDOS memory-arena error\r\n");
    }
    EXPECT_EQ(int(got), int(c.want)) << model::hex_far(handler.segment, handler.offset);
}

INSTANTIATE_TEST_SUITE_P(Arena, McbWalk, ::testing::ValuesIn(cases), case_name<walk_case>);

}  // namespace
