// DOS critical errors: answered by the program itself, the failing call
// abandoned, and the run-time error each one becomes.
#include <gtest/gtest.h>
#include <stdint.h>

#include <regex>
#include <string>

#include "platform/model/machine.h"
#include "tests/unit/case_names.h"

namespace {

using model::machine;

constexpr uint8_t disk_write = 0x38;   // AH bit 7 clear: a disk read or write failed
constexpr uint8_t not_disk_io = 0x80;  // AH bit 7 set
constexpr uint16_t block_device = 0x0000;
constexpr uint16_t character_device = 0x8000;

struct critical_case {
    const char* name;
    uint8_t dos_major, dos_minor;
    model::critical_error error;
    int run_time_error;
    const char* message;
};

void PrintTo(const critical_case& c, std::ostream* os) { *os << c.name; }

// clang-format off
const critical_case critical_cases[] = {
    {"write-protected disk", 3, 30, {disk_write, 0x00, block_device, 0x13}, 70,
        "Permission denied"},
    {"write-protected disk on DOS 2", 2, 11, {disk_write, 0x00, block_device, 0x13}, 70,
        "Permission denied"},
    {"unit not recognised", 3, 30, {disk_write, 0x01, block_device, 0x14}, 68,
        "Device unavailable"},
    {"printer out of paper", 3, 30, {not_disk_io, 0x09, character_device, 0x1C}, 27,
        "Out of paper"},
    {"out of paper reported for a disk", 3, 30, {disk_write, 0x09, block_device, 0x1C}, 27,
        "Out of paper"},
    {"write fault on a printer", 3, 30, {not_disk_io, 0x0A, character_device, 0x1D}, 25,
        "Device fault"},
    {"write fault on a disk", 3, 30, {disk_write, 0x0A, block_device, 0x1D}, 25, "Device fault"},
    {"drive not ready", 3, 30, {disk_write, 0x02, block_device, 0x15}, 71, "Disk not ready"},
    // AH bit 7 set on a block device: still the disk (its FAT).
    {"not ready, block device, AH bit 7 set", 3, 30, {not_disk_io, 0x02, block_device, 0x15}, 71,
        "Disk not ready"},
    {"not ready, character device attribute but AH bit 7 clear", 3, 30,
        {disk_write, 0x02, character_device, 0x15}, 71, "Disk not ready"},
    {"printer not ready", 3, 30, {not_disk_io, 0x02, character_device, 0x15}, 24, "Device timeout"},
    {"media not recognised", 3, 30, {disk_write, 0x07, block_device, 0x1A}, 72, "Disk-media error"},
    {"media not recognised on a character device", 3, 30,
        {not_disk_io, 0x07, character_device, 0x1A}, 57, "Device I/O error"},
    {"bad command", 3, 30, {disk_write, 0x03, block_device, 0x16}, 57, "Device I/O error"},
    {"CRC error", 3, 30, {disk_write, 0x04, block_device, 0x17}, 57, "Device I/O error"},
    {"seek error", 3, 30, {disk_write, 0x06, block_device, 0x19}, 57, "Device I/O error"},
    {"sector not found", 3, 30, {disk_write, 0x08, block_device, 0x1B}, 57, "Device I/O error"},
    {"read fault", 3, 30, {disk_write, 0x0B, block_device, 0x1E}, 57, "Device I/O error"},
    {"general failure", 3, 30, {disk_write, 0x0C, block_device, 0x1F}, 57, "Device I/O error"},
    {"general failure of a device", 3, 30, {not_disk_io, 0x0C, character_device, 0x1F}, 57,
        "Device I/O error"},
    // Sharing and lock violations come first, whatever the error code.
    {"sharing violation", 3, 30, {disk_write, 0x0C, block_device, 0x20}, 70, "Permission denied"},
    {"lock violation", 3, 30, {disk_write, 0x0C, block_device, 0x21}, 70, "Permission denied"},
    {"sharing violation beats not ready", 5, 0, {disk_write, 0x02, block_device, 0x20}, 70,
        "Permission denied"},
    {"lock violation beats write fault", 6, 22, {not_disk_io, 0x0A, character_device, 0x21}, 70,
        "Permission denied"},
    // DOS 2 has no extended error: the error code decides.
    {"DOS 2 does not ask for a sharing violation", 2, 11, {disk_write, 0x02, block_device, 0x20},
        71, "Disk not ready"},
};
// clang-format on

class CriticalError : public ::testing::TestWithParam<critical_case> {};

// The first byte of the banner to a redirected standard output fails.
TEST_P(CriticalError, BecomesItsRunTimeError) {
    const critical_case& c = GetParam();
    machine m;
    m.config.dos_major = c.dos_major;
    m.config.dos_minor = c.dos_minor;
    m.config.handle1 = model::device_kind::disk_file;
    m.keyboard.type(model::key::tap(model::scan::enter));
    bool ran = false;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context&) { ran = true; });
    m.dos.inject_critical_error(0x40, 1, c.error);
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.ending, model::ending::exit) << "DOS ended the program itself";
    EXPECT_EQ(r.status, c.run_time_error);
    EXPECT_FALSE(ran);
    ASSERT_EQ(m.dos.critical_errors.size(), 1u);
    // DOS's own question never appears.
    EXPECT_EQ(m.trace.count("COMMAND.COM critical-error prompt"), 0u);
    EXPECT_EQ(m.screen_line(1).find("Abort"), std::string::npos);
    // The failed byte is not written, nor any after it: only the report follows.
    const std::regex report("\r\n" + std::string(c.message) +
                            " in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(m.handle_text(1), report)) << m.handle_text(1);
    // Disk buffers reset only for a write-protected disk; DOS 3+ asked for the extended error.
    EXPECT_EQ(m.dos.disk_resets, c.error.code == 0x00 ? 1 : 0);
    EXPECT_EQ(m.trace.count("dos_extended_error"), c.dos_major >= 3 ? 1u : 0u);
    if (c.error.code == 0x00 && c.dos_major >= 3) {
        EXPECT_TRUE(m.trace.in_order(
            {"int 24", "dos_disk_reset", "dos_extended_error", "dos_direct_console_output"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CriticalError, ::testing::ValuesIn(critical_cases),
                         case_name<critical_case>);

// A write further into the banner: the bytes before it arrived, the rest did not.
TEST(CriticalErrorOutput, BytesBeforeTheFailedWriteStay) {
    machine m;
    m.config.handle1 = model::device_kind::disk_file;
    m.keyboard.type(model::key::tap(model::scan::enter));
    m.add_program("C:\\COMMAND.COM", [](model::child_context&) {});
    m.dos.inject_critical_error(0x40, 12,
                                model::critical_error{disk_write, 0x02, block_device, 0x15});
    const model::run_result r = model::run_program(m);
    EXPECT_EQ(r.status, 71);
    const std::regex output(
        "Tamsin Vell\r\nDisk not ready in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(m.handle_text(1), output)) << m.handle_text(1);
}

// Starting the command interpreter fails with a critical error: the report on
// the console with its prompt, and everything handed back.
TEST(CriticalErrorOutput, StartingTheInterpreterReportsOnTheConsole) {
    machine m;
    m.config.break_checking = 1;
    m.boot();
    const far_address keyboard = m.vector(0x09), critical = m.vector(0x24), divide = m.vector(0x00);
    m.keyboard.type(model::key::tap(model::scan::enter));
    m.keyboard.type(model::key::tap(model::scan::space));
    bool ran = false;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context&) { ran = true; });
    m.dos.inject_critical_error(0x4B, 1,
                                model::critical_error{disk_write, 0x02, block_device, 0x15});
    far_address critical_during{};
    m.when("key_wait_poll", [&] { critical_during = m.vector(0x24); });
    const model::run_result r = model::run_program(m);

    EXPECT_EQ(r.ending, model::ending::exit);
    EXPECT_EQ(r.status, 71);
    EXPECT_FALSE(ran);
    EXPECT_EQ(linear_address(critical_during), linear_address(m.critical_entry()));
    const std::regex line("Disk not ready in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4} *");
    EXPECT_TRUE(std::regex_match(m.screen_line(6), line)) << m.screen_line(6);
    EXPECT_EQ(m.screen_line(8).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(linear_address(m.vectors_at_exit[0x09]), linear_address(keyboard));
    EXPECT_EQ(linear_address(m.vectors_at_exit[0x24]), linear_address(critical));
    EXPECT_EQ(linear_address(m.vectors_at_exit[0x00]), linear_address(divide));
    EXPECT_EQ(m.dos.break_checking, 1);
    EXPECT_FALSE(m.cursor_hidden());
}

}  // namespace
