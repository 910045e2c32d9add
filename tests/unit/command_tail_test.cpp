// The command tail and the two FCBs that the command interpreter receives,
// from the launcher's own path and from commands handed to run_command.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/command.h"
#include "platform/model/machine.h"
#include "platform/model/transient_part.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"
#include "tests/unit/trace_checks.h"

namespace {

using fcb_bytes = std::array<uint8_t, 16>;

struct fcb_fields {
    uint8_t drive;
    std::string name_and_extension;  // the 11 bytes behind the drive
};

const fcb_fields blank_fcb{0, "           "};

void expect_fcb(const fcb_bytes& got, const fcb_fields& want, const char* which) {
    EXPECT_EQ(unsigned(got[0]), unsigned(want.drive)) << which << " drive";
    EXPECT_EQ(std::string(got.begin() + 1, got.begin() + 12), want.name_and_extension)
        << which << " name";
}

std::string in_capitals(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 0x20);
    return text;
}

// Argument text of n characters that does not begin with a blank, with small
// letters, digits, punctuation and blanks in it.
std::string argument_text(size_t n) {
    const std::string unit = "Ab1-z/ ";
    std::string out;
    while (out.size() < n) out += unit;
    out.resize(n);
    return out;
}

// The tail the child found at PSP:80h: its count, its text, and the carriage
// return behind the text, inside the 127 bytes.
void expect_tail(const model::exec_record& child, const std::string& command) {
    const unsigned count = unsigned(3 + command.size());
    ASSERT_EQ(unsigned(child.tail[0]), count);
    EXPECT_EQ(std::string(child.tail.begin() + 1, child.tail.begin() + 1 + count), "/C " + command);
    ASSERT_LT(count, 127u);
    EXPECT_EQ(unsigned(child.tail[1 + count]), 0x0Du);
}

struct launcher_tail_case {
    const char* name;
    std::string arguments;  // PSP:81h as DOS leaves it, with the blank behind the name
    std::string command;    // what must follow "/C "
};

TEST(CommandTail, launcher_hands_the_tool_its_command_behind_slash_c) {
    const std::string long_arguments = argument_text(106);
    const std::vector<launcher_tail_case> cases = {
        {"no arguments: count byte 20", "", "tv1patch tvhe.pat"},
        {"-x: 19 characters", " -x", "tv1patch tvhe.pat-X"},
        {"small letters in capitals", " /one Two three", "tv1patch tvhe.pat/ONE TWO THREE"},
        {"bytes from 80h and the neighbours of a-z unchanged", " \x80\x9A\xE9\xFF`{@[~",
         "tv1patch tvhe.pat\x80\x9A\xE9\xFF`{@[~"},
        {"blanks inside and behind the arguments kept", " a  b  ", "tv1patch tvhe.patA  B  "},
        {"106 characters of arguments: 123 of command, count byte 126", " " + long_arguments,
         "tv1patch tvhe.pat" + in_capitals(long_arguments)},
    };
    for (const launcher_tail_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.set_arguments(c.arguments);
        m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(m.execs.size(), 1u);
        expect_tail(m.execs[0], c.command);
    }
}

TEST(CommandTail, arguments_of_107_characters_are_refused_before_anything_is_given_back) {
    model::machine m;
    m.config.break_checking = 1;
    m.config.set_arguments(" " + argument_text(107));
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    m.keyboard.type(model::key::tap(model::scan::a));      // ends the wait
    m.keyboard.type(model::key::tap(model::scan::enter));  // ends the return prompt
    // The console services as the report finds them.
    bool cursor_hidden = false;
    far_address keyboard_vector{};
    int break_checking = -1;
    m.when("dos_fast_console_output", [&] {
        cursor_hidden = m.cursor_hidden();
        keyboard_vector = m.vector(0x09);
        break_checking = m.dos.break_checking;
    });
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(m.execs.empty()) << "the tool must never be started";
    EXPECT_TRUE(cursor_hidden);
    EXPECT_TRUE(same_address(keyboard_vector, m.keyboard_entry()));
    EXPECT_EQ(break_checking, 0);
    const size_t wait_end = last_index(m.trace, "key_wait_poll");
    const size_t report = m.trace.find("dos_fast_console_output", wait_end);
    ASSERT_NE(wait_end, model::trace::npos);
    ASSERT_NE(report, model::trace::npos);
    for (const char* given_back :
         {"port_write 61", "dos_resize_block", "dos_set_break_checking", "dos_set_vector",
          "bios_set_cursor_shape", "dos_parse_filename", "dos_exec"}) {
        SCOPED_TRACE(given_back);
        EXPECT_EQ(count_from(m.trace, given_back, wait_end, report), 0u) << m.trace.dump();
    }
    EXPECT_EQ(row_text(m, 4), "Sending data to tvpatch...Done!");
    EXPECT_EQ(row_text(m, 5), "");
    EXPECT_TRUE(is_report_line(row_text(m, 6), "Illegal function call")) << row_text(m, 6);
}

struct launcher_fcb_case {
    const char* name;
    std::string arguments;
    fcb_fields fcb1, fcb2;
};

// The arguments follow "tvhe.pat" without a blank, so the patch file's name
// is always the second word; what the user typed after a blank is the third.
TEST(CommandTail, launcher_fcbs_hold_the_second_and_third_words_of_the_command) {
    const fcb_fields patch_file{0, "TVHE    PAT"};
    const std::vector<launcher_fcb_case> cases = {
        {"no arguments: nothing follows the patch file", "", patch_file, blank_fcb},
        {"-x is passed over as more of the extension", " -x", patch_file, blank_fcb},
        {"a file on drive B after a blank", " -x b:two.dat", patch_file, {2, "TWO     DAT"}},
        {"a wildcard name after a blank", " -x *.txt", patch_file, {0, "????????TXT"}},
        {"only the third word reaches FCB 2", " -x one.c two.h", patch_file, {0, "ONE     C  "}},
    };
    for (const launcher_fcb_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.set_arguments(c.arguments);
        m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));
        model::run_program(m);
        ASSERT_EQ(m.execs.size(), 1u);
        expect_fcb(m.execs[0].fcb1, c.fcb1, "FCB 1");
        expect_fcb(m.execs[0].fcb2, c.fcb2, "FCB 2");
    }
}

struct direct_case {
    const char* name;
    std::string command;
    fcb_fields fcb1, fcb2;
    std::vector<std::string> options;  // of the three parse-filename calls
};

// run_command with a command of the test's own, called at the launcher's key
// wait, where the console services are in charge as they are at step 9. The
// launcher then goes on and runs its own command as the second child.
TEST(CommandTail, each_parse_takes_the_result_of_the_one_before_as_its_options) {
    const std::vector<direct_case> cases = {
        {"three words",
         "TV1PATCH ONE.TXT TWO.DAT",
         {0, "ONE     TXT"},
         {0, "TWO     DAT"},
         {"01", "00", "00"}},
        {"the first word's drive is stepped over too",
         "A:ONE B:TWO C:THREE",
         {2, "TWO        "},
         {3, "THREE      "},
         {"01", "00", "00"}},
        {"wildcards in the first word: the second call skips a separator",
         "T*.COM ,TWO THREE",
         {0, "TWO        "},
         {0, "THREE      "},
         {"01", "01", "00"}},
        {"no wildcards: the separator ends both later calls",
         "T.COM ,TWO THREE",
         blank_fcb,
         blank_fcb,
         {"01", "00", "00"}},
        {"an invalid drive: FFh keeps the drive and extension not given",
         "Q:T.COM ,TWO THREE",
         {17, "TWO     COM"},
         {0, "THREE      "},
         {"01", "FF", "00"}},
        {"small letters: the tail keeps them, DOS capitalises the FCB",
         "run lower.pat x",
         {0, "LOWER   PAT"},
         {0, "X          "},
         {"01", "00", "00"}},
    };
    for (const direct_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
        m.when("key_wait_poll", [&] {
            run_command(text_value{c.command.data(), uint16_t(c.command.size())});
            // The launcher goes on in its transient part, which this extra
            // child took: as good as loaded afresh for the run's own child.
            model::give_back_transient_part();
        });
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(m.execs.size(), 2u);
        expect_tail(m.execs[0], c.command);
        expect_fcb(m.execs[0].fcb1, c.fcb1, "FCB 1");
        expect_fcb(m.execs[0].fcb2, c.fcb2, "FCB 2");
        const std::vector<std::string> parses = m.trace.matching("dos_parse_filename");
        ASSERT_GE(parses.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(parses[i].substr(parses[i].size() - 2), c.options[i])
                << "call " << i + 1 << ": " << parses[i];
    }
}

TEST(CommandTail, an_empty_command_gives_count_0_and_a_carriage_return_without_slash_c) {
    model::machine m;
    bool waited_for = false;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
        if (child.tail_count() == 0) waited_for = true;
    });
    bool returned = false;
    m.when("key_wait_poll", [&] {
        run_command(text_value{"", 0});
        returned = true;
        model::give_back_transient_part();  // as above: the launcher goes on
    });
    m.keyboard.type(model::key::tap(model::scan::a));
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(m.execs.size(), 2u);
    EXPECT_EQ(unsigned(m.execs[0].tail[0]), 0u);
    EXPECT_EQ(unsigned(m.execs[0].tail[1]), 0x0Du);
    expect_fcb(m.execs[0].fcb1, blank_fcb, "FCB 1");
    expect_fcb(m.execs[0].fcb2, blank_fcb, "FCB 2");
    EXPECT_TRUE(waited_for && returned) << "run_command returns once the interpreter has ended";
}

}  // namespace
