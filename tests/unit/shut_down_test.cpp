// The end of every run: the restore steps and their order, the machine left
// as it was found after each kind of ending, the screen given back, and the
// exit status.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"
#include "tests/unit/trace_checks.h"

namespace {

using model::adapter;
using model::machine;

// Every vector as left at the exit but 22h, which DOS itself points into the
// parent during an EXEC, and 23h, ours through the exit call: both are what
// DOS sets from the PSP when a process ends. The vectors alone, unlike
// expect_left_as_found: the endings here check the other settings case by case.
void expect_vectors_as_found(const machine& m, const as_found& f) {
    // Each caller comes here after run_program has returned, so 22h and 23h are read from the
    // table as DOS left it when the process ended, and the other 254 from the snapshot taken at
    // the exit call.
    for (int n = 0; n < 256; ++n) {
        const bool set_by_the_end = n == 0x22 || n == 0x23;
        EXPECT_EQ(far_text(set_by_the_end ? m.vector(uint8_t(n)) : m.vectors_at_exit[size_t(n)]),
                  far_text(f.vectors[size_t(n)]))
            << "vector " << model::hex2(unsigned(n)) << "h";
    }
}

// The script is copied into the program's closure, so a caller may pass a temporary lambda. Left
// out, it is an empty std::function; calling that would throw, hence the test before the call.
void add_interpreter(machine& m, std::function<void(model::child_context&)> script = {}) {
    m.add_program("C:\\COMMAND.COM", [script](model::child_context& c) {
        if (script) script(c);
    });
}

// ---- the order of the restore steps ------------------------------------------------

TEST(ShutDown, RestoreStepsRunInOrderAtTheOrderlyEnd) {
    machine m;
    m.config.port61 = 0x33;  // the speaker on
    m.config.break_checking = 1;
    const as_found found = record_as_found(m);
    add_interpreter(m);
    m.keyboard.type(model::key::tap(model::scan::enter));
    const model::run_result r = model::run_program(m);
    ASSERT_EQ(r.status, 0);

    // From the last launch step, end_program, on.
    size_t from = model::trace::npos;
    for (size_t i = 0; i < m.trace.size(); ++i)
        if (m.trace[i].text == "code_location") from = i;
    ASSERT_NE(from, model::trace::npos);
    ASSERT_GT(from, m.trace.find("child end"));
    EXPECT_EQ(
        missing_in_order(m.trace, from,
                         {
                             "port_write 61 30",  // 1: speaker off
                             "far_write_word 0000:0020 " + model::hex4(found.vectors[0x08].offset),
                             "far_write_word 0000:0022 " + model::hex4(found.vectors[0x08].segment),
                             "port_write 40 00",
                             "port_write 40 00",
                             "bios_set_palette",  // 3: the screen
                             "bios_set_cursor_position 00 04 00",
                             "bios_set_active_page 00",
                             "bios_set_cursor_shape " + model::hex4(found.cursor_shape),
                             "dos_set_vector 09 " + far_text(found.vectors[0x09]),  // 4
                             "dos_set_vector 24 " + far_text(found.vectors[0x24]),  // 6
                             "dos_set_vector 04 " + far_text(found.vectors[0x04]),
                             "dos_set_vector 00 " + far_text(found.vectors[0x00]),  // DOS's
                             "dos_set_break_checking 01",  // 5, behind every vector
                             "dos_terminate 00",
                         }),
        "")
        << dump_from(m.trace, from);
    // Each once, and no prompt at an orderly end.
    EXPECT_EQ(count_from(m.trace, "far_write_word 0000:0022", from), 1u);
    EXPECT_EQ(count_from(m.trace, "dos_set_vector 09", from), 1u);
    EXPECT_EQ(count_from(m.trace, "dos_set_break_checking", from), 1u);
    EXPECT_EQ(count_from(m.trace, "bios_set_palette", from), 1u);
    EXPECT_EQ(m.trace.count("dos_direct_console_output"), 0u);
    EXPECT_EQ(m.trace.count("dos_flush_and_read_key"), 0u);
    // The last vector change before the exit is the divide error's, to DOS's handler.
    const size_t exit_at = m.trace.find("dos_terminate");
    size_t last_vector = model::trace::npos;
    for (size_t i = from; i < exit_at; ++i)
        if (m.trace[i].text.rfind("dos_set_vector", 0) == 0) last_vector = i;
    ASSERT_NE(last_vector, model::trace::npos);
    EXPECT_EQ(m.trace[last_vector].text.substr(0, 27),
              "dos_set_vector 00 " + far_text(found.vectors[0x00]));

    EXPECT_EQ(m.port61, 0x30) << "speaker bits cleared, the rest kept";
    ASSERT_GE(m.timer_writes.size(), 2u);
    EXPECT_EQ(m.timer_writes[m.timer_writes.size() - 2], 0);
    EXPECT_EQ(m.timer_writes.back(), 0);
}

// A command that moves the timer interrupt: the end puts back the one found at start.
TEST(ShutDown, TimerInterruptGetsTheHandlerItHadAtStart) {
    machine m;
    const as_found found = record_as_found(m);
    m.registry.install(far_address{0x0010, 0x5000}, "a resident timer",
                       [](machine&, model::registers&) {});
    add_interpreter(m, [](model::child_context& c) {
        c.set_vector(0x08, far_address{0x0010, 0x5000});
    });
    m.keyboard.type(model::key::tap(model::scan::enter));
    model::run_program(m);
    EXPECT_EQ(far_text(m.vectors_at_exit[0x08]), far_text(found.vectors[0x08]));
}

// ---- the machine as found, after every kind of ending ---------------------------------

struct ending_case {
    // A row describes one way for a run to end: arrange provokes it, and the fields behind it are
    // what the run must show. Each row is run with both break settings.
    const char* name;
    std::function<void(machine&)> arrange;  // also schedules the keys
    int status;
    std::string last_line;  // the report's line, "" for none
    bool prompt;
};

// The trailing space has a meaning: the output check takes a line ending in a space as one with
// nine more characters behind it, the address, which is not compared. A message without a location
// must not end in a space.
const std::string any_location = " in module TAMSVELL at address ";

TEST(ShutDown, LeavesTheMachineAsFoundAfterEveryEnding) {
    const ending_case cases[] = {
        {"orderly end", [](machine& m) { m.keyboard.type(model::key::tap(model::scan::enter)); }, 0,
         "", false},
        {"run-time error on the console",
         [](machine& m) {
             m.config.set_arguments(" " + std::string(108, 'A'));
             m.keyboard.type(model::key::tap(model::scan::enter));
             m.keyboard.type(model::key::tap(model::scan::space));
         },
         5, "Illegal function call" + any_location, true},
        {"run-time error, output redirected",
         [](machine& m) {
             m.config.handle1 = model::device_kind::disk_file;
             m.config.set_arguments(" " + std::string(108, 'A'));
             m.keyboard.type(model::key::tap(model::scan::enter));
         },
         5, "Illegal function call" + any_location, false},
        {"critical error",
         [](machine& m) {
             m.config.handle1 = model::device_kind::disk_file;
             m.dos.inject_critical_error(0x40, 3, model::critical_error{});
         },
         71, "Disk not ready" + any_location, false},
        {"arena damaged when memory is given back for the command",
         [](machine& m) {
             m.keyboard.type(model::key::tap(model::scan::enter));
             m.when("key_wait_poll", [&m] { m.dos.damage_arena(0x4A, m.dos.calls(0x4A) + 1); });
         },
         255, "DOS memory-arena error", false},
        {"memory request refused when memory is given back for the command",
         [](machine& m) {
             m.keyboard.type(model::key::tap(model::scan::enter));
             m.when("key_wait_poll", [&m] { m.dos.inject_error(0x4A, m.dos.calls(0x4A) + 1, 9); });
         },
         255, "Far heap corrupt", false},
        {"arena damaged while the start-up takes memory",
         [](machine& m) { m.dos.damage_arena(0x4A, 2); }, 255, "DOS memory-arena error", false},
    };
    for (const ending_case& c : cases) {
        for (uint8_t break_checking : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (break_checking ? ", BREAK ON" : ", BREAK OFF"));
            machine m;
            m.config.break_checking = break_checking;
            m.config.cursor_shape = 0x0D0E;
            c.arrange(m);
            const as_found found = record_as_found(m);
            add_interpreter(m);
            const model::run_result r = model::run_program(m);
            EXPECT_EQ(r.ending, model::ending::exit);
            EXPECT_EQ(r.status, c.status);
            expect_vectors_as_found(m, found);
            EXPECT_EQ(m.dos.break_checking, break_checking);
            EXPECT_EQ(model::hex4(m.cursor_shape()), "0D0E");
            EXPECT_EQ(m.video.active_page(), found.page);
            EXPECT_EQ(m.trace.count("dos_flush_and_read_key"), c.prompt ? 1u : 0u);
            EXPECT_TRUE(m.keyboard.scheduled.empty());
            const std::string out = direct_output(m);
            if (c.last_line.empty()) {
                EXPECT_EQ(out, "");
            } else {
                EXPECT_EQ(out.substr(0, 2 + c.last_line.size()), "\r\n" + c.last_line) << out;
                const size_t line_end =
                    c.last_line.back() == ' ' ? 2 + c.last_line.size() + 9 : 2 + c.last_line.size();
                EXPECT_EQ(out.substr(line_end, 2), "\r\n") << out;
                EXPECT_EQ(out.size(), line_end + 2 + (c.prompt ? 35u : 0u)) << out;
            }
        }
    }
}

// What was not yet taken over is not given back: a failure early in the
// start-up touches neither the keyboard vector, nor the break setting, nor
// the screen, nor the timer.
TEST(ShutDown, RestoreStepsSkipWhatWasNotTakenOver) {
    machine m;
    m.config.break_checking = 1;
    m.dos.damage_arena(0x4A, 2);
    const as_found found = record_as_found(m);
    add_interpreter(m);
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(m.trace.count("dos_set_vector 09"), 0u);
    EXPECT_EQ(m.trace.count("far_write_word 0000:0022"), 0u);
    EXPECT_EQ(m.trace.count("bios_set"), 0u);
    EXPECT_EQ(m.trace.count("port_write"), 0u);
    const size_t failed = m.trace.find("dos_resize_block", m.trace.find("dos_resize_block") + 1);
    EXPECT_EQ(missing_in_order(m.trace, failed,
                               {"dos_direct_console_output",
                                "dos_set_vector 24 " + far_text(found.vectors[0x24]),
                                "dos_set_vector 04 " + far_text(found.vectors[0x04]),
                                "dos_set_vector 00 " + far_text(found.vectors[0x00]),
                                "dos_set_break_checking 01", "dos_terminate FF"}),
              "");
    expect_vectors_as_found(m, found);
    EXPECT_EQ(m.dos.break_checking, 1);
}

// DOS 2.00 to 2.09: the version is tested before anything is taken over, so
// nothing is given back, and DOS's Abort or ^C during the message leaves
// nothing of ours behind.
TEST(ShutDown, DosVersionFailureTakesOverAndGivesBackNothing) {
    for (uint8_t minor : {0, 9}) {
        SCOPED_TRACE(int(minor));
        machine m;
        m.config.dos_major = 2;
        m.config.dos_minor = minor;
        const as_found found = record_as_found(m);
        add_interpreter(m);
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, 255);
        // Each prefix covers taking over and giving back alike, so zero shows that neither
        // happened, not that one undid the other.
        EXPECT_EQ(m.trace.count("dos_set_vector"), 0u);
        EXPECT_EQ(m.trace.count("dos_set_break_checking"), 0u);
        EXPECT_EQ(m.trace.count("bios_set"), 0u);
        EXPECT_EQ(m.trace.count("port_write"), 0u);
        expect_vectors_as_found(m, found);
    }
}

// ---- the screen given back ----------------------------------------------------------------

struct screen_case {
    // The change to the equipment byte is the cause, the two fields behind it are the effects.
    // Where banner_kept is false, the screen must end up blank with the cursor at its top left;
    // palette is true for the EGA and VGA rows.
    const char* name;
    adapter card;
    uint8_t mode;
    bool command_changes_equipment;
    bool banner_kept;
    bool palette;
};

TEST(ShutDown, GivesTheScreenBack) {
    const screen_case cases[] = {
        {"VGA, equipment changed: not compared", adapter::vga, 3, true, true, true},
        {"VGA, equipment as found", adapter::vga, 3, false, true, true},
        {"EGA, equipment changed: text mode set again", adapter::ega_350, 3, true, false, true},
        {"EGA, equipment as found", adapter::ega_350, 3, false, true, true},
        {"CGA, equipment changed", adapter::cga, 3, true, false, false},
        {"CGA 40 columns, equipment changed", adapter::cga, 1, true, false, false},
        {"CGA, equipment as found", adapter::cga, 3, false, true, false},
        {"MDA, equipment as found", adapter::mda, 7, false, true, false},
    };
    const std::array<uint8_t, 17> text_palette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                  0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                  0x3C, 0x3D, 0x3E, 0x3F, 0x00};
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine m;
        m.config.adapter = c.card;
        m.config.video_mode = c.mode;
        m.boot();
        const uint8_t equipment = m.equipment_byte();
        m.keyboard.type(model::key::tap(model::scan::enter));
        add_interpreter(m, [&](model::child_context& child) {
            if (c.command_changes_equipment) child.set_equipment_byte(uint8_t(equipment ^ 0x30));
        });
        model::run_program(m);
        // A VGA's equipment byte is left as the command set it.
        const bool left = c.card == adapter::vga && c.command_changes_equipment;
        EXPECT_EQ(m.equipment_byte(), left ? uint8_t(equipment ^ 0x30) : equipment);
        EXPECT_EQ(m.video.mode(), c.mode);
        EXPECT_FALSE(m.cursor_hidden());
        if (c.banner_kept) {
            EXPECT_EQ(m.screen_line(1).substr(0, 33), "Tamsin Vell and the Hollow Engine");
            EXPECT_EQ(m.screen_line(4).substr(0, 31), "Sending data to tvpatch...Done!");
            EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{4, 0}));
        } else {
            for (int row = 1; row <= 25; ++row)
                EXPECT_EQ(m.screen_line(row), std::string(m.video.columns(), ' ')) << "row " << row;
            EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{0, 0}));
        }
        EXPECT_EQ(m.trace.count("bios_set_palette"), c.palette ? 1u : 0u);
        if (c.palette) {
            ASSERT_FALSE(m.video.palette_loads.empty());
            EXPECT_EQ(m.video.palette_loads.back(), text_palette);
        } else {
            EXPECT_TRUE(m.video.palette_loads.empty());
        }
    }
}

// The display page found at start is made active again, whatever the command did.
TEST(ShutDown, MakesTheStartPageActiveAgain) {
    machine m;
    m.config.page = 2;
    m.keyboard.type(model::key::tap(model::scan::enter));
    // Setting a mode through the BIOS selects page 0, so without the restore the run would end
    // there and not on page 2.
    add_interpreter(m, [](model::child_context& c) { c.set_video_mode(3); });
    model::run_program(m);
    EXPECT_EQ(m.video.active_page(), 2);
}

TEST(ShutDown, CursorGetsTheShapeFoundAtStart) {
    for (uint16_t shape : {0x0607, 0x0D0E, 0x0007, 0x0F0F, 0x0B0C}) {
        SCOPED_TRACE(model::hex4(shape));
        machine m;
        m.config.cursor_shape = shape;
        m.keyboard.type(model::key::tap(model::scan::enter));
        add_interpreter(m);
        model::run_program(m);
        EXPECT_EQ(model::hex4(m.cursor_shape()), model::hex4(shape));
    }
}

// ---- the exit status -------------------------------------------------------------------------

TEST(ShutDown, OrderlyEndExitsWithZeroWhateverTheCommandDid) {
    // These are the command's codes, not the launcher's: a command that ends with 255 still gives
    // the run status 0, while in the failures above 255 is the launcher's own status.
    for (uint8_t code : {0, 1, 3, 255}) {
        SCOPED_TRACE(int(code));
        machine m;
        m.keyboard.type(model::key::tap(model::scan::enter));
        add_interpreter(m, [code](model::child_context& c) { c.exit(code); });
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
