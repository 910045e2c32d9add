// DOS memory requests that fail, at each memory call of the start-up and of
// run_command: "DOS memory-arena error" for a destroyed arena, "Far heap
// corrupt" for any other refusal, each leaving the machine as it was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/model/dos_layout.h"
#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"
#include "tests/unit/memory_blocks.h"

namespace {

constexpr const char* interpreter = "C:\\COMMAND.COM";
constexpr uint8_t allocate = 0x48, free_block = 0x49, resize = 0x4A;
constexpr int damage = -1;

const std::string arena_error = "DOS memory-arena error";
const std::string far_heap = "Far heap corrupt";

struct dos_fault {
    uint8_t function;
    int nth;    // counted per function from the start of the run
    int error;  // DOS's answer, or damage: the MCB chain is broken at that call
};

enum class stage { start_up, before_child, after_child };

struct memory_failure_case {
    const char* name;
    std::vector<dos_fault> faults;
    stage at;
    std::string message;  // "" for a run that goes on to its orderly end
    uint8_t status;
    bool hole_below_program = false;  // the program keeps memory it can give to the child
};

// The calls of a normal run: 4Ah 1 shrinks the block behind the stack,
// 4Ah 2 and 3 take all memory, 48h 1 is refused for want of it, 4Ah 4 gives
// the free part back, 48h 2 gets the console block, 49h 1 gives it back for
// the child, and 4Ah 5 grows the block again after the child (4Ah 6 when 5
// was refused for lack of memory).
TEST(MemoryFailure, each_memory_call_judges_the_dos_error_alike) {
    const std::vector<memory_failure_case> cases = {
        {"step 2: a destroyed arena is ignored there", {{resize, 1, 7}}, stage::after_child, "", 0},
        {"step 2: another refusal is ignored there", {{resize, 1, 9}}, stage::after_child, "", 0},
        {"step 9, all memory: arena damaged",
         {{resize, 2, damage}},
         stage::start_up,
         arena_error,
         255},
        {"step 9, all memory: arena destroyed",
         {{resize, 2, 7}},
         stage::start_up,
         arena_error,
         255},
        {"step 9, all memory: invalid block", {{resize, 2, 9}}, stage::start_up, far_heap, 255},
        {"step 9, the size offered: refused for lack of memory",
         {{resize, 3, 8}},
         stage::start_up,
         arena_error,
         255},
        {"step 9, the size offered: arena destroyed",
         {{resize, 3, 7}},
         stage::start_up,
         arena_error,
         255},
        {"step 9, the size offered: invalid function",
         {{resize, 3, 1}},
         stage::start_up,
         far_heap,
         255},
        {"step 12, the block: arena damaged",
         {{allocate, 1, damage}},
         stage::start_up,
         arena_error,
         255},
        {"step 12, the block: arena destroyed",
         {{allocate, 1, 7}},
         stage::start_up,
         arena_error,
         255},
        {"step 12, the block: invalid block", {{allocate, 1, 9}}, stage::start_up, far_heap, 255},
        {"step 12, the free part given back: arena destroyed",
         {{resize, 4, 7}},
         stage::start_up,
         arena_error,
         255},
        {"step 12, the free part given back: invalid block",
         {{resize, 4, 9}},
         stage::start_up,
         far_heap,
         255},
        {"step 12, asked once more: arena damaged",
         {{allocate, 2, damage}},
         stage::start_up,
         arena_error,
         255},
        {"step 12, asked once more: invalid block",
         {{allocate, 2, 9}},
         stage::start_up,
         far_heap,
         255},
        {"before the child, memory given back: arena destroyed",
         {{resize, 4, 7}},
         stage::before_child,
         arena_error,
         255,
         true},
        {"before the child, the program's own MCB broken: DOS says invalid block",
         {{resize, 4, damage}},
         stage::before_child,
         far_heap,
         255,
         true},
        {"before the child, memory given back: invalid block",
         {{resize, 4, 9}},
         stage::before_child,
         far_heap,
         255,
         true},
        {"before the child, the console block given back: arena damaged",
         {{free_block, 1, damage}},
         stage::before_child,
         arena_error,
         255},
        {"before the child, the console block given back: invalid block",
         {{free_block, 1, 9}},
         stage::before_child,
         far_heap,
         255},
        {"after the child: arena damaged",
         {{resize, 5, damage}},
         stage::after_child,
         arena_error,
         255},
        {"after the child: arena destroyed",
         {{resize, 5, 7}},
         stage::after_child,
         arena_error,
         255},
        {"after the child: invalid block", {{resize, 5, 9}}, stage::after_child, far_heap, 255},
        {"after the child: the size offered is enough",
         {{resize, 5, 8}},
         stage::after_child,
         "",
         0},
        {"after the child, the size offered: arena destroyed",
         {{resize, 5, 8}, {resize, 6, 7}},
         stage::after_child,
         arena_error,
         255},
        {"after the child, the size offered: invalid block",
         {{resize, 5, 8}, {resize, 6, 9}},
         stage::after_child,
         far_heap,
         255},
    };
    for (const memory_failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.handle1 = model::device_kind::disk_file;
        m.config.break_checking = 1;
        m.config.port61 = 0x33;
        m.boot();
        if (c.hole_below_program) open_hole_below_program(m);
        const as_found found = record_as_found(m);
        for (const dos_fault& f : c.faults) {
            if (f.error == damage) m.dos.damage_arena(f.function, f.nth);
            else m.dos.inject_error(f.function, f.nth, uint16_t(f.error));
        }
        m.add_program(interpreter, [](model::child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(m.execs.size(), c.at == stage::after_child ? 1u : 0u);
        const std::string before = c.at == stage::start_up ? "" : banner_output();
        EXPECT_EQ(m.handle_text(1),
                  c.message.empty() ? before : before + "\r\n" + c.message + "\r\n");
        if (c.at == stage::start_up) {
            EXPECT_EQ(m.trace.count("bios_scroll_up"), 0u) << "the screen is not cleared";
        }
        expect_left_as_found(m, found);
    }
}

TEST(MemoryFailure, refused_even_the_size_offered_after_the_child_is_out_of_memory) {
    model::machine m;
    m.config.handle1 = model::device_kind::disk_file;
    const as_found found = record_as_found(m);
    m.dos.inject_error(resize, 5, 8);
    m.dos.inject_error(resize, 6, 8);
    m.add_program(interpreter, [](model::child_context&) {});
    m.keyboard.type(model::key::tap(model::scan::a));
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(m.execs.size(), 1u);
    const std::string out = m.handle_text(1);
    const std::string head = banner_output() + "\r\n";
    ASSERT_GT(out.size(), head.size() + 2);
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_TRUE(
        is_report_line(out.substr(head.size(), out.size() - head.size() - 2), "Out of memory"))
        << out;
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    expect_left_as_found(m, found);
}

// A DOS that grants the request for 65,535 paragraphs keeps no proper arena.
TEST(MemoryFailure, all_memory_granted_at_the_first_request_is_an_arena_error) {
    model::machine m;
    m.config.handle1 = model::device_kind::disk_file;
    m.boot();
    const as_found found = record_as_found(m);
    // The program's MCB claims a block of FFFFh paragraphs.
    const model::memory_block program = m.memory_blocks().back();
    m.arena.write_mcb(program.mcb, program.type, program.owner, 0xFFFF);
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(m.handle_text(1), "\r\n" + arena_error + "\r\n");
    EXPECT_EQ(m.trace.count("dos_resize_block " + model::hex4(m.program_segment()) + " FFFF"), 1u);
    EXPECT_EQ(m.trace.count("dos_allocate"), 0u);
    expect_left_as_found(m, found);
}

struct console_case {
    const char* name;
    dos_fault fault;
    std::string message;
    int report_row;  // where the line stands on the screen
};

// On the console too the failure is one line between two line ends: no
// location, no prompt (no key is typed for one), and the cursor visible again.
TEST(MemoryFailure, on_the_console_one_line_without_prompt) {
    const std::vector<console_case> cases = {
        {"in the start-up", {resize, 2, 7}, arena_error, 2},
        {"after the child", {resize, 5, 9}, far_heap, 6},
    };
    for (const console_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        const as_found found = record_as_found(m);
        m.dos.inject_error(c.fault.function, c.fault.nth, uint16_t(c.fault.error));
        m.add_program(interpreter, [](model::child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(row_text(m, c.report_row - 1), "");
        EXPECT_EQ(row_text(m, c.report_row), c.message);
        for (int row = c.report_row + 1; row <= 25; ++row)
            EXPECT_EQ(row_text(m, row), "") << "row " << row;
        EXPECT_EQ(m.trace.count("dos_flush_and_read_key"), 0u);
        EXPECT_FALSE(m.cursor_hidden());
        expect_left_as_found(m, found);
    }
}

}  // namespace

// A child that bends the chain into a ring (the launcher's block reaching
// round to the first one) while it leaves its divide handler in its own
// memory: the walk that judges that handler must end, with the arena error.
TEST(MemoryFailure, a_chain_that_does_not_climb_after_the_child_is_an_arena_error) {
    model::machine m;
    m.config.handle1 = model::device_kind::disk_file;
    m.boot();
    m.add_program(interpreter, [&](model::child_context& child) {
        child.set_vector(0x00, far_address{0x015C, child.psp()});
        const uint16_t program_mcb = uint16_t(m.program_segment() - 1);
        m.memory.set_word(program_mcb, 3,
                          uint16_t(0x10000 + model::layout::first_mcb - program_mcb - 1));
    });
    m.keyboard.type(model::key::tap(model::scan::a));
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(m.handle_text(1), banner_output() + "\r\n" + arena_error + "\r\n");
}
