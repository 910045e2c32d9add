// DOS console output on the model: 06h and 40h to the console go through the
// BIOS teletype (control bytes, wrapping, scrolling); redirected, to the file.
#include <gtest/gtest.h>

#include <string>

#include "platform/model/machine.h"
#include "platform/pc.h"
#include "tests/unit/case_names.h"

namespace {

enum class through { direct_output, handle_write };

struct teletype_case {
    const char* name;
    through call;
    std::string text;
    uint8_t row, column;          // cursor before, from 0
    uint8_t end_row, end_column;  // cursor after
    int check_row, check_column;  // a cell afterwards (from 1) ...
    uint16_t check_cell;          // ... and what it holds
};

const teletype_case cases[] = {
    {"letters", through::direct_output, "AB", 0, 0, 0, 2, 1, 2, 0x0742},
    {"carriage return", through::direct_output, "\r", 3, 5, 3, 0, 4, 6, 0x0720},
    {"line feed keeps the column", through::direct_output, "\n", 3, 5, 4, 5, 5, 6, 0x0720},
    {"backspace", through::direct_output, "\b", 3, 5, 3, 4, 4, 5, 0x0720},
    {"backspace in column 0", through::direct_output, "\b", 3, 0, 3, 0, 4, 1, 0x0720},
    {"bell", through::direct_output, "\a", 2, 2, 2, 2, 3, 3, 0x0720},
    {"wraps at the last column", through::direct_output, std::string(81, 'x'), 0, 0, 1, 1, 2, 1,
     0x0778},
    {"line feed on the last row scrolls", through::direct_output, "\n", 24, 7, 24, 7, 1, 1, 0x0731},
    {"a tab is a character for 06h", through::direct_output, "\t", 0, 3, 0, 4, 1, 4, 0x0709},
    {"a tab is spaces for 40h", through::handle_write, "\t", 0, 3, 0, 8, 1, 8, 0x0720},
    {"handle write of letters", through::handle_write, "Hi\r\n", 5, 9, 6, 0, 6, 11, 0x0769},
};

class Teletype : public ::testing::TestWithParam<teletype_case> {};

TEST_P(Teletype, MovesTheCursorAndWritesCells) {
    const teletype_case& c = GetParam();
    model::machine m;
    model::use_machine(m);
    // Row 2 (from 1) holds "1" so that a scroll shows.
    m.memory.set_word(0xB800, 160, 0x0731);
    m.video.set_cursor(0, c.row, c.column);
    for (char ch : c.text) {
        if (c.call == through::direct_output) dos_direct_console_output(uint8_t(ch));
        else dos_write_byte(1, uint8_t(ch));
    }
    EXPECT_EQ(m.cursor(0), (model::machine::cursor_position{c.end_row, c.end_column})) << c.name;
    EXPECT_EQ(m.cell(c.check_row, c.check_column), c.check_cell) << c.name;
    EXPECT_EQ(m.video.beeps, c.text == "\a" ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Console, Teletype, ::testing::ValuesIn(cases), case_name<teletype_case>);

TEST(TeletypeScroll, TheNewLineTakesTheAttributeUnderTheCursor) {
    model::machine m;
    model::use_machine(m);
    m.memory.set_word(0xB800, uint16_t((24 * 80 + 3) * 2), 0x1F41);
    m.video.set_cursor(0, 24, 3);
    dos_direct_console_output('\n');
    EXPECT_EQ(m.cell(24, 4), 0x1F41);  // moved up with its row
    EXPECT_EQ(m.cell(25, 1), 0x1F20);
    EXPECT_EQ(m.cell(25, 80), 0x1F20);
}

TEST(TeletypeRedirected, DirectOutputGoesToTheFileBehindHandleOne) {
    model::machine m;
    m.config.handle1 = model::device_kind::disk_file;
    model::use_machine(m);
    for (char ch : std::string("ok\r\n")) dos_direct_console_output(uint8_t(ch));
    dos_write_byte(1, '!');
    EXPECT_EQ(m.handle_text(1), "ok\r\n!");
    EXPECT_EQ(m.screen_line(1), std::string(80, ' '));
    EXPECT_EQ(m.cursor(0), (model::machine::cursor_position{0, 0}));
}

}  // namespace
