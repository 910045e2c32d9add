// The rules of write_text and write_line_end, on the screen and on
// redirected standard output, as tables: the fit test, lazy wrapping,
// scrolling of rows 1 to R-1, control bytes, the BIOS cursor.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/model/machine.h"
#include "tests/unit/case_names.h"

namespace {

using model::machine;

enum step_kind { text_alone = 1, text_and_line_end = 2, line_end_only = 0 };

struct step {
    std::string text;
    step_kind kind;
};

// Characters that show where each one went: a, b, c ... z, a ...
std::string letters(size_t n, char first = 'a') {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char('a' + (first - 'a' + i) % 26));
    return s;
}
std::string digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char('0' + i % 10));
    return s;
}

std::vector<step> line_ends(int n) {
    return std::vector<step>(size_t(n), step{"", text_and_line_end});
}
std::vector<step> operator+(std::vector<step> a, const std::vector<step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void perform(const step& s) {
    if (s.kind == line_end_only) write_line_end();
    else write_text(text_value{s.text.data(), uint16_t(s.text.size())}, text_terminator(s.kind));
}

// Runs the launcher to its key wait and `steps` there, from a fresh screen.
struct at_key_wait {
    machine m;
    explicit at_key_wait(int columns, int rows, bool redirected = false) {
        m.config.video_mode = columns == 40 ? 1 : 3;
        m.config.rows = uint8_t(rows);
        if (redirected) m.config.handle1 = model::device_kind::disk_file;
        m.keyboard.type(model::key::tap(model::scan::enter));
        m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    }
};

// ---- on the screen ---------------------------------------------------------------

struct placed {
    int row, column;
    std::string text;
};

struct screen_case {
    const char* name;
    int columns, rows;
    std::vector<step> steps;
    std::vector<placed> shown;
    int cursor_row, cursor_column;  // the console cursor after the steps (column C+1: line full)
};

const std::string function_keys = "1Help  2Save  3Load";

std::vector<uint16_t> expected_screen(const screen_case& c) {
    std::vector<uint16_t> cells(size_t(c.columns * c.rows), 0x0720);
    for (const placed& p : c.shown)
        for (size_t i = 0; i < p.text.size(); ++i)
            cells[size_t((p.row - 1) * c.columns + p.column - 1) + i] =
                uint16_t(0x0700 | uint8_t(p.text[i]));
    for (size_t i = 0; i < function_keys.size(); ++i)
        cells[size_t((c.rows - 1) * c.columns) + i] = uint16_t(0x7000 | uint8_t(function_keys[i]));
    return cells;
}

std::vector<screen_case> screen_cases() {
    const std::string l80 = letters(80), l81 = letters(81), l100 = letters(100), l26 = letters(26);
    return {
        {"an empty text with a line end moves to the next row",
         80,
         25,
         {{"", text_and_line_end}},
         {},
         2,
         1},
        {"an empty text alone does nothing", 80, 25, {{"", text_alone}}, {}, 1, 1},
        {"a text alone leaves the cursor behind it",
         80,
         25,
         {{"abc", text_alone}},
         {{1, 1, "abc"}},
         1,
         4},
        {"a text with a line end", 80, 25, {{"abc", text_and_line_end}}, {{1, 1, "abc"}}, 2, 1},
        {"write_line_end alone",
         80,
         25,
         {{"abc", text_alone}, {"", line_end_only}},
         {{1, 1, "abc"}},
         2,
         1},
        {"two texts follow each other on one row",
         80,
         25,
         {{"Sending data to tvpatch...", text_alone}, {"Done!", text_and_line_end}},
         {{1, 1, "Sending data to tvpatch...Done!"}},
         2,
         1},
        {"exactly C characters and a line end leave no empty row",
         80,
         25,
         {{l80, text_and_line_end}, {"B", text_alone}},
         {{1, 1, l80}, {2, 1, "B"}},
         2,
         2},
        {"exactly C characters leave the line full",
         80,
         25,
         {{l80, text_alone}},
         {{1, 1, l80}},
         1,
         81},
        {"a line end on a full line moves down one row only",
         80,
         25,
         {{l80, text_alone}, {"", text_and_line_end}, {"B", text_alone}},
         {{1, 1, l80}, {2, 1, "B"}},
         2,
         2},
        {"write_line_end on a full line moves down one row only",
         80,
         25,
         {{l80, text_alone}, {"", line_end_only}, {"B", text_alone}},
         {{1, 1, l80}, {2, 1, "B"}},
         2,
         2},
        {"the next text after a full line starts the next row",
         80,
         25,
         {{l80, text_alone}, {"B", text_alone}},
         {{1, 1, l80}, {2, 1, "B"}},
         2,
         2},
        {"C+1 characters wrap after column C",
         80,
         25,
         {{l81, text_alone}},
         {{1, 1, l81.substr(0, 80)}, {2, 1, l81.substr(80)}},
         2,
         2},
        {"a text longer than a row from column 1 wraps in place",
         80,
         25,
         {{l100, text_alone}},
         {{1, 1, l100.substr(0, 80)}, {2, 1, l100.substr(80)}},
         2,
         21},
        {"60 characters from column 27 begin on the next row",
         80,
         25,
         {{l26, text_alone}, {digits(60), text_alone}},
         {{1, 1, l26}, {2, 1, digits(60)}},
         2,
         61},
        {"a text that just fits stays on the row",
         80,
         25,
         {{l26, text_alone}, {digits(54), text_alone}},
         {{1, 1, l26}, {1, 27, digits(54)}},
         1,
         81},
        {"one character more than fits begins on the next row",
         80,
         25,
         {{l26, text_alone}, {digits(55), text_alone}},
         {{1, 1, l26}, {2, 1, digits(55)}},
         2,
         56},
        {"a text longer than a row from column 2 moves, then wraps",
         80,
         25,
         {{"a", text_alone}, {digits(100), text_alone}},
         {{1, 1, "a"}, {2, 1, digits(100).substr(0, 80)}, {3, 1, digits(100).substr(80)}},
         3,
         21},
        {"40 columns: exactly 40 characters and a line end",
         40,
         25,
         {{letters(40), text_and_line_end}, {"B", text_alone}},
         {{1, 1, letters(40)}, {2, 1, "B"}},
         2,
         2},
        {"40 columns: the status row fits",
         40,
         25,
         {{"Sending data to tvpatch...", text_alone}, {"Done!", text_and_line_end}},
         {{1, 1, "Sending data to tvpatch...Done!"}},
         2,
         1},
        {"40 columns: 14 characters fit from column 27",
         40,
         25,
         {{l26, text_alone}, {digits(14), text_alone}},
         {{1, 1, l26}, {1, 27, digits(14)}},
         1,
         41},
        {"40 columns: 15 characters from column 27 begin on the next row",
         40,
         25,
         {{l26, text_alone}, {digits(15), text_alone}},
         {{1, 1, l26}, {2, 1, digits(15)}},
         2,
         16},
        {"a line end on row R-1 scrolls rows 1 to R-1 and keeps row R",
         80,
         25,
         std::vector<step>{{"first", text_and_line_end}, {"second", text_and_line_end}} +
             line_ends(21) + std::vector<step>{{"last", text_and_line_end}},
         {{1, 1, "second"}, {23, 1, "last"}},
         24,
         1},
        {"wrapping on row R-1 scrolls",
         80,
         25,
         line_ends(23) + std::vector<step>{{l100, text_alone}},
         {{23, 1, l100.substr(0, 80)}, {24, 1, l100.substr(80)}},
         24,
         21},
        {"the fit test's line end on row R-1 scrolls",
         80,
         25,
         line_ends(23) + std::vector<step>{{l26, text_alone}, {digits(60), text_alone}},
         {{23, 1, l26}, {24, 1, digits(60)}},
         24,
         61},
        {"line ends never reach row R", 80, 25, line_ends(40), {}, 24, 1},
        {"43 rows: a line end on row 42 scrolls and keeps row 43",
         80,
         43,
         std::vector<step>{{"first", text_and_line_end}} + line_ends(40) +
             std::vector<step>{{"last", text_and_line_end}},
         {{41, 1, "last"}},
         42,
         1},
        {"50 rows: a line end on row 49 scrolls and keeps row 50",
         80,
         50,
         std::vector<step>{{"first", text_and_line_end}} + line_ends(47) +
             std::vector<step>{{"last", text_and_line_end}},
         {{48, 1, "last"}},
         49,
         1},
        {"40 columns: a line end on row 24 scrolls",
         40,
         25,
         std::vector<step>{{"first", text_and_line_end}} + line_ends(22) +
             std::vector<step>{{"last", text_and_line_end}},
         {{23, 1, "last"}},
         24,
         1},
        // Control bytes move the cursor instead of being shown.
        {"07h bell",
         80,
         25,
         {{"a\x07"
           "b",
           text_alone}},
         {{1, 1, "ab"}},
         1,
         3},
        {"08h backspace",
         80,
         25,
         {{"ab\x08"
           "c",
           text_alone}},
         {{1, 1, "ac"}},
         1,
         3},
        {"08h backspace in column 1 stays",
         80,
         25,
         {{"\x08"
           "a",
           text_alone}},
         {{1, 1, "a"}},
         1,
         2},
        {"09h tab to column 9", 80, 25, {{"a\tb", text_alone}}, {{1, 1, "a"}, {1, 9, "b"}}, 1, 10},
        {"09h tab from column 8 to column 9",
         80,
         25,
         {{"1234567\tx", text_alone}},
         {{1, 1, "1234567"}, {1, 9, "x"}},
         1,
         10},
        {"09h tab from column 9 to column 17",
         80,
         25,
         {{"12345678\tx", text_alone}},
         {{1, 1, "12345678"}, {1, 17, "x"}},
         1,
         18},
        {"0Ah new line", 80, 25, {{"ab\ncd", text_alone}}, {{1, 1, "ab"}, {2, 1, "cd"}}, 2, 3},
        {"0Dh new line", 80, 25, {{"ab\rcd", text_alone}}, {{1, 1, "ab"}, {2, 1, "cd"}}, 2, 3},
        {"0Dh 0Ah two new lines",
         80,
         25,
         {{"ab\r\ncd", text_alone}},
         {{1, 1, "ab"}, {3, 1, "cd"}},
         3,
         3},
        {"0Dh on row R-1 scrolls",
         80,
         25,
         line_ends(23) + std::vector<step>{{"ab\rcd", text_alone}},
         {{23, 1, "ab"}, {24, 1, "cd"}},
         24,
         3},
        {"0Bh home",
         80,
         25,
         {{"abc", text_and_line_end},
          {"d\x0B"
           "e",
           text_alone}},
         {{1, 1, "ebc"}, {2, 1, "d"}},
         1,
         2},
        {"0Ch blanks the viewport, keeps row R, and homes",
         80,
         25,
         {{"abc", text_and_line_end},
          {"de\x0C"
           "f",
           text_alone}},
         {{1, 1, "f"}},
         1,
         2},
        {"1Ch cursor right",
         80,
         25,
         {{"a\x1C"
           "b",
           text_alone}},
         {{1, 1, "a"}, {1, 3, "b"}},
         1,
         4},
        {"1Dh cursor left",
         80,
         25,
         {{"ab\x1D"
           "c",
           text_alone}},
         {{1, 1, "ac"}},
         1,
         3},
        {"1Eh cursor up",
         80,
         25,
         {{"a", text_and_line_end},
          {"\x1E"
           "b",
           text_alone}},
         {{1, 1, "b"}},
         1,
         2},
        {"1Fh cursor down",
         80,
         25,
         {{"a\x1F"
           "b",
           text_alone}},
         {{1, 1, "a"}, {2, 2, "b"}},
         2,
         3},
        {"1Fh on row R-1 keeps off row R",
         80,
         25,
         line_ends(23) + std::vector<step>{{"\x1F"
                                            "b",
                                            text_alone}},
         {{24, 1, "b"}},
         24,
         2},
        {"every other byte is shown as its glyph",
         80,
         25,
         {{std::string("\x00\x01\x06\x0E\x1A\x1B\x7F\x80\xDB\xFF", 10), text_alone}},
         {{1, 1, std::string("\x00\x01\x06\x0E\x1A\x1B\x7F\x80\xDB\xFF", 10)}},
         1,
         11},
    };
}

void PrintTo(const screen_case& c, std::ostream* os) { *os << c.name; }

class WriteTextOnScreen : public ::testing::TestWithParam<screen_case> {};

TEST_P(WriteTextOnScreen, PlacesTextAndCursor) {
    const screen_case& c = GetParam();
    at_key_wait run(c.columns, c.rows);
    std::vector<uint16_t> screen;
    int row = 0, column = 0;
    std::vector<std::string> cursor_faults;
    run.m.when("key_wait_poll", [&] {
        machine& m = run.m;
        clear_screen(-1);
        // A function-key line on row R, which writing must never touch.
        for (size_t i = 0; i < function_keys.size(); ++i)
            m.memory.set_word(0xB800, uint16_t(((c.rows - 1) * c.columns + int(i)) * 2),
                              uint16_t(0x7000 | uint8_t(function_keys[i])));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            perform(c.steps[i]);
            // The BIOS cursor follows the console cursor (not asked in the line-full state).
            if (console.cursor_column > console.columns) continue;
            const machine::cursor_position want{uint8_t(console.cursor_row - 1),
                                                uint8_t(console.cursor_column - 1)};
            if (!(m.cursor(0) == want) || !m.cursor_hidden())
                cursor_faults.push_back("after step " + std::to_string(i + 1) + ": BIOS cursor " +
                                        std::to_string(m.cursor(0).row) + "," +
                                        std::to_string(m.cursor(0).column) + " shape " +
                                        model::hex4(m.cursor_shape()));
        }
        for (int r = 1; r <= c.rows; ++r)
            for (int col = 1; col <= c.columns; ++col) screen.push_back(m.cell(r, col));
        row = console.cursor_row;
        column = console.cursor_column;
    });
    model::run_program(run.m);
    const std::vector<uint16_t> want = expected_screen(c);
    ASSERT_EQ(screen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(model::hex4(screen[i]), model::hex4(want[i]))
            << "row " << i / size_t(c.columns) + 1 << " column " << i % size_t(c.columns) + 1;
    EXPECT_EQ(row, c.cursor_row);
    EXPECT_EQ(column, c.cursor_column);
    for (const std::string& f : cursor_faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Rules, WriteTextOnScreen, ::testing::ValuesIn(screen_cases()),
                         case_name<screen_case>);

TEST(WriteTextAttribute, StoresLightGreyOnBlackOverOtherColours) {
    at_key_wait run(80, 25);
    std::vector<uint16_t> row1;
    run.m.when("key_wait_poll", [&] {
        clear_screen(-1);
        for (uint16_t i = 0; i < 80; ++i) run.m.memory.set_word(0xB800, uint16_t(i * 2), 0x1F58);
        write_text(text_value{"ab", 2}, terminator_none);
        for (int col = 1; col <= 4; ++col) row1.push_back(run.m.cell(1, col));
    });
    model::run_program(run.m);
    EXPECT_EQ(row1, (std::vector<uint16_t>{0x0761, 0x0762, 0x1F58, 0x1F58}));
}

// ---- on redirected standard output -----------------------------------------------

struct output_case {
    const char* name;
    int columns;
    std::vector<step> steps;
    std::string bytes;
};

std::vector<output_case> output_cases() {
    const std::string l26 = letters(26), l70 = letters(70), l79 = letters(79), l80 = letters(80),
                      l100 = letters(100);
    return {
        {"a text with a line end", 80, {{"abc", text_and_line_end}}, "abc\r\n"},
        {"texts alone follow each other", 80, {{"abc", text_alone}, {"def", text_alone}}, "abcdef"},
        {"an empty text with a line end", 80, {{"", text_and_line_end}}, "\r\n"},
        {"an empty text alone", 80, {{"", text_alone}}, ""},
        {"write_line_end", 80, {{"", line_end_only}}, "\r\n"},
        {"60 characters from column 27 get a line end first",
         80,
         {{l26, text_alone}, {digits(60), text_alone}},
         l26 + "\r\n" + digits(60)},
        {"a text that just fits gets none",
         80,
         {{l26, text_alone}, {digits(54), text_alone}},
         l26 + digits(54)},
        {"one character more gets one",
         80,
         {{l26, text_alone}, {digits(55), text_alone}},
         l26 + "\r\n" + digits(55)},
        {"lines are never broken at C columns", 80, {{l100, text_alone}}, l100},
        {"the column runs on past C", 80, {{l100, text_alone}, {"x", text_alone}}, l100 + "\r\nx"},
        {"a full line", 80, {{l80, text_alone}, {"x", text_alone}}, l80 + "\r\nx"},
        {"the last column", 80, {{l79, text_alone}, {"x", text_alone}}, l79 + "x"},
        {"CR becomes CR LF", 80, {{"a\rb", text_alone}}, "a\r\nb"},
        {"LF becomes CR LF", 80, {{"a\nb", text_alone}}, "a\r\nb"},
        {"CR LF becomes two line ends", 80, {{"a\r\nb", text_alone}}, "a\r\n\r\nb"},
        {"CR sets the column back to 1",
         80,
         {{l70, text_alone}, {"\r", text_alone}, {digits(60), text_alone}},
         l70 + "\r\n" + digits(60)},
        {"NUL is not written", 80, {{std::string("a\0b", 3), text_alone}}, "ab"},
        {"NUL does not move the column",
         80,
         {{l79 + std::string(1, '\0'), text_alone}, {"x", text_alone}},
         l79 + "x"},
        {"other bytes go out unchanged",
         80,
         {{"\x07\x08\x09\x0B\x0C\x1A\x1B\x1C\x1F\x7F\x80\xFF", text_alone}},
         "\x07\x08\x09\x0B\x0C\x1A\x1B\x1C\x1F\x7F\x80\xFF"},
        {"40 columns: 15 characters from column 27 get a line end",
         40,
         {{l26, text_alone}, {digits(15), text_alone}},
         l26 + "\r\n" + digits(15)},
        {"40 columns: 14 characters do not",
         40,
         {{l26, text_alone}, {digits(14), text_alone}},
         l26 + digits(14)},
    };
}

TEST(WriteTextRedirected, WritesTheBytesAndLeavesTheScreen) {
    for (const output_case& c : output_cases()) {
        SCOPED_TRACE(c.name);
        at_key_wait run(c.columns, 25, true);
        std::string written;
        std::vector<uint8_t> screen_before, screen_after;
        machine::cursor_position cursor_before{}, cursor_after{};
        run.m.when("key_wait_poll", [&] {
            machine& m = run.m;
            const size_t from = m.handle_bytes(1).size();
            screen_before = m.memory.read(0xB8000, 0x1000);
            cursor_before = m.cursor(0);
            for (const step& s : c.steps) perform(s);
            written.assign(m.handle_bytes(1).begin() + long(from), m.handle_bytes(1).end());
            screen_after = m.memory.read(0xB8000, 0x1000);
            cursor_after = m.cursor(0);
        });
        model::run_program(run.m);
        EXPECT_EQ(written, c.bytes);
        EXPECT_TRUE(screen_after == screen_before) << "the screen changed";
        EXPECT_TRUE(cursor_after == cursor_before) << "the cursor moved";
    }
}

}  // namespace
