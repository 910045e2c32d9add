// The fatal report: where it goes in each console state, the return prompt
// and its key, the message texts, the location, and the start-up failure's
// single line.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/ending.h"
#include "console/screen.h"
#include "console/text.h"
#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/string_space.h"

namespace {

using model::device_kind;
using model::machine;

const std::string prompt = "Hit any key to return to system";

// 108 characters of arguments make a command of 125: run_command refuses it
// with run-time error 5 before anything is started.
const std::string too_long_arguments = " " + std::string(108, 'A');

// "<message> in module TAMSVELL at address SSSS:OOOO": the location, or "" when
// the line is not of that form.
std::string location_in(const std::string& line, const std::string& message) {
    static const std::regex form(" in module TAMSVELL at address ([0-9A-F]{4}:[0-9A-F]{4})");
    std::smatch match;
    if (line.compare(0, message.size(), message) != 0) return "";
    const std::string rest = line.substr(message.size());
    if (!std::regex_match(rest, match, form)) return "";
    return match[1];
}

// Redirected output after the banner: "\r\n", the report line, "\r\n"; the line.
std::string report_line(const machine& m, const std::string& before = banner_output()) {
    const std::string all = m.handle_text(1);
    if (all.compare(0, before.size(), before) != 0) return "(output begins otherwise) " + all;
    const std::string rest = all.substr(before.size());
    if (rest.size() < 4 || rest.compare(0, 2, "\r\n") != 0 ||
        rest.compare(rest.size() - 2, 2, "\r\n") != 0)
        return "(not between two line ends) " + rest;
    return rest.substr(2, rest.size() - 4);
}

void add_interpreter(machine& m, bool* ran = nullptr) {
    m.add_program("C:\\COMMAND.COM", [ran](model::child_context&) {
        if (ran) *ran = true;
    });
}

// ---- the report and the prompt in the three console states ----------------------

struct state_case {
    const char* name;
    device_kind input, output;
    bool prompt;
};

TEST(FatalReport, InEachConsoleState) {
    const state_case cases[] = {
        {"nothing redirected", device_kind::console, device_kind::console, true},
        {"standard output redirected", device_kind::console, device_kind::disk_file, false},
        {"only standard input redirected", device_kind::disk_file, device_kind::console, false},
        {"both redirected", device_kind::disk_file, device_kind::disk_file, false},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine m;
        m.config.handle0 = c.input;
        m.config.handle1 = c.output;
        m.config.set_arguments(too_long_arguments);
        bool ran = false;
        add_interpreter(m, &ran);
        m.keyboard.type(model::key::tap(model::scan::enter));
        // Without the prompt no key may be awaited: the model would fail the run.
        if (c.prompt) m.keyboard.type(model::key::tap(model::scan::space));
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, 5);
        EXPECT_FALSE(ran);
        EXPECT_TRUE(m.keyboard.scheduled.empty());
        EXPECT_EQ(m.trace.count("dos_flush_and_read_key"), c.prompt ? 1u : 0u);
        EXPECT_EQ(m.trace.count("dos_write_byte"),
                  c.output == device_kind::console ? 0u : banner_output().size());

        // All of it through function 06h: the report between line ends, then the prompt.
        const std::string out = direct_output(m);
        ASSERT_GE(out.size(), 4u);
        const std::string line = out.substr(2, out.find("\r\n", 2) - 2);
        EXPECT_NE(location_in(line, "Illegal function call"), "") << line;
        EXPECT_EQ(out, "\r\n" + line + "\r\n" + (c.prompt ? "\r\n" + prompt + "\r\n" : ""));

        if (c.output == device_kind::console) {
            EXPECT_EQ(written_row_text(m, 4), "Sending data to tvpatch...Done!");
            EXPECT_EQ(written_row_text(m, 5), "");
            EXPECT_EQ(written_row_text(m, 6), line);
            EXPECT_EQ(written_row_text(m, 7), "");
            EXPECT_EQ(written_row_text(m, 8), c.prompt ? prompt : "");
            for (int row = 9; row <= 25; ++row)
                EXPECT_EQ(written_row_text(m, row), "") << "row " << row;
            // The end places the cursor where the report's line ends took it.
            const machine::cursor_position end{uint8_t(c.prompt ? 8 : 6), 0};
            EXPECT_TRUE(m.cursor(0) == end)
                << int(m.cursor(0).row) << "," << int(m.cursor(0).column);
        } else {
            EXPECT_EQ(m.handle_text(1), banner_output() + out);
            for (int row = 1; row <= 25; ++row)
                EXPECT_EQ(written_row_text(m, row), "") << "row " << row;
            EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{0, 0}));
        }
        EXPECT_FALSE(m.cursor_hidden());
    }
}

// The key wait's key and keys typed up to the end of the delay are thrown
// away; only a key typed after it ends the prompt.
TEST(FatalReport, PromptDiscardsKeysTypedBeforeItsEndOfDelay) {
    machine m;
    m.config.set_arguments(too_long_arguments);
    add_interpreter(m);
    m.keyboard.type(model::key::tap(model::scan::enter));
    m.keyboard.type(model::key::tap(model::scan::x));
    // The model runs the delay loop without calls: the flush call comes right after it.
    m.keyboard.type_when("dos_flush_and_read_key", model::key::text("ab"));
    std::vector<uint16_t> buffered_at_prompt;
    m.when(
        "dos_flush_and_read_key", [&] { buffered_at_prompt = m.keyboard_buffer(); }, 1);
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(buffered_at_prompt, (std::vector<uint16_t>{0x1C0D, 0x1E61, 0x3062}));
    // The x was delivered and read; nothing older was read in its place.
    EXPECT_TRUE(m.keyboard.scheduled.empty());
    EXPECT_TRUE(m.keyboard_buffer().empty());
    EXPECT_TRUE(m.trace.in_order({"dos_fast_console_output 6D", "dos_flush_and_read_key", "irq1 2D",
                                  "dos_fast_console_output 0D", "dos_fast_console_output 0A",
                                  "dos_terminate"}));
}

// ---- the message table ---------------------------------------------------------------

struct message_case {
    uint16_t code;
    const char* text;
};

TEST(FatalReport, ShowsTheMessageOfEachCode) {
    const message_case cases[] = {
        {5, "Illegal function call"},
        {7, "Out of memory"},
        {14, "Out of string space"},
        {24, "Device timeout"},
        {25, "Device fault"},
        {27, "Out of paper"},
        {57, "Device I/O error"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        // Codes without an entry.
        {1, "Unprintable error"},
        {2, "Unprintable error"},
        {13, "Unprintable error"},
        {15, "Unprintable error"},
        {53, "Unprintable error"},
        {100, "Unprintable error"},
        {254, "Unprintable error"},
        {255, "Unprintable error"},
    };
    std::set<std::string> locations;
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.code);
        machine m;
        m.config.handle1 = device_kind::disk_file;
        add_interpreter(m);
        m.keyboard.type(model::key::tap(model::scan::enter));
        m.when("key_wait_poll", [&] { report_fatal_error(c.code); });
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, c.code);
        const std::string line = report_line(m);
        const std::string location = location_in(line, c.text);
        EXPECT_NE(location, "") << line;
        locations.insert(location);
    }
    // Raised in one launch step: one location for all.
    EXPECT_EQ(locations.size(), 1u);
}

// ---- the location ------------------------------------------------------------------

struct failure_case {
    const char* name;
    const char* message;
    std::function<void(machine&)> arrange;
};

// The launch step whose service failed, however deep inside it the error
// arose: both halves exactly as the model build places that step's call
// (what code_location answered when the step began).
TEST(FatalReport, LocationNamesTheLaunchStepAndIsTheSameEveryRun) {
    model::critical_error not_ready;  // drive not ready: "Disk not ready"
    const failure_case cases[] = {
        {"step 2, first byte", "Disk not ready",
         [not_ready](machine& m) { m.dos.inject_critical_error(0x40, 1, not_ready); }},
        {"step 2, tenth byte", "Disk not ready",
         [not_ready](machine& m) { m.dos.inject_critical_error(0x40, 10, not_ready); }},
        {"step 3, first byte", "Disk not ready",
         [not_ready](machine& m) { m.dos.inject_critical_error(0x40, 36, not_ready); }},
        {"step 6", "Disk not ready",
         [not_ready](machine& m) {
             m.dos.inject_critical_error(0x40, int(banner_output().find("Done!")) + 1, not_ready);
         }},
        {"step 7", "Unprintable error",
         [](machine& m) { m.when("key_wait_poll", [] { report_fatal_error(1); }); }},
        {"step 8, command_line_text", "Out of string space",
         [](machine& m) {
             m.config.set_arguments(" -x");
             m.when("key_wait_poll", [] { fill_string_space(); });
         }},
        {"step 8, join_text", "Out of string space",
         [](machine& m) { m.when("key_wait_poll", [] { fill_string_space(); }); }},
        {"step 9", "Illegal function call",
         [](machine& m) { m.config.set_arguments(too_long_arguments); }},
    };
    std::vector<std::string> locations;
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string first;
        for (int run = 0; run < 2; ++run) {
            machine m;
            m.config.handle1 = device_kind::disk_file;
            add_interpreter(m);
            m.keyboard.type(model::key::tap(model::scan::enter));
            c.arrange(m);
            std::string step_location = "(no step began)";
            m.when("dos_direct_console_output", [&] {
                if (m.code_locations.empty()) return;
                const far_address at = m.code_locations.back();
                step_location = model::hex4(at.segment) + ":" + model::hex4(at.offset);
            });
            model::run_program(m);
            const std::string all = m.handle_text(1);
            const size_t at = all.rfind("\r\n", all.size() - 3);
            const std::string line =
                at == std::string::npos ? all : all.substr(at + 2, all.size() - at - 4);
            const std::string location = location_in(line, c.message);
            EXPECT_EQ(location, step_location) << all;
            EXPECT_EQ(location.substr(0, 5), "1000:") << "the model's code segment";
            if (run == 0) first = location;
            else EXPECT_EQ(location, first) << "a second run shows another location";
        }
        locations.push_back(first);
    }
    EXPECT_EQ(locations[0], locations[1]) << "two failures inside one step";
    const std::set<std::string> distinct(locations.begin() + 1, locations.end());
    EXPECT_EQ(distinct.size(), locations.size() - 1) << "each step has a location of its own";
}

// ---- the report's line ends and the last row -----------------------------------------

// DOS's output scrolls the whole screen; the end puts the cursor where that
// output ended, below the prompt, so that DOS's own prompt does not land on it.
TEST(FatalReport, TheEndPlacesTheCursorWhereTheReportsOutputEnded) {
    machine m;
    add_interpreter(m);
    m.keyboard.type(model::key::tap(model::scan::enter));
    m.keyboard.type(model::key::tap(model::scan::space));
    m.when("key_wait_poll", [] {
        for (int i = 0; i < 19; ++i) write_line_end();  // from row 5 to row 24
        report_fatal_error(5);
    });
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{24, 0}))
        << int(m.cursor(0).row) << "," << int(m.cursor(0).column);
    EXPECT_NE(location_in(written_row_text(m, 22), "Illegal function call"), "")
        << written_row_text(m, 22);
    EXPECT_EQ(written_row_text(m, 24), prompt);
    EXPECT_EQ(written_row_text(m, 25), "");
}

// ---- the start-up failure: one line, no location, no prompt --------------------------

TEST(FatalReport, StartUpFailureIsOneLineWithoutLocationOrPrompt) {
    const uint8_t minors[] = {0, 5, 9};
    for (uint8_t minor : minors) {
        for (device_kind output : {device_kind::console, device_kind::disk_file}) {
            SCOPED_TRACE("DOS 2." + std::to_string(minor) +
                         (output == device_kind::console ? ", console" : ", file"));
            machine m;
            m.config.dos_major = 2;
            m.config.dos_minor = minor;
            m.config.handle1 = output;
            m.config.cursor_row = 3;
            bool ran = false;
            add_interpreter(m, &ran);
            const model::run_result r = model::run_program(m);
            EXPECT_EQ(r.ending, model::ending::exit);
            EXPECT_EQ(r.status, 255);
            EXPECT_FALSE(ran);
            const std::string line = "\r\nRequires DOS 2.10 or later\r\n";
            EXPECT_EQ(direct_output(m), line);
            EXPECT_EQ(m.trace.count("dos_flush_and_read_key"), 0u);
            if (output == device_kind::console) {
                // Where the cursor was: the screen was never cleared.
                EXPECT_EQ(written_row_text(m, 5), "Requires DOS 2.10 or later");
                EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{5, 0}));
            } else {
                EXPECT_EQ(m.handle_text(1), line);
                EXPECT_EQ(written_row_text(m, 5), "");
            }
        }
    }
}

}  // namespace
