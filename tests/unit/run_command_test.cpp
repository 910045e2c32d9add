// Running the command interpreter as a child: what the console services hand
// back before it, what the child finds and leaves, what they take back after
// it, and how a refused EXEC is reported.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/model/dos_layout.h"
#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"
#include "tests/unit/memory_blocks.h"
#include "tests/unit/trace_checks.h"

namespace {

using model::child_context;
using model::key_sequence;

constexpr const char* interpreter = "C:\\COMMAND.COM";
const far_address resident_timer{0x0000, 0xC800};
const far_address child_keyboard_handler{0x0100, 0xC900};
const far_address child_divide_handler{0x0110, 0xC900};

// A timer handler of a resident program, on 08h before the launcher starts.
void install_resident_timer(model::machine& m) {
    if (!m.booted()) m.boot();
    m.registry.install(resident_timer, "resident timer",
                       [](model::machine& mm, model::registers&) { mm.write_port(0x20, 0x20); });
    m.memory.set_far_pointer(0x08 * 4, resident_timer);
}

TEST(RunCommand, hands_over_and_takes_back_in_order) {
    model::machine m;
    m.config.break_checking = 1;
    m.config.port61 = 0x33;  // speaker on
    open_hole_below_program(m);
    install_resident_timer(m);
    const as_found found = record_as_found(m);
    const uint16_t psp = m.program_segment();
    const uint16_t held = uint16_t(m.config.memory_top - psp);
    m.add_program(interpreter, [](child_context&) {});
    m.keyboard.type(model::key::tap(model::scan::a));
    const model::run_result r = model::run_program(m);
    ASSERT_EQ(r.status, 0);

    expect_steps_in_order(
        m.trace, last_index(m.trace, "key_wait_poll"),
        {
            {"speaker off", "port_write 61 30"},
            {"timer interrupt back to the handler found at start, in the vector table",
             "far_write_word 0000:0020 " + model::hex4(resident_timer.offset)},
            {"and its segment", "far_write_word 0000:0022 " + model::hex4(resident_timer.segment)},
            {"timer channel 0 at its standard rate", "port_write 40 00"},
            {"both bytes of the reload value", "port_write 40 00"},
            {"what the program can spare given back",
             "dos_resize_block " + model::hex4(psp) + " 0100"},
            {"keyboard interrupt given back",
             "dos_set_vector 09 " + far_text(found.vectors[0x09]) + " IF=0"},
            {"divide-error interrupt given back",
             "dos_set_vector 00 " + far_text(found.vectors[0x00]) + " IF=0"},
            {"cursor shown as found", "bios_set_cursor_shape " + model::hex4(found.cursor_shape)},
            {"Ctrl-Break checking as found, last", "dos_set_break_checking 01"},
            {"first word parsed", "dos_parse_filename"},
            {"second word into FCB 1", "dos_parse_filename"},
            {"third word into FCB 2", "dos_parse_filename"},
            {"EXEC", "dos_exec"},
            {"the child runs", "exec C:\\COMMAND.COM"},
            {"the child ends", "child end"},
            {"what the child left on the timer read from the vector table", "vector_in_table 08"},
            {"the timer's handler written there, before any DOS call",
             "far_write_word 0000:0022 " + model::hex4(resident_timer.segment)},
            {"and the timer at its standard rate again", "port_write 40 00"},
            {"both bytes, before interrupts come on", "port_write 40 00"},
            {"the child's Ctrl-Break setting saved", "dos_get_break_checking"},
            {"Ctrl-Break checking off", "dos_set_break_checking 00"},
            {"divide-error interrupt taken again",
             "dos_set_vector 00 " + far_text(m.divide_entry()) + " IF=0"},
            {"keyboard handler installed again",
             "dos_set_vector 09 " + far_text(m.keyboard_entry()) + " IF=0"},
            {"the BIOS cursor taken", "bios_get_cursor"},
            {"the hardware cursor hidden again", "bios_set_cursor_shape 2707"},
            {"memory grown again by what was given back",
             "dos_resize_block " + model::hex4(psp) + " " + model::hex4(held)},
            {"the orderly end", "dos_terminate 00"},
        });
    // Nothing reaches the screen or standard output between the hand-over and the child.
    const size_t exec = m.trace.find("dos_exec");
    const size_t hand_over = m.trace.find("port_write 61", last_index(m.trace, "key_wait_poll"));
    for (const char* output : {"dos_write_byte", "dos_direct_console_output",
                               "dos_fast_console_output", "bios_scroll_up", "bios_write_char"})
        EXPECT_EQ(count_from(m.trace, output, hand_over, exec), 0u) << output;
}

TEST(RunCommand, the_child_finds_what_the_program_found_and_the_memory_it_could_spare) {
    model::machine m;
    m.config.break_checking = 1;
    m.config.port61 = 0x33;
    open_hole_below_program(m);
    install_resident_timer(m);
    const as_found found = record_as_found(m);
    struct seen {
        far_address keyboard, divide, timer;
        uint8_t break_checking, speaker;
        model::machine::cursor_position cursor;
        uint16_t cursor_shape;
        std::vector<bool> handler_changes;
    };
    std::optional<seen> child_saw;
    m.add_program(interpreter, [&](child_context& child) {
        model::machine& pc = child.pc();
        child_saw = seen{child.vector(0x09),        child.vector(0x00),
                         child.vector(0x08),        child.break_checking(),
                         uint8_t(pc.port61 & 0x03), pc.cursor(),
                         pc.cursor_shape(),         pc.scripted_keys().handler_changes};
    });
    m.keyboard.type(model::key::tap(model::scan::a));
    model::run_program(m);

    ASSERT_TRUE(child_saw.has_value());
    EXPECT_TRUE(same_address(child_saw->keyboard, found.vectors[0x09]))
        << far_text(child_saw->keyboard);
    EXPECT_TRUE(same_address(child_saw->divide, found.vectors[0x00]))
        << far_text(child_saw->divide);
    EXPECT_TRUE(same_address(child_saw->timer, resident_timer)) << far_text(child_saw->timer);
    EXPECT_EQ(child_saw->break_checking, 1);
    EXPECT_EQ(child_saw->speaker, 0);
    EXPECT_EQ(child_saw->cursor, (model::machine::cursor_position{4, 0})) << "behind the banner";
    EXPECT_EQ(model::hex4(child_saw->cursor_shape), model::hex4(found.cursor_shape))
        << "the cursor as found";
    EXPECT_EQ(child_saw->handler_changes, (std::vector<bool>{true, false}));
    // The program kept only what it must; the child's block runs from just
    // behind it to the end of conventional memory.
    ASSERT_EQ(m.execs.size(), 1u);
    EXPECT_EQ(m.execs[0].psp, m.program_segment() + m.config.program_paragraphs + 1);
    EXPECT_EQ(m.execs[0].psp + m.execs[0].paragraphs, m.config.memory_top);
}

struct leaving_case {
    const char* name;
    bool stays_resident;
};

TEST(RunCommand, the_program_takes_back_over_what_the_child_left) {
    const std::vector<leaving_case> cases = {
        {"the child ends and frees its memory: all of it is taken back", false},
        {"the child stays resident: the block grows as far as DOS offers", true},
    };
    for (const leaving_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        open_hole_below_program(m);
        const uint16_t psp = m.program_segment();
        const uint16_t keep = m.config.program_paragraphs;
        const uint16_t held = uint16_t(m.config.memory_top - psp);
        m.add_program(interpreter, [&](child_context& child) {
            child.set_vector(0x09, child_keyboard_handler);
            child.set_vector(0x00, child_divide_handler);
            if (c.stays_resident) child.keep_memory();
        });
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.status, 0);
        // Our keyboard handler went on top of the child's, which is what the end gives back.
        EXPECT_TRUE(same_address(m.keyboard_chain, child_keyboard_handler))
            << far_text(m.keyboard_chain);
        EXPECT_TRUE(same_address(m.vectors_at_exit[0x09], child_keyboard_handler));
        // The divide-error handler the child left is the one given back last.
        EXPECT_TRUE(same_address(m.vectors_at_exit[0x00], child_divide_handler));
        const size_t end = m.trace.find("child end");
        const std::string grow = "dos_resize_block " + model::hex4(psp) + " ";
        EXPECT_NE(m.trace.find(grow + model::hex4(held), end), model::trace::npos);
        if (c.stays_resident) {
            EXPECT_NE(m.trace.find(grow + model::hex4(keep), end), model::trace::npos)
                << m.trace.dump();
            EXPECT_EQ(block_size(m, psp), keep);
            EXPECT_EQ(block_size(m, m.execs.at(0).psp), m.execs.at(0).paragraphs)
                << "still resident";
        } else {
            EXPECT_EQ(count_from(m.trace, grow, end), 1u);
            EXPECT_EQ(block_size(m, psp), held);
        }
    }
}

// Where the child leaves a handler on each vector it may leave one on (00h,
// 04h, 08h), as a function of its PSP and ours; whether that memory outlives
// the program, so that the end hands the handler on (else the one found at
// start goes back).
struct vector_left_case {
    const char* name;
    far_address (*handler)(uint16_t child_psp, uint16_t program_psp);
    bool stays_resident;
    bool handed_on;
};

TEST(RunCommand, a_handler_the_child_left_is_handed_on_only_where_it_stays) {
    const std::vector<vector_left_case> cases = {
        {"not changed", nullptr, false, false},
        {"in the child's block, which DOS frees as it ends",
         [](uint16_t child, uint16_t) {
             return far_address{0x015C, child};
         },
         false, false},
        {"in the child's block, kept by a resident program",
         [](uint16_t child, uint16_t) {
             return far_address{0x015C, child};
         },
         true, true},
        {"in DOS, below the first memory block",
         [](uint16_t, uint16_t) {
             return far_address{0x0090, model::layout::kernel_segment};
         },
         false, true},
        {"in the resident interpreter's block",
         [](uint16_t, uint16_t) {
             return far_address{0x0180, model::layout::parent_psp};
         },
         false, true},
        {"in the program's own block, which DOS frees as it ends",
         [](uint16_t, uint16_t program) {
             return far_address{0x0300, program};
         },
         false, false},
        {"beyond conventional memory", [](uint16_t, uint16_t) { return child_divide_handler; },
         false, true},
        {"past 1 MB",
         [](uint16_t, uint16_t) {
             return far_address{0x0100, 0xFFFF};
         },
         false, true},
    };
    for (const uint8_t vector : {uint8_t(0x00), uint8_t(0x04), uint8_t(0x08)}) {
        for (const vector_left_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", vector " + model::hex2(vector) + "h");
            model::machine m;
            m.boot();
            const as_found found = record_as_found(m);
            far_address left = found.vectors[vector];
            m.add_program(interpreter, [&](child_context& child) {
                if (!c.handler) return;
                left = c.handler(child.psp(), m.program_segment());
                // A tick may come before the launcher has judged it.
                m.registry.install(left, "the child's handler",
                                   [](model::machine&, model::registers&) {});
                child.set_vector(vector, left);
                if (c.stays_resident) child.keep_memory();
            });
            m.keyboard.type(model::key::tap(model::scan::a));
            const model::run_result r = model::run_program(m);

            ASSERT_EQ(r.status, 0);
            const far_address want = c.handed_on ? left : found.vectors[vector];
            EXPECT_EQ(far_text(m.vectors_at_exit[vector]), far_text(want));
            // Every other vector as found (22h and 23h as DOS's end sets them).
            for (int n = 0; n < 256; ++n)
                if (n != vector) {
                    const far_address at_end = n == 0x22 || n == 0x23
                                                   ? m.vector(uint8_t(n))
                                                   : m.vectors_at_exit[size_t(n)];
                    EXPECT_EQ(far_text(at_end), far_text(found.vectors[size_t(n)])) << n;
                }
        }
    }
}

// A handler the child left on the timer gets its successor before a tick
// can come after the child: the first time after its end that interrupts
// are on, or that a DOS or BIOS call is made (DOSBox and MS-DOS enable them
// inside every int 21h), 08h has the handler the end hands back. One in
// the memory DOS frees would run into whatever comes there. The fast rate
// the child set is gone by then too: at 150,000 ticks a second the BIOS's
// handler, found at start, would leave the processor no time between them.
struct timer_left_case {
    const char* name;
    bool stays_resident;
};

TEST(RunCommand, the_timer_gets_its_handler_before_a_tick_can_come_after_the_child) {
    const std::vector<timer_left_case> cases = {
        {"in the child's block, which DOS frees as it ends: the one found", false},
        {"in the child's block, kept by a resident program: the child's", true},
    };
    for (const timer_left_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.boot();
        const as_found found = record_as_found(m);
        far_address left{};
        m.add_program(interpreter, [&](child_context& child) {
            left = far_address{0x015C, child.psp()};
            m.registry.install(
                left, "the child's timer handler",
                [](model::machine& mm, model::registers&) { mm.write_port(0x20, 0x20); });
            child.set_vector(0x08, left);
            m.write_port(0x40, 0x08);  // reload value 8
            m.write_port(0x40, 0x00);
            if (c.stays_resident) child.keep_memory();
        });
        // From the child's end on, each entry as it comes, until one that
        // could let a tick in: what 08h holds then.
        std::string opening;
        far_address on_timer{};
        size_t child_rate = 0;
        std::vector<uint8_t> rate_since;
        std::function<void()> watch = [&] {
            const model::trace_entry& e = m.trace[m.trace.size() - 1];
            bool call = false;
            for (const char* prefix : {"dos_", "bios_", "network_"})
                call = call || e.text.rfind(prefix, 0) == 0;
            if (!e.interrupts_enabled && !call) return m.when("", watch);
            opening = e.text;
            on_timer = m.vector(0x08);
            rate_since.assign(m.timer_writes.begin() + long(child_rate), m.timer_writes.end());
        };
        m.when("child end", [&] {
            child_rate = m.timer_writes.size();
            m.when("", watch);
        });
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);
        ASSERT_EQ(r.status, 0);

        const far_address want = c.stays_resident ? left : found.vectors[0x08];
        EXPECT_EQ(far_text(on_timer), far_text(want)) << "08h at " << opening;
        EXPECT_EQ(rate_since, (std::vector<uint8_t>{0x00, 0x00}))
            << "channel 0's reload value written after the child, by " << opening;
        EXPECT_EQ(far_text(m.vectors_at_exit[0x08]), far_text(want));
    }
}

struct cursor_case {
    const char* name;
    model::adapter adapter;
    uint8_t rows;
    uint8_t child_row;  // from 0, where the child leaves its prompt and the cursor
    bool redirected;
    bool line_end;
};

TEST(RunCommand, one_line_end_only_when_the_child_left_the_cursor_on_the_last_row) {
    const std::vector<cursor_case> cases = {
        {"last row of 25", model::adapter::vga, 25, 24, false, true},
        {"row 24 of 25", model::adapter::vga, 25, 23, false, false},
        {"a row in the middle", model::adapter::vga, 25, 9, false, false},
        {"last row of 50", model::adapter::vga, 50, 49, false, true},
        {"row 49 of 50", model::adapter::vga, 50, 48, false, false},
        {"last row of 43 on an EGA", model::adapter::ega_350, 43, 42, false, true},
        {"last row, output redirected", model::adapter::vga, 25, 24, true, true},
        {"row 24, output redirected", model::adapter::vga, 25, 23, true, false},
    };
    for (const cursor_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.adapter = c.adapter;
        m.config.rows = c.rows;
        if (c.redirected) m.config.handle1 = model::device_kind::disk_file;
        m.add_program(interpreter, [&](child_context& child) {
            child.set_cursor(c.child_row, 0);
            child.teletype("C:\\>");
        });
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);
        ASSERT_EQ(r.status, 0);

        const int child_line = c.child_row + 1;
        EXPECT_EQ(row_text(m, child_line), "C:\\>") << "the last row never scrolls";
        const size_t end = m.trace.find("child end");
        EXPECT_EQ(count_from(m.trace, "bios_scroll_up 01", end),
                  c.line_end && !c.redirected ? 1u : 0u);
        if (c.redirected) {
            EXPECT_EQ(m.handle_text(1), banner_output() + (c.line_end ? "\r\n" : ""));
            EXPECT_EQ(m.cursor(), (model::machine::cursor_position{c.child_row, 4}));
        } else if (c.line_end) {
            EXPECT_EQ(row_text(m, 1), "---------------------------------")
                << "scrolled up by one row";
            EXPECT_EQ(m.cursor(), (model::machine::cursor_position{uint8_t(c.rows - 2), 0}));
        } else {
            EXPECT_EQ(row_text(m, 1), "Tamsin Vell and the Hollow Engine");
            EXPECT_EQ(m.cursor(), (model::machine::cursor_position{c.child_row, 4}));
        }
    }
}

struct break_case {
    const char* name;
    uint8_t found;
    std::optional<uint8_t> child_sets;
    uint8_t at_end;
};

TEST(RunCommand, the_childs_ctrl_break_setting_is_the_one_put_back_at_the_end) {
    const std::vector<break_case> cases = {
        {"found off, the child switches it on", 0, 1, 1},
        {"found on, the child switches it off", 1, 0, 0},
        {"found on, the child leaves it", 1, std::nullopt, 1},
        {"found off, the child leaves it", 0, std::nullopt, 0},
    };
    for (const break_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.break_checking = c.found;
        int child_found = -1;
        m.add_program(interpreter, [&](child_context& child) {
            child_found = child.break_checking();
            if (c.child_sets) child.set_break_checking(*c.child_sets);
        });
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(child_found, c.found);
        EXPECT_NE(m.trace.find("dos_set_break_checking 00", m.trace.find("child end")),
                  model::trace::npos)
            << "off again after the child";
        EXPECT_EQ(m.dos.break_checking, c.at_end);
    }
}

struct keys_case {
    const char* name;
    std::optional<key_sequence> during_banner;
    key_sequence ends_wait;
    std::vector<uint16_t> child_reads;  // scan code high, character low
};

TEST(RunCommand, the_child_reads_first_the_keys_left_in_the_buffer) {
    const std::vector<keys_case> cases = {
        {"the key that ended the wait", std::nullopt, model::key::tap(model::scan::x), {0x2D78}},
        {"keys typed during the banner, then the one that ended the wait",
         model::key::text("ok"),
         model::key::tap(model::scan::enter),
         {0x186F, 0x256B, 0x1C0D}},
        {"Ctrl+C", std::nullopt, model::key::ctrl_c(), {0x2E03}},
        {"Shift+A",
         std::nullopt,
         model::key::with_shift(model::key::tap(model::scan::a)),
         {0x1E41}},
        {"Shift alone leaves nothing", std::nullopt, model::key::tap(model::scan::left_shift), {}},
    };
    for (const keys_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        std::vector<uint16_t> buffer_at_start, read;
        m.add_program(interpreter, [&](child_context& child) {
            buffer_at_start = child.keyboard_buffer();
            for (size_t i = 0; i < c.child_reads.size(); ++i) read.push_back(child.read_key());
        });
        if (c.during_banner) m.keyboard.type_when("far_write_word B800", *c.during_banner);
        m.keyboard.type(c.ends_wait);
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(buffer_at_start, c.child_reads);
        EXPECT_EQ(read, c.child_reads);
    }
}

struct exec_failure_case {
    const char* name;
    std::optional<std::vector<std::string>> environment;  // unset: the default one
    std::optional<uint16_t> exec_error;                   // DOS's answer to 4B00h, injected
    uint16_t child_paragraphs;
    uint8_t status;
    std::string message;
};

TEST(RunCommand, a_refused_exec_is_reported_after_everything_is_taken_back) {
    const std::vector<exec_failure_case> cases = {
        {"COMSPEC names no file: error 2", std::vector<std::string>{"COMSPEC=C:\\NOWHERE.COM"},
         std::nullopt, 0x0400, 5, "Illegal function call"},
        {"too little memory for the interpreter: error 8", std::nullopt, std::nullopt, 0xF000, 7,
         "Out of memory"},
        {"error 8", std::nullopt, 8, 0x0400, 7, "Out of memory"},
        {"error 3, path not found", std::nullopt, 3, 0x0400, 5, "Illegal function call"},
        {"error 5, access denied", std::nullopt, 5, 0x0400, 5, "Illegal function call"},
        {"error 0Bh, invalid format", std::nullopt, 0x0B, 0x0400, 5, "Illegal function call"},
        {"error 7 from EXEC is a refusal like any other", std::nullopt, 7, 0x0400, 5,
         "Illegal function call"},
    };
    for (const exec_failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.break_checking = 1;
        if (c.environment) m.config.environment = c.environment;
        m.config.child_paragraphs = c.child_paragraphs;
        if (c.exec_error) m.dos.inject_error(0x4B, 1, *c.exec_error);
        const as_found found = record_as_found(m);
        m.add_program(interpreter, [](child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));      // ends the wait
        m.keyboard.type(model::key::tap(model::scan::enter));  // ends the return prompt
        struct in_charge {
            far_address keyboard, divide;
            uint8_t break_checking;
            bool cursor_hidden;
        };
        std::optional<in_charge> at_report;
        m.when("dos_fast_console_output", [&] {
            at_report =
                in_charge{m.vector(0x09), m.vector(0x00), m.dos.break_checking, m.cursor_hidden()};
        });
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(m.execs.empty());
        ASSERT_TRUE(at_report.has_value());
        EXPECT_TRUE(same_address(at_report->keyboard, m.keyboard_entry()));
        EXPECT_TRUE(same_address(at_report->divide, m.divide_entry()));
        EXPECT_EQ(at_report->break_checking, 0);
        EXPECT_TRUE(at_report->cursor_hidden);
        const size_t exec = m.trace.find("dos_exec");
        const size_t report = m.trace.find("dos_fast_console_output");
        EXPECT_EQ(count_from(m.trace, "dos_resize_block", exec, report), 1u)
            << "memory taken back first";
        // Below the banner: an empty line, the report, an empty line, the prompt.
        EXPECT_EQ(row_text(m, 4), "Sending data to tvpatch...Done!");
        EXPECT_EQ(row_text(m, 5), "");
        EXPECT_TRUE(is_report_line(row_text(m, 6), c.message)) << row_text(m, 6);
        EXPECT_EQ(row_text(m, 7), "");
        EXPECT_EQ(row_text(m, 8), "Hit any key to return to system");
        expect_left_as_found(m, found);
    }
}

TEST(RunCommand, what_the_command_did_is_not_examined) {
    for (const std::optional<uint8_t> exit_code :
         {std::optional<uint8_t>{}, std::optional<uint8_t>{0}, std::optional<uint8_t>{1},
          std::optional<uint8_t>{255}}) {
        SCOPED_TRACE(exit_code ? "exit code " + std::to_string(*exit_code)
                               : "returns without an exit code");
        model::machine m;
        m.add_program(interpreter, [&](child_context& child) {
            child.print("Bad command or file name\r\n");
            if (exit_code) child.exit(*exit_code);
        });
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(row_text(m, 5), "Bad command or file name");
        EXPECT_EQ(
            m.trace.count("dos_direct_console_output") + m.trace.count("dos_fast_console_output"),
            0u)
            << "no report";
    }
}

}  // namespace

namespace {

// With BREAK ON, DOS looks for Ctrl-C before nearly every call once the
// setting is back, and ends the program through int 23h when the key that
// ended the wait was Ctrl+C. It must find the keyboard and the divide-error
// interrupt already given back, or their vectors would point into freed
// memory once the program is gone.
TEST(RunCommand, a_ctrl_c_dos_finds_with_break_on_ends_the_program_with_everything_given_back) {
    model::machine m;
    m.config.break_checking = 1;
    m.boot();
    const as_found found = record_as_found(m);
    bool child_ran = false;
    m.add_program(interpreter, [&](child_context&) { child_ran = true; });
    m.keyboard.type(model::key::ctrl_c());
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.ending, model::ending::ctrl_c_abort) << m.trace.dump();
    EXPECT_FALSE(child_ran);
    EXPECT_TRUE(same_address(m.vectors_at_exit[0x09], found.vectors[0x09]));
    EXPECT_TRUE(same_address(m.vectors_at_exit[0x00], found.vectors[0x00]));
    EXPECT_TRUE(same_address(m.vectors_at_exit[0x04], found.vectors[0x04]));
    EXPECT_EQ(m.dos.break_checking, 1);
    EXPECT_FALSE(m.cursor_hidden());
}

}  // namespace

namespace {

// A fatal report without prompt leaves a Ctrl+C that ended the wait in the
// keyboard buffer. With BREAK ON, once the setting is back DOS ends the
// program at its next call: by then nothing of ours may be on a vector.
TEST(ShutDownWithBreakOn, break_checking_goes_back_after_every_vector) {
    model::machine m;
    m.config.break_checking = 1;
    m.config.handle1 = model::device_kind::disk_file;
    m.config.set_arguments(" " + std::string(108, 'a'));  // too long: error 5
    m.boot();
    const as_found found = record_as_found(m);
    m.keyboard.type(model::key::ctrl_c());
    model::run_program(m);

    for (uint8_t n : {0x00, 0x04, 0x09, 0x24})
        EXPECT_TRUE(same_address(m.vectors_at_exit[n], found.vectors[n])) << "vector " << int(n);
    EXPECT_EQ(m.dos.break_checking, 1);
    EXPECT_NE(m.handle_text(1).find("Illegal function call"), std::string::npos);
}

}  // namespace
