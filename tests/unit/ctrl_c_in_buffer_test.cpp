// A Ctrl+C waiting in the keyboard buffer while handlers of ours are in
// place: typed at the key wait, typed ahead before the launcher starts, or
// left there by the tool. On a DOS whose console output looks for Ctrl-C
// whatever BREAK says (FreeDOS's 06h) and on one whose 06h never looks,
// with BREAK ON and OFF, DOS never ends the launcher behind its back: each
// run ends with the full report and its prompt, or in order, and leaves the
// machine as found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"
#include "tests/unit/case_names.h"

namespace {

namespace key = model::key;
namespace scan = model::scan;
using model::child_context;

const std::string prompt = "Hit any key to return to system";

enum class when_typed { at_the_wait, before_the_start, left_by_the_tool };
enum class command { too_long, comspec_names_no_file, runs, arena_broken_at_the_start };
// What the run ends in: the report of run-time error `status` and its
// prompt; the orderly end; or DOS's Ctrl-C end, which BREAK ON asks for as
// the launcher hands over, through the handler found at start.
enum class outcome { report, orderly, dos_ctrl_c, start_up_failure };

struct ctrl_c_case {
    const char* name;
    when_typed when;
    command what;
    outcome want;
    int status;
};

const ctrl_c_case cases[] = {
    {"at the wait, then 107 characters of arguments", when_typed::at_the_wait, command::too_long,
     outcome::report, 5},
    {"at the wait, then a COMSPEC naming no file", when_typed::at_the_wait,
     command::comspec_names_no_file, outcome::report, 5},
    {"typed ahead, then 107 characters of arguments", when_typed::before_the_start,
     command::too_long, outcome::report, 5},
    {"left by the tool with its cursor on the last row", when_typed::left_by_the_tool,
     command::runs, outcome::orderly, 0},
    // Before the redirection test the report goes through 06h, and a DOS
    // that looks there echoes ^C: our int 23h tells it to go on.
    {"typed ahead, then the arena broken before the redirection test", when_typed::before_the_start,
     command::arena_broken_at_the_start, outcome::start_up_failure, 255},
};

struct ctrl_c_run {
    ctrl_c_case c;
    bool console_output_checks;  // FreeDOS
    bool break_on;
};

std::vector<ctrl_c_run> all_runs() {
    std::vector<ctrl_c_run> runs;
    for (const ctrl_c_case& c : cases)
        for (bool freedos : {false, true})
            for (bool break_on : {false, true}) runs.push_back({c, freedos, break_on});
    return runs;
}

std::string run_name(const ::testing::TestParamInfo<ctrl_c_run>& info) {
    struct named {
        const char* name;
    };
    const ctrl_c_run& r = info.param;
    const std::string name = std::string(r.c.name) +
                             (r.console_output_checks ? " FreeDOS" : " MS-DOS") +
                             (r.break_on ? " BREAK ON" : " BREAK OFF");
    return case_name<named>(::testing::TestParamInfo<named>({name.c_str()}, info.index));
}

class CtrlCInBuffer : public ::testing::TestWithParam<ctrl_c_run> {};

TEST_P(CtrlCInBuffer, EndsWithTheFullReportOrInOrderAndLeavesAllAsFound) {
    const ctrl_c_run& run = GetParam();
    const ctrl_c_case& c = run.c;
    model::machine m;
    m.config.console_output_checks_ctrl_c = run.console_output_checks;
    m.config.break_checking = run.break_on;
    if (c.what == command::too_long) m.config.set_arguments(" " + std::string(107, 'A'));
    if (c.what == command::arena_broken_at_the_start) m.dos.damage_arena(0x4A, 2);
    if (c.what == command::comspec_names_no_file)
        m.config.environment = std::vector<std::string>{"COMSPEC=C:\\NOFILE.COM"};
    int tool_ran = 0;
    m.add_program("C:\\COMMAND.COM", [&](child_context& child) {
        ++tool_ran;
        if (c.when != when_typed::left_by_the_tool) return;
        child.pc().keyboard.deliver(key::ctrl_c());
        child.set_cursor(24, 0);
    });
    const as_found found = record_as_found(m);
    if (c.when == when_typed::before_the_start) {
        m.keyboard.deliver(key::ctrl_c());
        m.keyboard.type(key::tap(scan::a));  // ends the wait
    } else if (c.when == when_typed::at_the_wait) {
        m.keyboard.type(key::ctrl_c());
    } else {
        m.keyboard.type(key::tap(scan::a));
    }
    m.keyboard.type(key::tap(scan::enter));  // ends the prompt, when there is one
    const model::run_result r = model::run_program(m);

    // BREAK ON asks DOS to end the program at a Ctrl+C before its first call
    // (typed ahead: nothing is taken over yet), or once the launcher has
    // handed over for the child: it has given everything back by then but
    // its critical-error handler, which DOS puts back from the PSP. DOS
    // echoes ^C for it.
    const bool dos_ends_it = run.break_on && (c.what == command::comspec_names_no_file ||
                                              c.when == when_typed::before_the_start);
    const outcome want = dos_ends_it ? outcome::dos_ctrl_c : c.want;
    const bool echo_allowed = want == outcome::start_up_failure && run.console_output_checks;
    if (want != outcome::dos_ctrl_c && !echo_allowed) {
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(row_text(m, row).find("^C"), std::string::npos)
                << "row " << row << ": " << row_text(m, row);
        }
    }
    switch (want) {
    case outcome::report:
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(row_text(m, 5), "");
        EXPECT_TRUE(is_report_line(row_text(m, 6), "Illegal function call")) << row_text(m, 6);
        EXPECT_EQ(row_text(m, 7), "");
        EXPECT_EQ(row_text(m, 8), prompt);
        EXPECT_EQ(tool_ran, 0);
        break;
    case outcome::start_up_failure: {
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, c.status);
        std::string shown;
        for (int row = 1; row <= 25; ++row) shown += row_text(m, row) + "|";
        EXPECT_NE(shown.find("DOS memory-arena error|"), std::string::npos) << shown;
        break;
    }
    case outcome::orderly:
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(tool_ran, 1);
        EXPECT_EQ(row_text(m, 1), "---------------------------------")
            << "one line end scrolled the banner up";
        break;
    case outcome::dos_ctrl_c:
        EXPECT_EQ(r.ending, model::ending::ctrl_c_abort);
        EXPECT_EQ(tool_ran, 0);
        for (int n = 0; n < 256; ++n) {
            const bool dos_restores = n >= 0x22 && n <= 0x24;
            EXPECT_EQ(far_text(dos_restores ? m.vector(uint8_t(n)) : m.vectors_at_exit[size_t(n)]),
                      far_text(found.vectors[size_t(n)]))
                << "vector " << model::hex2(unsigned(n)) << "h";
        }
        EXPECT_EQ(m.dos.break_checking, found.break_checking);
        EXPECT_EQ(model::hex4(m.cursor_shape()), model::hex4(found.cursor_shape));
        return;
    }
    expect_left_as_found(m, found);
}

INSTANTIATE_TEST_SUITE_P(Keys, CtrlCInBuffer, ::testing::ValuesIn(all_runs()), run_name);

}  // namespace
