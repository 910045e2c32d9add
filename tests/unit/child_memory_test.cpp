// A child owns the memory DOS gave it and may overwrite all of it, and all
// free memory too: nothing the program needs once the child has ended may lie
// there. Every ending behaves the same whatever the child left in that memory.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/unit/as_found.h"

namespace {

using model::child_context;
using model::machine;

constexpr const char* interpreter = "C:\\COMMAND.COM";
constexpr uint8_t resize = 0x4A;

TEST(ChildMemory, a_child_that_used_its_memory_leaves_none_of_it_as_it_was) {
    machine m;
    uint16_t psp = 0, paragraphs = 0;
    m.add_program(interpreter, [&](child_context& child) {
        psp = child.psp();
        paragraphs = uint16_t(m.memory.word(psp, 2) - psp);
    });
    m.keyboard.type(model::key::tap(model::scan::a));
    ASSERT_EQ(model::run_program(m).status, 0);
    ASSERT_GT(paragraphs, 0x10);
    for (uint32_t at :
         {uint32_t(0x100), uint32_t(paragraphs) * 16 / 2, uint32_t(paragraphs) * 16 - 1})
        EXPECT_EQ(m.memory.byte(model::linear(psp, 0) + at), 0xCC) << "child block, offset " << at;
}

struct ending_case {
    const char* name;
    std::function<void(machine&)> arrange;
};

// What a run leaves for anyone to see: its ending and status, the screen,
// what went to standard output, the vectors and settings at the end, and
// every primitive the program called, in order.
struct observed {
    model::run_result result;
    std::vector<std::string> screen;
    std::string output;
    std::vector<std::string> vectors;
    uint8_t break_checking;
    uint16_t cursor_shape;
    std::vector<std::string> trace;
};

observed run_with_fill(const ending_case& c, std::optional<uint8_t> fill) {
    machine m;
    m.config.child_memory_fill = fill;
    c.arrange(m);
    if (!m.booted()) m.boot();
    observed o{};
    o.result = model::run_program(m);
    for (int row = 1; row <= 25; ++row) o.screen.push_back(m.screen_line(row));
    o.output = m.handle_text(1);
    for (int n = 0; n < 256; ++n) o.vectors.push_back(far_text(m.vectors_at_exit[size_t(n)]));
    o.break_checking = m.dos.break_checking;
    o.cursor_shape = m.cursor_shape();
    for (const model::trace_entry& e : m.trace.entries()) o.trace.push_back(e.text);
    return o;
}

TEST(ChildMemory, every_ending_is_the_same_whatever_the_child_left_in_its_memory) {
    const std::vector<ending_case> cases = {
        {"orderly end",
         [](machine& m) {
             m.add_program(interpreter, [](child_context& child) { child.print("patched\r\n"); });
             m.keyboard.type(model::key::tap(model::scan::a));
         }},
        {"orderly end, output redirected, child on the last row",
         [](machine& m) {
             m.config.handle1 = model::device_kind::disk_file;
             m.add_program(interpreter, [](child_context& child) { child.set_cursor(24, 0); });
             m.keyboard.type(model::key::tap(model::scan::a));
         }},
        {"COMSPEC names the tool, which ends with a code, BREAK ON",
         [](machine& m) {
             m.config.environment = std::vector<std::string>{"COMSPEC=C:\\TV1PATCH.COM"};
             m.config.break_checking = 1;
             m.add_program("C:\\TV1PATCH.COM", [](child_context& child) { child.exit(3); });
             m.keyboard.type(model::key::tap(model::scan::a));
         }},
        {"Out of memory after the child, with the prompt",
         [](machine& m) {
             m.dos.inject_error(resize, 5, 8);
             m.dos.inject_error(resize, 6, 8);
             m.add_program(interpreter, [](child_context&) {});
             m.keyboard.type(model::key::tap(model::scan::a));
             m.keyboard.type(model::key::tap(model::scan::enter));
         }},
        {"the child allocates more memory and frees it",
         [](machine& m) {
             m.config.memory_top = 0x9000;
             m.add_program(interpreter, [](child_context& child) { child.allocate(0x10); });
             m.keyboard.type(model::key::tap(model::scan::a));
         }},
    };
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.name);
        const observed quiet = run_with_fill(c, std::nullopt);
        for (uint8_t fill : {uint8_t(0xCC), uint8_t(0x00), uint8_t(0xFF)}) {
            SCOPED_TRACE("filled with " + model::hex2(fill));
            const observed used = run_with_fill(c, fill);
            EXPECT_EQ(used.result.ending, quiet.result.ending);
            EXPECT_EQ(used.result.status, quiet.result.status);
            EXPECT_EQ(used.screen, quiet.screen);
            EXPECT_EQ(used.output, quiet.output);
            EXPECT_EQ(used.vectors, quiet.vectors);
            EXPECT_EQ(used.break_checking, quiet.break_checking);
            EXPECT_EQ(model::hex4(used.cursor_shape), model::hex4(quiet.cursor_shape));
            EXPECT_EQ(used.trace, quiet.trace);
        }
    }
}

}  // namespace
