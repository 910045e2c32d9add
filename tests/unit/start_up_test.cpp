// The program's start: the DOS version checks, what is taken over and in
// which order, too little memory for the console block, and everything given
// back after a normal run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"
#include "tests/unit/trace_checks.h"

namespace {

using model::device_kind;

constexpr const char* interpreter = "C:\\COMMAND.COM";
const far_address resident_timer{0x0000, 0xC800};

// What DOS's prompt left on the screen when the launcher was started.
void start_from_prompt(model::machine& m) {
    if (!m.booted()) m.boot();
    for (char c : std::string("C:\\>tamsvell")) m.video.teletype(uint8_t(c));
}

std::vector<std::string> screen_rows(const model::machine& m) {
    std::vector<std::string> rows;
    for (int row = 1; row <= m.video.rows(); ++row) rows.push_back(m.screen_line(row));
    return rows;
}

size_t count_before(const model::trace& t, const std::string& prefix, size_t end) {
    return count_from(t, prefix, 0, end);
}

struct dos1_case {
    const char* name;
    uint8_t minor;
    device_kind output;
};

TEST(StartUp, dos_1_returns_at_once_and_changes_nothing) {
    const std::vector<dos1_case> cases = {
        {"DOS 1.00 on the console", 0, device_kind::console},
        {"DOS 1.10 with output to a file", 10, device_kind::disk_file},
        {"DOS 1.25 on the console", 25, device_kind::console},
    };
    for (const dos1_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.dos_major = 1;
        m.config.dos_minor = c.minor;
        m.config.handle1 = c.output;
        start_from_prompt(m);
        const as_found found = record_as_found(m);
        const std::vector<std::string> screen = screen_rows(m);
        const std::vector<model::memory_block> blocks = m.memory_blocks();
        const model::machine::cursor_position cursor = m.cursor();

        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.ending, model::ending::dos1_return);
        EXPECT_EQ(screen_rows(m), screen);
        EXPECT_EQ(m.cursor(), cursor);
        EXPECT_TRUE(m.handle_bytes(1).empty());
        expect_left_as_found(m, found);
        const std::vector<model::memory_block> after = m.memory_blocks();
        ASSERT_EQ(after.size(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(after[i].mcb, blocks[i].mcb);
            EXPECT_EQ(after[i].size, blocks[i].size);
        }
        for (const char* change :
             {"dos_set_vector", "dos_resize_block", "dos_allocate", "dos_set_break_checking",
              "port_write", "bios_", "dos_write_byte", "dos_direct_console_output"})
            EXPECT_EQ(m.trace.count(change), 0u) << change << "\n" << m.trace.dump();
    }
}

struct dos2_case {
    const char* name;
    uint8_t minor;
    device_kind output;
};

TEST(StartUp, dos_2_before_2_10_writes_one_line_and_takes_over_nothing) {
    const std::vector<dos2_case> cases = {
        {"DOS 2.00 on the console", 0, device_kind::console},
        {"DOS 2.05 on the console", 5, device_kind::console},
        {"DOS 2.09 on the console", 9, device_kind::console},
        {"DOS 2.05 with output to a file", 5, device_kind::disk_file},
    };
    for (const dos2_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.dos_major = 2;
        m.config.dos_minor = c.minor;
        m.config.handle1 = c.output;
        start_from_prompt(m);
        const as_found found = record_as_found(m);
        // No key is typed: a wait for one would be a fault of the model.
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(row_text(m, 1), "C:\\>tamsvell") << "nothing is cleared";
        if (c.output == device_kind::console) {
            EXPECT_EQ(row_text(m, 2), "Requires DOS 2.10 or later");
            for (int row = 3; row <= 25; ++row) EXPECT_EQ(row_text(m, row), "") << "row " << row;
            EXPECT_EQ(m.cursor(), (model::machine::cursor_position{2, 0}));
        } else {
            EXPECT_EQ(m.handle_text(1), "\r\nRequires DOS 2.10 or later\r\n");
            EXPECT_EQ(row_text(m, 2), "");
            EXPECT_EQ(m.cursor(), (model::machine::cursor_position{0, 12}));
        }
        expect_left_as_found(m, found);
        for (const char* untouched : {"dos_set_vector", "dos_allocate", "dos_set_break_checking",
                                      "network_installation_check", "bios_scroll_up",
                                      "bios_set_video_mode", "bios_set_cursor_shape", "port_write"})
            EXPECT_EQ(m.trace.count(untouched), 0u) << untouched;
    }
}

struct version_case {
    uint8_t major, minor;
    bool network;
    bool empty_vector;  // 2Ah at 0000:0000, as a DOS may leave it
};

// With a network present, Ctrl+Alt+Break reaches the BIOS only when the
// start-up asked for the network, which it does on DOS 3 and later alone,
// and never through an empty 2Ah: that counts as no network.
TEST(StartUp, dos_2_10_and_later_run_and_ask_for_a_network_only_from_dos_3) {
    const std::vector<version_case> cases = {
        {2, 10, true, false}, {2, 11, true, false},  {3, 0, true, false},
        {3, 30, true, false}, {3, 30, false, false}, {4, 0, true, false},
        {5, 0, true, false},  {6, 22, true, false},  {4, 0, true, true},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE("DOS " + std::to_string(c.major) + "." + std::to_string(c.minor) +
                     (c.network ? " with a network" : " without a network") +
                     (c.empty_vector ? ", 2Ah empty" : ""));
        model::machine m;
        m.config.dos_major = c.major;
        m.config.dos_minor = c.minor;
        m.config.network = c.network;
        if (c.empty_vector) {
            m.boot();
            m.memory.set_far_pointer(0x2A * 4, far_address{0x0000, 0x0000});
        }
        m.add_program(interpreter, [](model::child_context&) {});
        m.keyboard.type(model::key::ctrl_alt_break());
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(row_text(m, 1), "Tamsin Vell and the Hollow Engine");
        EXPECT_EQ(m.execs.size(), 1u);
        const bool asks = c.major >= 3 && !c.empty_vector;
        EXPECT_EQ(m.trace.count("network_installation_check"), asks ? 1u : 0u);
        EXPECT_EQ(m.bios_kbd.breaks, asks && c.network ? 1 : 0);
        if (c.empty_vector) {
            EXPECT_EQ(far_text(m.vectors_at_exit[0x2A]), "0000:0000");
        }
    }
}

TEST(StartUp, takes_over_in_its_fixed_order_before_the_launch_sequence) {
    model::machine m;
    m.config.dos_major = 3;
    m.config.dos_minor = 30;
    m.boot();
    const as_found found = record_as_found(m);
    const std::string psp = model::hex4(m.program_segment());
    const std::string all = model::hex4(unsigned(m.config.memory_top - m.program_segment()));
    const std::string keep = model::hex4(m.config.program_paragraphs);
    m.add_program(interpreter, [](model::child_context&) {});
    m.keyboard.type(model::key::tap(model::scan::a));
    const model::run_result r = model::run_program(m);
    ASSERT_EQ(r.status, 0);

    struct step {
        const char* what;
        std::string entry;
    };
    const std::vector<step> steps = {
        {"the DOS version", "dos_version"},
        {"the block shrunk to end behind the stack", "dos_resize_block " + psp + " " + keep},
        {"the environment segment from PSP:2Ch", "far_read_word " + psp + ":002C"},
        {"Ctrl-Break setting saved before any vector is ours", "dos_get_break_checking"},
        {"Ctrl-Break checking off", "dos_set_break_checking 00"},
        {"the handler found on 24h", "dos_get_vector 24"},
        {"the handler found on 04h", "dos_get_vector 04"},
        {"the handler found on 23h", "dos_get_vector 23"},
        {"the handler found on 00h", "dos_get_vector 00"},
        {"critical error", "dos_set_vector 24 " + far_text(m.critical_entry()) + " IF=0"},
        {"overflow", "dos_set_vector 04 " + far_text(m.overflow_entry()) + " IF=0"},
        {"Ctrl-C", "dos_set_vector 23 " + far_text(m.ctrl_c_entry()) + " IF=0"},
        {"divide error", "dos_set_vector 00 " + far_text(m.divide_entry()) + " IF=0"},
        {"the video mode", "bios_get_video_state"},
        {"the cursor", "bios_get_cursor"},
        {"the network", "network_installation_check"},
        {"all memory, asked for so that DOS must refuse", "dos_resize_block " + psp + " FFFF"},
        {"the largest size DOS offered", "dos_resize_block " + psp + " " + all},
        {"standard output", "dos_device_information 1"},
        {"standard input", "dos_device_information 0"},
        {"the 256-byte block", "dos_allocate 0010"},
        {"refused, the free part given back", "dos_resize_block " + psp + " " + keep},
        {"asked once more", "dos_allocate 0010"},
        {"speaker off", "port_write 61 30"},
        {"timer interrupt left with the handler found, in the vector table",
         "far_write_word 0000:0020 " + model::hex4(found.vectors[0x08].offset)},
        {"and its segment", "far_write_word 0000:0022 " + model::hex4(found.vectors[0x08].segment)},
        {"channel 0 at its standard rate", "port_write 40 00"},
        {"both bytes", "port_write 40 00"},
        {"keyboard handler", "dos_set_vector 09 " + far_text(m.keyboard_entry()) + " IF=0"},
        {"the launch sequence clears the screen", "bios_scroll_up 00"},
    };
    size_t at = 0;
    for (const step& s : steps) {
        const size_t found_at = m.trace.find(s.entry, at);
        ASSERT_NE(found_at, model::trace::npos)
            << s.what << ": no \"" << s.entry << "\" after entry " << at << "\n"
            << m.trace.dump();
        at = found_at + 1;
    }
    const size_t launch = m.trace.find("bios_scroll_up 00");
    for (const char* output :
         {"dos_write_byte", "dos_direct_console_output", "bios_write_char", "bios_set_video_mode"})
        EXPECT_EQ(count_before(m.trace, output, launch), 0u)
            << output << " before the launch sequence";
    for (const model::trace_entry& e : m.trace.entries()) {
        if (e.text.compare(0, 14, "dos_set_vector") == 0) {
            EXPECT_FALSE(e.interrupts_enabled) << e.text;
        }
    }
}

struct low_memory_case {
    const char* name;
    uint16_t free_after_program;  // paragraphs behind the program's own, the MCB included
    bool start_up_fails;
};

TEST(StartUp, less_than_256_bytes_free_is_out_of_memory_before_the_screen_is_cleared) {
    const std::vector<low_memory_case> cases = {
        {"nothing free", 1, true},
        {"7 paragraphs free", 8, true},
        {"15 paragraphs free", 16, true},
        {"16 paragraphs free: the block fits", 17, false},
    };
    std::string first_report;
    for (const low_memory_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.free_after_program = c.free_after_program;
        start_from_prompt(m);
        const as_found found = record_as_found(m);
        m.add_program(interpreter, [](model::child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));
        m.keyboard.type(model::key::tap(model::scan::enter));
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.status, 7);
        expect_left_as_found(m, found);
        if (!c.start_up_fails) {
            // Past the start-up; only the interpreter finds no room.
            EXPECT_EQ(row_text(m, 1), "Tamsin Vell and the Hollow Engine");
            EXPECT_TRUE(m.execs.empty());
            continue;
        }
        EXPECT_EQ(m.trace.count("bios_scroll_up"), 0u) << "the screen is not cleared";
        EXPECT_EQ(row_text(m, 1), "C:\\>tamsvell");
        EXPECT_TRUE(is_report_line(row_text(m, 2), "Out of memory")) << row_text(m, 2);
        EXPECT_EQ(row_text(m, 3), "");
        EXPECT_EQ(row_text(m, 4), "Hit any key to return to system");
        // The start-up's location is the same in every run.
        if (first_report.empty()) first_report = row_text(m, 2);
        EXPECT_EQ(row_text(m, 2), first_report);
    }
}

struct hand_back_case {
    const char* name;
    uint8_t break_checking;
    uint8_t port61;
    bool resident_timer;
};

TEST(StartUp, a_normal_run_leaves_vectors_break_setting_timer_and_speaker_as_found) {
    const std::vector<hand_back_case> cases = {
        {"break off, speaker off, the BIOS timer", 0, 0x30, false},
        {"break on, speaker on, a resident timer handler", 1, 0x33, true},
        {"break on, speaker gate only, the BIOS timer", 1, 0x31, false},
    };
    for (const hand_back_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.break_checking = c.break_checking;
        m.config.port61 = c.port61;
        m.boot();
        if (c.resident_timer) {
            m.registry.install(
                resident_timer, "resident timer",
                [](model::machine& mm, model::registers&) { mm.write_port(0x20, 0x20); });
            m.memory.set_far_pointer(0x08 * 4, resident_timer);
        }
        const as_found found = record_as_found(m);
        m.add_program(interpreter, [](model::child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.status, 0);
        expect_left_as_found(m, found);
        EXPECT_EQ(m.port61 & 0x03, 0) << "speaker silent";
        ASSERT_GE(m.timer_writes.size(), 2u);
        for (uint8_t byte : m.timer_writes)
            EXPECT_EQ(byte, 0) << "reload value 0: the standard rate";
        EXPECT_EQ(m.timer_writes.size() % 2, 0u);
        EXPECT_FALSE(m.cursor_hidden());
    }
}

struct fault_case {
    const char* name;
    uint8_t interrupt;
    uint8_t status;
    std::string message;
};

// The launcher computes nothing itself, so a fault can only arise inside a
// console service: here during the key wait.
TEST(StartUp, the_handlers_taken_at_start_report_faults_as_run_time_errors) {
    const std::vector<fault_case> cases = {
        {"divide fault", 0x00, 11, "Division by zero"},
        {"overflow trap inside a console service", 0x04, 5, "Illegal function call"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.handle1 = device_kind::disk_file;
        const as_found found = record_as_found(m);
        m.when("key_wait_poll", [&] {
            model::registers regs;
            m.raise(c.interrupt, regs);
        });
        m.keyboard.type(model::key::tap(model::scan::a));
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.ending, model::ending::exit);
        EXPECT_EQ(r.status, c.status);
        const std::string out = m.handle_text(1);
        const std::string head = banner_output() + "\r\n";
        ASSERT_GT(out.size(), head.size() + 2);
        EXPECT_EQ(out.substr(0, head.size()), head);
        EXPECT_TRUE(
            is_report_line(out.substr(head.size(), out.size() - head.size() - 2), c.message))
            << out;
        EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
        EXPECT_TRUE(m.execs.empty());
        expect_left_as_found(m, found);
    }
}

}  // namespace
