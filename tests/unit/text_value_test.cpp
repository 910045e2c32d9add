// Text values: the arguments from the PSP tail (command_line_text) and
// joining two texts (join_text), with the errors 5 and 14.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "console/text.h"
#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/case_names.h"
#include "tests/unit/string_space.h"

namespace {

using model::machine;

const std::string launcher_command = "tv1patch tvhe.pat";

std::string text_of(text_value t) { return std::string(t.bytes, t.length); }
text_value value_of(const std::string& s) { return text_value{s.data(), uint16_t(s.size())}; }

// The 128 bytes at PSP:80h: the count, the bytes, and behind them what a
// previous command line may have left (so a reader that runs past the end
// is seen).
std::array<uint8_t, 128> tail_bytes(uint8_t count, const std::string& bytes) {
    std::array<uint8_t, 128> tail;
    tail.fill('#');
    tail[0] = count;
    for (size_t i = 0; i < bytes.size() && i < 127; ++i) tail[1 + i] = uint8_t(bytes[i]);
    return tail;
}

// A machine on the launcher's whole path: a key for the wait and an
// interpreter that records the tail it got. Standard output goes to a file,
// so that a fatal report can be read byte for byte and awaits no key.
struct launcher_run {
    machine m;
    std::vector<std::string> tails;

    launcher_run() {
        m.config.handle1 = model::device_kind::disk_file;
        m.keyboard.type(model::key::tap(model::scan::enter));
        m.add_program("C:\\COMMAND.COM",
                      [this](model::child_context& c) { tails.push_back(c.tail_text()); });
    }
    // Runs `action` once the banner is up and the key wait has begun; the
    // core services it calls act on this machine.
    void at_key_wait(std::function<void()> action) { m.when("key_wait_poll", std::move(action)); }
    model::run_result run() { return model::run_program(m); }
};

// ---- command_line_text -------------------------------------------------------

struct tail_case {
    const char* name;
    uint8_t count;
    std::string bytes;  // from PSP:81h
    std::string expected;
};

const tail_case tail_cases[] = {
    {"no arguments", 0, "\r", ""},
    {"one argument as DOS passes it", 3, " -x\r", "-X"},
    {"blanks inside and letters to capitals", 8, " -x  foo\r", "-X  FOO"},
    {"blanks only", 4, "    \r", ""},
    {"a tab first is kept, with the blanks behind it", 4, "\t  b\r", "\t  B"},
    {"only blanks are skipped, not a tab after them", 3, " \tb\r", "\tB"},
    {"trailing blanks stay", 4, " a  \r", "A  "},
    {"60h and 7Bh next to a-z stay", 5, " `az{\r", "`AZ{"},
    {"capitals, digits and punctuation stay", 9, " AZ09@[_~\r", "AZ09@[_~"},
    {"bytes from 80h up stay", 5, " \x80\x81\xE1\xFF\r", "\x80\x81\xE1\xFF"},
    {"other control bytes stay", 5, " a\x1B\x07z\r", "A\x1B\x07Z"},
    {"a NUL inside ends the text", 7, std::string(" ab\0cd\r", 7), "AB"},
    {"a NUL first gives nothing", 3, std::string("\0ab\r", 4), ""},
    {"the count byte is not used: 0 with text behind it", 0, " abc\r", "ABC"},
    {"the count byte is not used: shorter than the text", 1, " abc\r", "ABC"},
    {"the count byte is not used: longer than the text", 40, " ab\rcd\r", "AB"},
    {"nothing behind the CR is read", 3, " ab\rcd", "AB"},
    {"the longest tail DOS makes", 126, " " + std::string(125, 'z') + "\r", std::string(125, 'Z')},
};

void PrintTo(const tail_case& c, std::ostream* os) { *os << c.name; }

// command_line_text() called at the key wait: the text, and the trace entries
// the call made, [from, to).
struct text_read {
    std::string text;
    size_t from = 0, to = 0;
};

text_read command_line_text_at_key_wait(launcher_run& run) {
    text_read read;
    run.at_key_wait([&] {
        read.from = run.m.trace.size();
        read.text = text_of(command_line_text());
        read.to = run.m.trace.size();
    });
    run.run();
    return read;
}

class CommandLineText : public ::testing::TestWithParam<tail_case> {};

// Called directly: the value itself, and that no byte past PSP:FFh was read.
TEST_P(CommandLineText, GivesTheArgumentText) {
    const tail_case& c = GetParam();
    launcher_run run;
    run.m.config.tail = tail_bytes(c.count, c.bytes);
    const text_read read = command_line_text_at_key_wait(run);
    EXPECT_EQ(read.text, c.expected);
    const uint16_t psp = run.m.program_segment();
    for (size_t i = read.from; i < read.to; ++i) {
        const std::string& e = run.m.trace[i].text;
        if (e.rfind("far_read_byte ", 0) != 0) continue;
        EXPECT_EQ(e.substr(14, 4), model::hex4(psp)) << e;
        const unsigned offset = unsigned(std::stoul(e.substr(19, 4), nullptr, 16));
        EXPECT_GE(offset, 0x81u) << e;
        EXPECT_LE(offset, 0xFFu) << e;
    }
}

// On the launcher's path: the text follows "tvhe.pat" directly in what the
// command interpreter gets (too long a text ends in error 5 instead).
TEST_P(CommandLineText, FollowsTheCommandDirectly) {
    const tail_case& c = GetParam();
    launcher_run run;
    run.m.config.tail = tail_bytes(c.count, c.bytes);
    const model::run_result r = run.run();
    const std::string command = launcher_command + c.expected;
    if (command.size() > 123) {
        EXPECT_EQ(r.status, 5);
        EXPECT_TRUE(run.tails.empty());
        return;
    }
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(run.tails.size(), 1u);
    EXPECT_EQ(run.tails[0], "/C " + command);
}

INSTANTIATE_TEST_SUITE_P(Tails, CommandLineText, ::testing::ValuesIn(tail_cases),
                         case_name<tail_case>);

// A parent may pass a tail of 127 bytes without CR (count 7Fh): the text is
// then every byte up to PSP:FFh, and nothing behind the PSP. Leading blanks
// put the boundary where the command's length shows it: 106 characters of
// text make the longest command that runs, 107 one that is refused.
struct full_tail_case {
    const char* name;
    size_t blanks;  // leading blanks, then letters up to PSP:FFh
    bool runs;
};

const full_tail_case full_tail_cases[] = {
    {"127 letters: all of them, too long a command", 0, false},
    {"20 blanks, 107 letters ending at FFh: refused", 20, false},
    {"21 blanks, 106 letters ending at FFh: the tool gets every one", 21, true},
};

std::string full_tail_text(size_t blanks) {
    std::string letters;
    for (size_t i = 0; letters.size() < 127 - blanks; ++i) letters.push_back(char('a' + i % 26));
    letters.back() = '!';  // the byte at PSP:FFh
    return std::string(blanks, ' ') + letters;
}

TEST(CommandLineTextLimits, ATailWithoutCarriageReturnEndsWithThePsp) {
    for (const full_tail_case& c : full_tail_cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = full_tail_text(c.blanks);
        ASSERT_EQ(bytes.size(), 127u);
        std::string expected = bytes.substr(c.blanks);
        for (char& ch : expected)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 0x20);
        for (const bool whole_path : {false, true}) {
            SCOPED_TRACE(whole_path ? "the launcher's path" : "command_line_text at the key wait");
            launcher_run run;
            run.m.config.tail = tail_bytes(0x7F, bytes);
            run.m.boot();
            // What lies behind the PSP would be read as more of the text.
            const uint16_t psp = run.m.program_segment();
            for (uint16_t i = 0; i < 64; ++i) run.m.memory.set_byte(psp, uint16_t(0x100 + i), 'w');
            if (!whole_path) {
                const text_read read = command_line_text_at_key_wait(run);
                EXPECT_EQ(read.text, expected);
                continue;
            }
            const model::run_result r = run.run();
            if (!c.runs) {
                EXPECT_EQ(r.status, 5);
                EXPECT_TRUE(run.tails.empty());
                EXPECT_EQ(run.m.handle_text(1).substr(banner_output().size(), 23),
                          "\r\nIllegal function call");
                continue;
            }
            EXPECT_EQ(r.status, 0);
            ASSERT_EQ(run.tails.size(), 1u);
            EXPECT_EQ(run.tails[0], "/C " + launcher_command + expected);
            EXPECT_EQ(run.tails[0].size(), 126u);
        }
    }
}

TEST(CommandLineTextLimits, ReadsTheTailAfreshAndNeverWritesIt) {
    launcher_run run;
    run.m.config.tail = tail_bytes(2, " a\r");
    std::string first, second, first_after;
    std::vector<uint8_t> psp_before, psp_after;
    run.at_key_wait([&] {
        const uint16_t psp = run.m.program_segment();
        const text_value one = command_line_text();
        first = text_of(one);
        run.m.memory.set_byte(psp, 0x82, 'b');
        psp_before = run.m.memory.read(model::linear(psp, 0x80), 0x80);
        second = text_of(command_line_text());
        psp_after = run.m.memory.read(model::linear(psp, 0x80), 0x80);
        first_after = text_of(one);
    });
    run.run();
    EXPECT_EQ(first, "A");
    EXPECT_EQ(second, "B");
    EXPECT_EQ(first_after, "A") << "a new value must not reuse the room of an earlier one";
    EXPECT_EQ(psp_after, psp_before);
}

// ---- join_text ----------------------------------------------------------------

struct join_case {
    const char* name;
    std::string left, right;
};

const join_case join_cases[] = {
    {"the launcher's command and no arguments", launcher_command, ""},
    {"the launcher's command and an argument", launcher_command, "-X"},
    {"no separator is added", "ab", "cd"},
    {"empty and empty", "", ""},
    {"empty left", "", "xyz"},
    {"every byte is kept", std::string("a\0\r\n\x80\xFF ", 7), std::string(" \t\x1A", 3)},
    {"32767 and 0", std::string(32767, 'L'), ""},
    {"0 and 32767", "", std::string(32767, 'R')},
    {"32766 and 1", std::string(32766, 'L'), "r"},
    {"16383 and 16384", std::string(16383, 'L'), std::string(16384, 'R')},
};

TEST(JoinText, MakesANewValueOfLeftThenRight) {
    for (const join_case& c : join_cases) {
        SCOPED_TRACE(c.name);
        launcher_run run;
        std::string got, left_after, right_after;
        bool new_value = false;
        run.at_key_wait([&] {
            const text_value left = value_of(c.left), right = value_of(c.right);
            const text_value joined = join_text(left, right);
            got = text_of(joined);
            left_after = text_of(left);
            right_after = text_of(right);
            new_value =
                joined.length == 0 || (joined.bytes != left.bytes && joined.bytes != right.bytes);
        });
        const model::run_result r = run.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(got.size(), c.left.size() + c.right.size());
        EXPECT_TRUE(got == c.left + c.right);
        EXPECT_TRUE(left_after == c.left && right_after == c.right) << "the arguments changed";
        EXPECT_TRUE(new_value);
    }
}

// What redirected output received behind `before`.
std::string report_of(const machine& m, const std::string& before) {
    const std::string all = m.handle_text(1);
    if (all.compare(0, before.size(), before) != 0)
        return "output does not begin as expected: " + all;
    return all.substr(before.size());
}

::testing::AssertionResult is_report(const std::string& bytes, const std::string& message) {
    const std::string head = "\r\n" + message + " in module TAMSVELL at address ";
    if (bytes.size() != head.size() + 9 + 2 || bytes.compare(0, head.size(), head) != 0 ||
        bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return ::testing::AssertionFailure() << "not a report of \"" << message << "\": " << bytes;
    for (size_t i = head.size(); i < head.size() + 9; ++i) {
        const char c = bytes[i];
        const bool ok =
            i == head.size() + 4 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok) return ::testing::AssertionFailure() << "bad location in " << bytes;
    }
    return ::testing::AssertionSuccess();
}

struct too_long_case {
    const char* name;
    uint16_t left, right;
};

// The sum is judged before any room is sought: these fail with 5 although
// the string space could hold them.
const too_long_case too_long_cases[] = {
    {"32767 and 1", 32767, 1},
    {"1 and 32767", 1, 32767},
    {"16384 and 16384", 16384, 16384},
    {"32767 and 32767", 32767, 32767},
};

TEST(JoinText, MoreThan32767CharactersIsIllegalFunctionCall) {
    for (const too_long_case& c : too_long_cases) {
        SCOPED_TRACE(c.name);
        launcher_run run;
        const std::string left(c.left, 'L'), right(c.right, 'R');
        bool returned = false;
        run.at_key_wait([&] {
            join_text(value_of(left), value_of(right));
            returned = true;
        });
        const model::run_result r = run.run();
        EXPECT_FALSE(returned);
        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, 5);
        EXPECT_TRUE(is_report(report_of(run.m, banner_output()), "Illegal function call"));
        EXPECT_TRUE(run.tails.empty()) << "the command ran after the error";
    }
}

// ---- a full string space -------------------------------------------------------

struct full_case {
    const char* name;
    size_t leave_free;
    std::string tail;            // the program's arguments
    std::function<void()> then;  // direct calls once the space is filled
    bool returned;               // `then` comes back
    int status;                  // the program's exit status
    bool command_ran;
};

TEST(StringSpace, FullRaisesOutOfStringSpace) {
    const full_case cases[] = {
        {"a join that needs one byte", 0, "",
         [] {
             join_text(text_value{"x", 1}, text_value{"", 0});
         },
         false, 14, false},
        {"command_line_text with arguments", 0, " a", [] { command_line_text(); }, false, 14,
         false},
        // Empty results need no room; the launcher's own join of its 17
        // characters is then the one that fails.
        {"empty results still succeed", 0, "",
         [] {
             command_line_text();
             join_text(text_value{"", 0}, text_value{"", 0});
         },
         true, 14, false},
        {"the last byte of room is used", 1, "",
         [] {
             join_text(text_value{"x", 1}, text_value{"", 0});
         },
         true, 14, false},
        {"room for the launcher's command is room enough", 17, "", [] {}, true, 0, true},
        {"the launcher's command with its arguments needs room for both", 19, " -x", [] {}, true,
         14, false},
        {"the arguments and the command, just enough", 21, " -x", [] {}, true, 0, true},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_run run;
        run.m.config.set_arguments(c.tail);
        bool returned = false;
        run.at_key_wait([&] {
            fill_string_space(c.leave_free);
            c.then();
            returned = true;
        });
        const model::run_result r = run.run();
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(!run.tails.empty(), c.command_ran);
        if (c.status == 14) {
            EXPECT_TRUE(is_report(report_of(run.m, banner_output()), "Out of string space"));
        }
    }
}

}  // namespace
