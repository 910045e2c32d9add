// The devices behind the model PC: what differs between the unit tests
// (scripted devices, the defaults here) and the native build (a terminal, the
// real standard output, real child processes). Everything else is the model.
#ifndef PLATFORM_MODEL_DEVICES_H
#define PLATFORM_MODEL_DEVICES_H

#include <stdint.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/layouts.h"
#include "platform/pc.h"

namespace model {

class machine;
class child_context;

// ---- screen --------------------------------------------------------------------
enum class screen_change {
    display_memory,  // a byte of B000h-BFFFFh changed (also by the BIOS)
    cursor,          // a cursor position in the BIOS data area
    cursor_shape,
    mode,  // video mode set (display memory blanked)
    page,  // active display page
};

// A window the video BIOS scrolled (int 10h 06h and 07h, the teletype past
// the last row), clipped to the screen as the BIOS did it.
struct scroll_window {
    int lines;          // rows the text moved up, negative: down; 0: the window was blanked
    uint8_t attribute;  // of the new blank rows
    uint8_t top, left, bottom, right;  // from 0, inclusive
    uint8_t page;
};

// Told after every change that a monitor would show. The device reads what it
// needs from the machine (display memory of the active page, BDA cursor).
class screen_device {
public:
    virtual ~screen_device() = default;
    virtual void changed(machine& m, screen_change what) = 0;
    // Told once a scroll has moved display memory, before the display_memory
    // change: a device that mirrors the screen can move what it shows too.
    virtual void scrolled(machine&, const scroll_window&) {}
};

// ---- keyboard ------------------------------------------------------------------
// The keyboard hardware. Events reach the program only through the model's
// keyboard controller: `m.keyboard().deliver(bytes)` puts each scan code byte
// in port 60h and raises IRQ 1.
class keyboard_device {
public:
    virtual ~keyboard_device() = default;
    // Someone waits for a key (the key-wait poll, DOS 0C07h, a child reading
    // input): deliver at least one event, blocking until there is one. A
    // device that will never have one throws model::fault.
    virtual void deliver_next(machine& m) = 0;
    // Someone waits for the BIOS tick count to move: one timer tick passes
    // (a device may deliver what has arrived by then instead).
    virtual void let_time_pass(machine& m);
    // DOS 0C07h empties the type-ahead: drop input that has not been delivered
    // yet (the model empties the BIOS buffer itself).
    virtual void flush_pending(machine& m) = 0;
    // The program's keyboard handler went on (true) or off (false) vector 09h.
    virtual void program_handler(machine& m, bool on) = 0;
};

// ---- handles ---------------------------------------------------------------------
// What stands behind DOS handles 0 and 1.
class handle_device {
public:
    virtual ~handle_device() = default;
    // The IOCTL 4400h device information word.
    virtual uint16_t information() const = 0;
    // Bytes of a write to a device that is not the console; returns how many
    // were taken (fewer: a full disk, DOS reports no error).
    virtual uint16_t write(machine& m, const uint8_t* bytes, uint16_t count) = 0;
    // The console: writes go through the BIOS teletype instead of write().
    bool is_console() const {
        const uint16_t info = information();
        return (info & 0x80) && (info & 0x03);
    }
};

// ---- EXEC --------------------------------------------------------------------------
// Loads and runs children for DOS function 4B00h. The model's DOS does the DOS
// part (path, memory, environment copy, PSP) and asks the device only for the
// program itself.
class exec_device {
public:
    virtual ~exec_device() = default;
    // 0 when `path` (as DOS resolved it: "C:\COMMAND.COM") can be loaded,
    // else the DOS error (2: file not found, 3: path not found, 5: denied).
    // `given_path` is the string the program handed EXEC, unchanged.
    virtual uint16_t find(machine& m, const std::string& path, const std::string& given_path) = 0;
    // Runs the child to its end. The context reads what DOS gave the child and
    // acts as the child would through DOS and the BIOS. Returns 0, or the DOS
    // error when the program could not be started at all (11: invalid
    // format); EXEC then fails with it.
    virtual uint16_t run(child_context& child) = 0;
};

// What DOS handed a child, and what a child can do. Valid during run() only.
class child_context {
public:
    child_context(machine& m, std::string path, std::string given_path, uint16_t psp)
        : m_(m), path_(std::move(path)), given_path_(std::move(given_path)), psp_(psp) {}

    machine& pc() { return m_; }
    const std::string& path() const { return path_; }              // as DOS resolved it
    const std::string& given_path() const { return given_path_; }  // as the program handed it
    uint16_t psp() const { return psp_; }

    // What it got: the 128 bytes at PSP:80h, the 16-byte FCBs at 5Ch and 6Ch,
    // the environment copy (the strings before the empty one).
    std::array<uint8_t, 128> tail() const;
    uint8_t tail_count() const;
    std::string tail_text() const;  // the count's bytes after PSP:80h
    std::array<uint8_t, 16> fcb1() const;
    std::array<uint8_t, 16> fcb2() const;
    uint16_t environment_segment() const;
    std::vector<std::string> environment() const;
    // DOS 3+: the program's own path stored behind the environment.
    std::string environment_program_path() const;

    // Input: the BIOS keyboard buffer as words (ASCII low, scan high).
    std::vector<uint16_t> keyboard_buffer() const;
    // Waits for a key as int 16h 00h does (keys are delivered meanwhile);
    // throws model::fault when no key will ever come.
    uint16_t read_key();

    // Memory, through DOS as the child's own.
    uint16_t largest_free_block() const;              // what 48h with BX=FFFFh reports
    dos_memory_result allocate(uint16_t paragraphs);  // 48h; freed at the end unless kept
    void keep_memory() { keep_ = true; }              // end as a resident program keeps its blocks
    bool kept() const { return keep_; }

    // Vectors and settings.
    far_address vector(uint8_t n) const;
    void set_vector(uint8_t n, far_address handler);  // 25h
    uint8_t break_checking() const;
    void set_break_checking(uint8_t on);
    void set_equipment_byte(uint8_t value);
    void set_cursor(uint8_t row, uint8_t column, uint8_t page = 0);  // int 10h 02h, from 0
    void set_video_mode(uint8_t mode);

    // Output: through the BIOS teletype (int 10h 0Eh), or to DOS standard
    // output (40h on handle 1: the screen, or the redirected file).
    void teletype(const std::string& text);
    void print(const std::string& text);

    // Ends the child now with an exit code (returning from the script is 0).
    [[noreturn]] void exit(uint8_t code = 0);
    uint8_t exit_code() const { return exit_code_; }

private:
    friend class dos_exec;
    machine& m_;
    std::string path_;
    std::string given_path_;
    uint16_t psp_;
    bool keep_ = false;
    uint8_t exit_code_ = 0;
};

}  // namespace model

#endif
