// The screen the launcher leaves: the banner cell by cell on every allowed
// text mode, the replacement of other modes, redirected output, clearing,
// and the cursor around the command.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/case_names.h"

namespace {

using model::adapter;
using model::device_kind;
using model::machine;

// Text rows count from 1, so banner_rows[0] belongs on screen row 1. The empty third entry is a
// real blank row, and after four rows the cursor rests on row five.
const char* const banner_rows[] = {
    "Tamsin Vell and the Hollow Engine",
    "---------------------------------",
    "",
    "Sending data to tvpatch...Done!",
};

// The high byte of a cell is its colour attribute and the low byte its character: 07 is light grey
// on black, 20 is a space.
constexpr uint16_t blank_cell = 0x0720;
// It differs from blank_cell in both bytes, so a cell with only its character or only its
// attribute rewritten still fails the comparison.
constexpr uint16_t junk_cell = 0x1F58;  // 'X' in white on blue

// Every cell of rows 1..rows of a page, row by row.
std::vector<uint16_t> cells(const machine& m, int rows, uint8_t page) {
    // The order has to match screen_of, because the tests compare the two lists index by index.
    // Rows and columns count from 1 here, while the page counts from 0.
    std::vector<uint16_t> out;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= m.video.columns(); ++c) out.push_back(m.cell(r, c, page));
    return out;
}

// The cells a screen of `rows` x `columns` should hold: texts from column 1
// of rows 1, 2 ..., light grey on black, blank elsewhere.
std::vector<uint16_t> screen_of(const std::vector<std::string>& texts, int rows, int columns) {
    std::vector<uint16_t> out(size_t(rows * columns), blank_cell);
    // A text is not clipped to its row: one longer than `columns` would run on into the next row.
    // The longest banner row has 33 characters, so it fits 40 columns. The uint8_t cast keeps a
    // negative char from spilling into the attribute byte.
    for (size_t r = 0; r < texts.size(); ++r)
        for (size_t c = 0; c < texts[r].size(); ++c)
            out[r * size_t(columns) + c] = uint16_t(0x0700 | uint8_t(texts[r][c]));
    return out;
}

std::vector<std::string> banner() {
    return std::vector<std::string>(std::begin(banner_rows), std::end(banner_rows));
}

// The rows where two cell lists differ, for failure messages.
std::string differences(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want,
                        int columns) {
    std::string out;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] == want[i]) continue;
        out += "row " + std::to_string(i / size_t(columns) + 1) + " column " +
               std::to_string(i % size_t(columns) + 1) + ": " + model::hex4(got[i]) +
               " instead of " + model::hex4(want[i]) + "\n";
        if (out.size() > 600) break;
    }
    if (got.size() != want.size()) out += "sizes differ\n";
    return out;
}

// What a previous program left in display memory, so that blanking shows.
void leave_junk(machine& m) {
    // Graphics memory does not hold character cells, so a machine in a graphics mode is left as it
    // booted.
    if (!m.video.text_mode()) return;
    const uint16_t segment = m.video.display_segment();
    // Monochrome text at segment B000 gets 4 KB of junk, the colour segment 32 KB, which takes in
    // further display pages besides page 0.
    const uint16_t bytes = segment == 0xB000 ? 0x1000 : 0x8000;
    for (uint16_t i = 0; i < bytes; i = uint16_t(i + 2)) m.memory.set_word(segment, i, junk_cell);
}

// Queues the Enter key for the key wait and supplies a command that does nothing and returns at
// once. It has to be called before run_program.
void prepare_launcher_path(machine& m) {
    m.keyboard.type(model::key::tap(model::scan::enter));
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
}

// ---- the banner on each screen ------------------------------------------------

struct screen_case {
    const char* name;
    adapter card;
    // The video mode and row count the machine starts with; text_mode, columns and text_rows are
    // what the launcher is expected to end up with.
    uint8_t mode;
    uint8_t rows;
    // What the launcher shows the banner in.
    uint8_t text_mode;
    int columns;
    int text_rows;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// screen_case; without it a failing parameter is printed as raw bytes.
void PrintTo(const screen_case& c, std::ostream* os) { *os << c.name; }

// StartConsole picks rows 0, 5 and 15 of this table by index, so a row inserted before those
// changes what that test covers. Reading a row: "CGA 640x200 graphics" starts in mode 6 and must
// show the banner in mode 3 with 80 columns and 25 rows.
const screen_case screen_cases[] = {
    {"VGA 80x25", adapter::vga, 3, 25, 3, 80, 25},
    {"VGA 40x25", adapter::vga, 1, 25, 1, 40, 25},
    {"VGA 40x25 black and white", adapter::vga, 0, 25, 0, 40, 25},
    {"VGA 80x25 black and white", adapter::vga, 2, 25, 2, 80, 25},
    {"VGA 80x43", adapter::vga, 3, 43, 3, 80, 43},
    {"VGA 80x50", adapter::vga, 3, 50, 3, 80, 50},
    {"VGA 40x50", adapter::vga, 1, 50, 1, 40, 50},
    {"VGA monochrome 80x25", adapter::vga, 7, 25, 7, 80, 25},
    {"EGA 350 lines 80x43", adapter::ega_350, 3, 43, 3, 80, 43},
    {"EGA 350 lines 80x25", adapter::ega_350, 3, 25, 3, 80, 25},
    {"CGA 80x25", adapter::cga, 3, 25, 3, 80, 25},
    {"CGA 40x25", adapter::cga, 1, 25, 1, 40, 25},
    {"MDA 80x25", adapter::mda, 7, 25, 7, 80, 25},
    // Row counts the adapter does not allow: the 25-row mode of the same width.
    {"EGA 350 lines with 50 rows", adapter::ega_350, 3, 50, 3, 80, 25},
    {"EGA 200 lines with 43 rows", adapter::ega_200, 3, 43, 3, 80, 25},
    // Graphics modes: the text mode of the same width.
    {"CGA 320x200 graphics", adapter::cga, 4, 25, 1, 40, 25},
    {"CGA 640x200 graphics", adapter::cga, 6, 25, 3, 80, 25},
    {"EGA 320x200 graphics", adapter::ega_200, 0x0D, 25, 1, 40, 25},
    {"EGA 640x350 graphics", adapter::ega_350, 0x10, 25, 3, 80, 25},
    {"VGA 640x480 graphics", adapter::vga, 0x12, 25, 3, 80, 25},
    {"VGA 320x200 256 colours", adapter::vga, 0x13, 25, 1, 40, 25},
};

class BannerScreen : public ::testing::TestWithParam<screen_case> {};

TEST_P(BannerScreen, HoldsTheBannerWithTheCursorOnRowFive) {
    const screen_case& c = GetParam();
    machine m;
    m.config.adapter = c.card;
    m.config.video_mode = c.mode;
    m.config.rows = c.rows;
    m.boot();
    leave_junk(m);
    const uint16_t shape_at_start = m.cursor_shape();
    prepare_launcher_path(m);

    std::vector<uint16_t> at_wait;
    machine::cursor_position cursor_at_wait{};
    bool hidden_at_wait = false;
    m.when("key_wait_poll", [&] {
        at_wait = cells(m, c.text_rows, 0);
        cursor_at_wait = m.cursor(0);
        hidden_at_wait = m.cursor_hidden();
    });
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.ending, model::ending::exit);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(m.video.mode(), c.text_mode);
    EXPECT_EQ(m.video.columns(), c.columns);
    EXPECT_EQ(m.video.rows(), c.text_rows);
    const std::vector<uint16_t> want = screen_of(banner(), c.text_rows, c.columns);
    EXPECT_TRUE(at_wait == want) << "at the key wait:\n" << differences(at_wait, want, c.columns);
    EXPECT_TRUE(cursor_at_wait == (machine::cursor_position{4, 0}));
    EXPECT_TRUE(hidden_at_wait) << model::hex4(m.cursor_shape());

    // The end keeps the banner and shows the cursor again, as it was shaped.
    const std::vector<uint16_t> after = cells(m, c.text_rows, 0);
    EXPECT_TRUE(after == want) << "after the end:\n" << differences(after, want, c.columns);
    EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{4, 0}));
    EXPECT_EQ(model::hex4(m.cursor_shape()), model::hex4(shape_at_start));
    EXPECT_EQ(m.trace.count("bios_set_video_mode"),
              c.text_mode == c.mode && c.rows == c.text_rows ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, BannerScreen, ::testing::ValuesIn(screen_cases),
                         case_name<screen_case>);

// Until the first screen use, the start-up leaves the screen as it found it,
// also a graphics mode that is to be replaced.
TEST(StartConsole, ChangesNothingOnTheScreen) {
    // An 80x25 text screen, an 80x50 one and a CGA graphics mode that the banner will later
    // replace.
    const screen_case starts[] = {screen_cases[0], screen_cases[5], screen_cases[15]};
    for (const screen_case& c : starts) {
        SCOPED_TRACE(c.name);
        machine m;
        m.config.adapter = c.card;
        m.config.video_mode = c.mode;
        m.config.rows = c.rows;
        // A position away from the top left corner, so that a cursor sent home too early is
        // noticed.
        m.config.cursor_row = 7;
        m.config.cursor_column = 12;
        m.boot();
        leave_junk(m);
        // The linear address of segment B800 and its full 32 KB, where all three chosen cases have
        // their display memory.
        const std::vector<uint8_t> display = m.memory.read(0xB8000, 0x8000);
        const uint16_t shape = m.cursor_shape();
        prepare_launcher_path(m);
        // The expectations sit in the hook, so without this flag the test would pass if the hook
        // never ran.
        bool seen = false;
        // Installing the keyboard handler is the start-up's last step.
        m.when("dos_set_vector 09", [&] {
            seen = true;
            EXPECT_EQ(m.video.mode(), c.mode);
            EXPECT_TRUE(m.memory.read(0xB8000, 0x8000) == display);
            EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{7, 12}));
            EXPECT_EQ(model::hex4(m.cursor_shape()), model::hex4(shape));
        });
        model::run_program(m);
        EXPECT_TRUE(seen);
    }
}

TEST(BannerScreenPage, GoesToTheDisplayPageFoundAtStart) {
    machine m;
    m.config.page = 1;
    m.boot();
    leave_junk(m);
    prepare_launcher_path(m);
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(m.video.active_page(), 1);
    const std::vector<uint16_t> page1 = cells(m, 25, 1), want = screen_of(banner(), 25, 80);
    EXPECT_TRUE(page1 == want) << differences(page1, want, 80);
    EXPECT_TRUE(m.cursor(1) == (machine::cursor_position{4, 0}));
    // leave_junk filled page 0 as well, so untouched junk there shows that both the blanking and
    // the banner kept to page 1.
    const std::vector<uint16_t> page0 = cells(m, 25, 0);
    EXPECT_TRUE(page0 == std::vector<uint16_t>(page0.size(), junk_cell)) << "page 0 was written";
}

// ---- redirected standard output ------------------------------------------------

struct output_case {
    const char* name;
    // What DOS handle 1, the standard output, is connected to.
    device_kind handle1;
    std::string received;
};

TEST(RedirectedOutput, ReceivesTheBannerAndTheScreenStaysBlank) {
    const output_case cases[] = {
        {"disk file", device_kind::disk_file, banner_output()},
        {"NUL device", device_kind::nul, banner_output()},
        {"printer", device_kind::printer, banner_output()},
        {"serial port", device_kind::serial, banner_output()},
        // DOS refuses the handle: not the console either; nothing arrives.
        {"handle not open", device_kind::invalid, ""},
    };
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine m;
        m.config.handle1 = c.handle1;
        m.boot();
        leave_junk(m);
        prepare_launcher_path(m);
        std::vector<uint16_t> at_wait;
        machine::cursor_position cursor_at_wait{};
        bool hidden_at_wait = false;
        m.when("key_wait_poll", [&] {
            at_wait = cells(m, 25, 0);
            cursor_at_wait = m.cursor(0);
            hidden_at_wait = m.cursor_hidden();
        });
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(m.handle_text(1), c.received);
        // With no texts, screen_of gives a screen of blank cells: the junk must be cleared even
        // though the banner goes elsewhere.
        const std::vector<uint16_t> blank = screen_of({}, 25, 80);
        EXPECT_TRUE(at_wait == blank) << differences(at_wait, blank, 80);
        // Nothing was printed on the screen, so the cursor stays at the top left corner and not
        // below a banner.
        EXPECT_TRUE(cursor_at_wait == (machine::cursor_position{0, 0}));
        EXPECT_TRUE(hidden_at_wait);
        EXPECT_TRUE(cells(m, 25, 0) == blank);
        EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{0, 0}));
        EXPECT_FALSE(m.cursor_hidden());
    }
}

TEST(RedirectedOutput, OneCallPerByteAndTwoPerLineEnd) {
    machine m;
    m.config.handle1 = device_kind::disk_file;
    prepare_launcher_path(m);
    model::run_program(m);
    std::string written;
    // Each trace entry stands for one DOS call. The first 17 characters are the call name and
    // handle 1 with their spaces; the rest is the byte in hexadecimal, so an ending of 0D yields a
    // carriage return.
    for (const std::string& e : m.trace.matching("dos_write_byte ")) {
        EXPECT_EQ(e.substr(0, 17), "dos_write_byte 1 ") << e;
        written.push_back(char(std::stoul(e.substr(17), nullptr, 16)));
    }
    EXPECT_EQ(written, banner_output());
}

TEST(RedirectedInput, LeavesTheBannerOnTheScreen) {
    machine m;
    m.config.handle0 = device_kind::disk_file;
    prepare_launcher_path(m);
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 0);
    const std::vector<uint16_t> got = cells(m, 25, 0), want = screen_of(banner(), 25, 80);
    EXPECT_TRUE(got == want) << differences(got, want, 80);
    // Redirected input must not divert the banner: nothing is written to handle 0, and no byte
    // goes out through DOS.
    EXPECT_TRUE(m.handle_bytes(0).empty());
    EXPECT_EQ(m.trace.count("dos_write_byte"), 0u);
}

// ---- clear_screen ----------------------------------------------------------------

struct clear_case {
    const char* name;
    // -1 stands for a call without an argument; 0, 1 and 2 are the other accepted values.
    int16_t region;
    bool viewport_blanked;
    // Row 25 lies outside the text viewport, so only the call without an argument blanks it.
    bool last_row_blanked;
    bool illegal;
};

TEST(ClearScreen, BlanksWhatTheRegionNames) {
    const clear_case cases[] = {
        {"no argument", -1, true, true, false},
        {"0: the text viewport", 0, true, false, false},
        {"2: the text viewport", 2, true, false, false},
        {"1: nothing in a text mode", 1, false, false, false},
        {"3", 3, false, false, true},
        {"-2", -2, false, false, true},
        {"32767", 32767, false, false, true},
        {"-32768", -32768, false, false, true},
    };
    const std::string function_keys = "1Help   2Save   3Load";
    for (const clear_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine m;
        prepare_launcher_path(m);
        m.keyboard.type(
            model::key::tap(model::scan::space));  // for the return prompt after an error
        std::vector<uint16_t> after;
        machine::cursor_position cursor_after{};
        bool returned = false, hidden = false;
        m.when("key_wait_poll", [&] {
            for (size_t i = 0; i < function_keys.size(); ++i)
                m.memory.set_word(0xB800, uint16_t((24 * 80 + i) * 2),
                                  uint16_t(0x7000 | uint8_t(function_keys[i])));
            clear_screen(c.region);
            returned = true;
            after = cells(m, 25, 0);
            cursor_after = m.cursor(0);
            hidden = m.cursor_hidden();
        });
        const model::run_result r = model::run_program(m);
        if (c.illegal) {
            EXPECT_FALSE(returned);
            EXPECT_EQ(r.status, 5);
            EXPECT_EQ(m.screen_line(6).substr(0, 46),
                      "Illegal function call in module TAMSVELL at ad");
            for (int row = 1; row <= 4; ++row)
                EXPECT_EQ(written_row_text(m, row), banner_rows[row - 1]);
            continue;
        }
        ASSERT_TRUE(returned);
        std::vector<std::string> texts = c.viewport_blanked ? std::vector<std::string>{} : banner();
        std::vector<uint16_t> want = screen_of(texts, 25, 80);
        if (!c.last_row_blanked)
            for (size_t i = 0; i < function_keys.size(); ++i)
                want[24 * 80 + i] = uint16_t(0x7000 | uint8_t(function_keys[i]));
        EXPECT_TRUE(after == want) << differences(after, want, 80);
        const machine::cursor_position home{0, 0}, below_banner{4, 0};
        EXPECT_TRUE(cursor_after == (c.viewport_blanked ? home : below_banner));
        EXPECT_TRUE(hidden);
    }
}

// ---- the cursor around the command ---------------------------------------------

struct cursor_case {
    const char* name;
    adapter card;
    uint8_t mode;
    uint8_t rows;
    uint16_t found_shape;    // at start
    uint16_t visible_shape;  // what the command gets
};

// The command gets the cursor as found when that was visible, the normal
// shape when it was hidden.
TEST(CommandCursor, IsShownForTheCommandAndTakenBackWhereItLeftIt) {
    // Bit 20 in the high byte of a shape hides the cursor. For a hidden one the command gets 0707
    // on colour modes and 0C0C on monochrome ones, whatever lines were found: 2607 gives 0707, not
    // 0607.
    const cursor_case cases[] = {
        {"colour 80x25, found visible", adapter::vga, 3, 25, 0x0D0E, 0x0D0E},
        {"colour 80x25, found hidden", adapter::vga, 3, 25, 0x2000, 0x0707},
        {"colour 80x50, found hidden", adapter::vga, 3, 50, 0x2607, 0x0707},
        {"colour 40x25, found hidden", adapter::cga, 1, 25, 0x2000, 0x0707},
        {"monochrome 80x25, found visible", adapter::mda, 7, 25, 0x0B0C, 0x0B0C},
        {"monochrome 80x25, found hidden", adapter::mda, 7, 25, 0x2000, 0x0C0C},
        {"VGA monochrome 80x25, found hidden", adapter::vga, 7, 25, 0x2000, 0x0C0C},
    };
    for (const cursor_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine m;
        m.config.adapter = c.card;
        m.config.video_mode = c.mode;
        m.config.rows = c.rows;
        m.config.cursor_shape = c.found_shape;
        m.keyboard.type(model::key::tap(model::scan::enter));
        uint16_t shape_seen = 0;
        machine::cursor_position cursor_seen{};
        // prepare_launcher_path is not used here because this command has work to do: it records
        // the cursor it is given, then moves it and prints.
        m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
            shape_seen = child.pc().cursor_shape();
            cursor_seen = child.pc().cursor(0);
            child.set_cursor(9, 5);
            child.teletype("ok");
        });
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(model::hex4(shape_seen), model::hex4(c.visible_shape));
        EXPECT_TRUE(cursor_seen == (machine::cursor_position{4, 0}));
        EXPECT_EQ(m.screen_line(10).substr(5, 2), "ok");
        // The end puts the cursor where the command left it, with the shape found at start.
        EXPECT_TRUE(m.cursor(0) == (machine::cursor_position{9, 7}));
        // A cursor found hidden is hidden again at the end, although the command saw it visible.
        EXPECT_EQ(model::hex4(m.cursor_shape()), model::hex4(c.found_shape));
    }
}

}  // namespace
