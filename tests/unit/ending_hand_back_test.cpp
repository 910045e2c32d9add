// Bad luck a user can have: a critical error inside the child, during EXEC,
// while the DOS-version message or the start-up's reports are written, a
// 40-column screen. Every ending comes once and leaves the machine as found.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"

namespace {

using model::child_context;
using model::machine;

constexpr const char* interpreter = "C:\\COMMAND.COM";
constexpr uint8_t disk_write = 0x38;  // AH bit 7 clear: a disk read or write failed
constexpr uint8_t not_disk_io = 0x80;
constexpr uint16_t block_device = 0x0000;
constexpr uint16_t character_device = 0x8000;
const model::critical_error disk_not_ready{disk_write, 0x02, block_device, 0x15};
const model::critical_error printer_not_ready{not_disk_io, 0x02, character_device, 0x15};
const std::string prompt = "Hit any key to return to system";

// What the console services looked like when the first byte of a report went out.
struct at_report {
    bool seen = false;
    bool keyboard_ours = false;
    uint8_t break_checking = 0xFF;
};

struct hand_back_case {
    const char* name;
    std::function<void(machine&)> arrange;
    model::ending ending;
    int status;
    std::function<void(const machine&, const at_report&)> check;
};

void child_writes(machine& m, const model::critical_error& error) {
    // The banner goes to display memory: the child's write is the first 40h.
    m.dos.inject_critical_error(0x40, 1, error);
    m.add_program(interpreter, [](child_context& child) { child.print("patching\r\n"); });
    m.keyboard.type(model::key::tap(model::scan::a));
}

void answered_by_dos_for_the_child(const machine& m, const at_report& report) {
    EXPECT_EQ(m.trace.count("COMMAND.COM critical-error prompt"), 1u);
    EXPECT_FALSE(report.seen) << "the launcher reported the child's critical error";
    EXPECT_EQ(m.trace.count("child end"), 1u);
    EXPECT_EQ(row_text(m, 1), "Tamsin Vell and the Hollow Engine");
}

TEST(EndingHandBack, every_ending_comes_once_and_leaves_the_machine_as_found) {
    const std::vector<hand_back_case> cases = {
        {"a child's critical error on a disk goes to DOS's handler",
         [](machine& m) { child_writes(m, disk_not_ready); }, model::ending::exit, 0,
         answered_by_dos_for_the_child},
        {"a child's critical error on a printer goes to DOS's handler",
         [](machine& m) { child_writes(m, printer_not_ready); }, model::ending::exit, 0,
         answered_by_dos_for_the_child},
        {"a critical error on EXEC, BREAK ON, Ctrl-Break at the prompt",
         [](machine& m) {
             m.config.break_checking = 1;
             m.add_program(interpreter, [](child_context&) {});
             m.dos.inject_critical_error(0x4B, 1, disk_not_ready);
             m.keyboard.type(model::key::tap(model::scan::enter));
             m.keyboard.type(model::key::ctrl_break());
             m.keyboard.type(model::key::tap(model::scan::space));
         },
         model::ending::exit, 71,
         [](const machine& m, const at_report& report) {
             EXPECT_TRUE(report.keyboard_ours) << "the report found the keyboard handed over";
             EXPECT_EQ(report.break_checking, 0) << "the report found Ctrl-Break checking on";
             EXPECT_EQ(m.bios_kbd.breaks, 0) << "Ctrl-Break reached the BIOS";
             EXPECT_TRUE(is_report_line(row_text(m, 6), "Disk not ready")) << row_text(m, 6);
             EXPECT_EQ(row_text(m, 8), prompt);
             EXPECT_EQ(m.execs.size(), 0u);
         }},
        {"DOS 2.05, a critical error writing the version message, DOS's Abort",
         [](machine& m) {
             m.config.dos_major = 2;
             m.config.dos_minor = 5;
             m.config.handle1 = model::device_kind::disk_file;
             m.dos.inject_critical_error(0x06, 1, disk_not_ready);
         },
         model::ending::critical_abort, 0,
         [](const machine& m, const at_report&) {
             EXPECT_EQ(m.trace.count("COMMAND.COM critical-error prompt"), 1u);
             EXPECT_EQ(m.trace.count("dos_set_vector"), 0u);
         }},
        {"a critical error at the redirection test, BREAK ON, Ctrl-Break at the prompt",
         [](machine& m) {
             m.config.break_checking = 1;
             m.add_program(interpreter, [](child_context&) {});
             m.dos.inject_critical_error(0x44, 1, disk_not_ready);
             m.keyboard.type(model::key::ctrl_break());
             m.keyboard.type(model::key::tap(model::scan::space));
         },
         // DOS saw the Ctrl-Break (our keyboard handler was not on yet) and
         // meets it at the exit call, once the setting is back: our Ctrl-C
         // handler, still in place, lets the exit go on with the report's status.
         model::ending::exit, 71,
         [](const machine& m, const at_report& report) {
             EXPECT_EQ(report.break_checking, 0) << "the report found Ctrl-Break checking on";
             EXPECT_TRUE(is_report_line(row_text(m, 2), "Disk not ready")) << row_text(m, 2);
             EXPECT_EQ(m.trace.count("dos_terminate"), 1u);
         }},
        {"the report on a 40-column screen",
         [](machine& m) {
             m.config.video_mode = 1;
             m.config.set_arguments(" " + std::string(107, 'A'));
             m.add_program(interpreter, [](child_context&) {});
             m.keyboard.type(model::key::tap(model::scan::enter));
             m.keyboard.type(model::key::tap(model::scan::space));
         },
         model::ending::exit, 5,
         [](const machine& m, const at_report&) {
             EXPECT_EQ(row_text(m, 5), "");
             EXPECT_TRUE(is_report_line(row_text(m, 6) + row_text(m, 7), "Illegal function call"))
                 << row_text(m, 6) << "|" << row_text(m, 7);
             EXPECT_EQ(row_text(m, 6).size(), 40u);
             EXPECT_EQ(row_text(m, 8), "");
             EXPECT_EQ(row_text(m, 9), prompt);
             EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{9, 0}))
                 << int(m.cursor(0).row) << "," << int(m.cursor(0).column);
         }},
    };
    for (const hand_back_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine m;
        c.arrange(m);
        const as_found found = record_as_found(m);
        at_report report;
        // The first byte of a report: through 06h where standard output is
        // redirected or not yet tested, else through int 29h.
        for (const char* output : {"dos_direct_console_output", "dos_fast_console_output"})
            m.when(output, [&] {
                if (report.seen) return;
                report.seen = true;
                report.keyboard_ours = same_address(m.vector(0x09), m.keyboard_entry());
                report.break_checking = m.dos.break_checking;
            });
        model::run_result r;
        try {
            r = model::run_program(m);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(r.ending, c.ending);
        if (c.ending == model::ending::exit) {
            EXPECT_EQ(r.status, c.status);
        }
        EXPECT_LE(m.trace.count("dos_terminate"), 1u) << "the program ended twice";
        expect_left_as_found(m, found);
        c.check(m, report);
    }
}

}  // namespace
