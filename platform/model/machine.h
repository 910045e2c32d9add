// The model PC with DOS on which the core runs on the host.
//
// A test sets the machine up, scripts the user and the children, runs the
// program and looks at the same bytes a DOS program would:
//
//   model::machine m;
//   m.config.dos_major = 3;  m.config.dos_minor = 30;
//   m.config.adapter = model::adapter::vga;
//   m.config.set_arguments(" -x");                   // PSP:80h = 03 " -x" 0D
//   m.config.environment = {{"COMSPEC=C:\\DOS\\COMMAND.COM"}};
//   m.keyboard.type(model::key::tap(model::scan::a));  // at the next key wait
//   m.keyboard.type_when("far_write_word B800", model::key::tap(model::scan::x));
//   m.add_program("C:\\DOS\\COMMAND.COM", [](model::child_context& child) {
//       EXPECT_EQ(child.tail_text(), "/C tv1patch tvhe.pat -X");
//       EXPECT_EQ(child.read_key() & 0xFF, 'a');
//   });
//   const model::run_result r = model::run_program(m);
//   EXPECT_EQ(r.ending, model::ending::exit);   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(m.screen_line(1), "Tamsin Vell and the Hollow Engine");
//   EXPECT_TRUE(m.trace.in_order({"dos_resize_block", "dos_exec", "dos_resize_block"}));
//
// Anything the model cannot do as a PC would (a vector pointing at nothing, a
// key wait with no key left to come, a DOS call DOS does not have) throws
// model::fault, which fails the test with its message.
#ifndef PLATFORM_MODEL_MACHINE_H
#define PLATFORM_MODEL_MACHINE_H

#include <stdint.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/layouts.h"
#include "platform/model/bios_keyboard.h"
#include "platform/model/devices.h"
#include "platform/model/dos_exec.h"
#include "platform/model/dos_handles.h"
#include "platform/model/dos_kernel.h"
#include "platform/model/dos_layout.h"
#include "platform/model/dos_memory.h"
#include "platform/model/interrupts.h"
#include "platform/model/key_events.h"
#include "platform/model/keyboard_controller.h"
#include "platform/model/memory.h"
#include "platform/model/trace.h"
#include "platform/model/video_bios.h"

namespace model {

struct fault : std::runtime_error {
    explicit fault(const std::string& what) : std::runtime_error("model: " + what) {}
};

// What the machine looks like when the program is started. Rows, columns and
// cursor positions count from 0 here, as the BIOS counts.
struct machine_config {
    // DOS 1.x (function 30h is not there: it answers 0.0), 2.00-2.09, 2.10, 3.x ... 6.x.
    uint8_t dos_major = 6;
    uint8_t dos_minor = 22;

    model::adapter adapter = adapter::vga;
    // Int 10h 1130h (font information); unset: EGA and VGA have it.
    std::optional<bool> font_information;
    uint8_t video_mode = 3;  // 0-3, 7, or graphics 4-6, 0Dh-13h
    uint8_t rows = 25;       // 43 on EGA-350 and VGA, 50 on VGA (not checked)
    uint8_t page = 0;
    uint8_t cursor_row = 0;
    uint8_t cursor_column = 0;
    std::optional<uint16_t> cursor_shape;  // unset: 0607h colour, 0B0Ch mono
    std::optional<uint8_t> equipment;      // low byte of 0040:0010; unset: from the adapter
    uint8_t keyboard_flags = 0;            // 0040:0017 (20h: Num Lock on)
    // The BIOS's int 09h: an IBM PC/AT's (Break, and Ctrl+Scroll Lock, at the
    // press; the Pause key and Ctrl+Num Lock pause), or SeaBIOS's (Break at
    // its release, E0h C6h, Ctrl or not; no pause; Ctrl let go at either
    // Ctrl's release).
    bool break_at_release = false;
    uint32_t timer_ticks = 0;  // 0040:006C, the BIOS's count since midnight

    device_kind handle0 = device_kind::console;  // standard input
    device_kind handle1 = device_kind::console;  // standard output
    bool handle1_full = false;                   // writes to handle 1 take nothing

    // The environment's strings; unset: the PSP's environment segment is 0.
    std::optional<std::vector<std::string>> environment =
        std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
    std::string program_path = "C:\\TAMSVELL.COM";  // behind the environment, DOS 3+
    // The 128 bytes DOS puts at PSP:80h (count, text, CR, as DOS leaves them).
    std::array<uint8_t, 128> tail = {0x00, 0x0D};
    void set_arguments(const std::string& text);  // count, text, CR

    uint16_t memory_top = 0xA000;  // first paragraph past conventional memory
    // When set, memory ends this many paragraphs after the program's block
    // of program_paragraphs (so little is free).
    std::optional<uint16_t> free_after_program;
    uint16_t program_paragraphs = 0x100;  // what program_paragraphs() returns
    // What resident_paragraphs() returns; unset: all of program_paragraphs.
    std::optional<uint16_t> resident_paragraphs;

    uint8_t break_checking = 0;
    // FreeDOS: output to the console device through DOS (06h too) looks for
    // Ctrl-C whatever BREAK says; MS-DOS's 06h never does.
    bool console_output_checks_ctrl_c = false;
    bool network = false;  // int 2Ah 00h answers AH != 0
    char current_drive = 'C';
    std::string drives = "ABC";          // valid drive letters
    uint16_t extended_error = 0;         // what 59h answers
    uint16_t child_paragraphs = 0x0400;  // a child needs this much or EXEC says 8
    // What a child leaves, when it ends, in every byte it was given behind its
    // PSP and in every free block, as a program that uses its memory does (a
    // patching tool that reads its patch file into memory); unset: untouched.
    std::optional<uint8_t> child_memory_fill = 0xCC;
    uint8_t port61 = 0x30;
};

// How the program ended: 4Ch, int 20h, or DOS ended it (Abort in DOS's own
// critical-error handler, Ctrl-C through DOS's int 23h, DOS's divide handler).
enum class ending { exit, dos1_return, critical_abort, ctrl_c_abort, divide_overflow };

struct run_result {
    model::ending ending = ending::exit;
    uint8_t status = 0;  // AL of 4Ch (none for int 20h)
};

class machine {
public:
    machine();
    ~machine();
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;

    machine_config config;

    // The parts, public for tests and for the native build.
    physical_memory memory;
    model::trace trace;
    interrupt_registry registry;
    interrupt_controller pic;
    keyboard_controller keyboard;
    bios_keyboard bios_kbd;
    video_bios video;
    dos_kernel dos;
    dos_memory arena;
    dos_handles handles;
    dos_exec exec;

    // Ports besides the keyboard's: 61h (speaker, keyboard acknowledge), 40h/43h timer.
    uint8_t port61 = 0x30;
    std::vector<uint8_t> port61_writes;
    std::vector<uint8_t> timer_writes;       // port 40h, in order
    std::vector<uint8_t> timer_mode_writes;  // port 43h

    // Loads the program as DOS does (memory, vectors, BIOS data, PSP, MCBs).
    // run_program boots a machine that has not been booted; boot first to
    // change memory before the run.
    void boot();
    bool booted() const { return booted_; }

    // Devices; the defaults are scripted (tests), the native build puts its own.
    void set_screen(screen_device* d) { screen_ = d; }
    void set_keyboard(keyboard_device* d) { keyboard_device_ = d; }
    void set_exec(exec_device* d) { exec_device_ = d; }
    void set_handle(uint16_t handle, handle_device* d);  // after boot
    screen_device* screen() const { return screen_; }
    keyboard_device& keyboard_input() { return *keyboard_device_; }
    exec_device& exec_program() { return *exec_device_; }
    scripted_keyboard& scripted_keys() { return scripted_keyboard_; }

    // Children for the scripted exec device, by path ("C:\COMMAND.COM" or
    // "\COMMAND.COM", resolved against the current drive).
    void add_program(const std::string& path, child_script script);
    std::vector<exec_record> execs;  // every EXEC that started a child

    // Runs `action` when the nth primitive call starting with `prefix` is made.
    void when(const std::string& prefix, std::function<void()> action, int nth = 1) {
        trace.when(prefix, std::move(action), nth);
    }

    // ---- the program ------------------------------------------------------------
    uint16_t program_segment() const { return psp_; }
    // Offsets in the program's segment of the data it handed to DOS and the
    // BIOS (program_data), each object a place of its own, by first use.
    std::vector<std::pair<const void*, uint16_t>> program_data_places;
    uint16_t environment_segment() const {
        return memory.word(psp_, offsetof(program_segment_prefix, environment));
    }
    // The program's interrupt entries (registered at boot) and where its
    // keyboard entry passes keys on.
    far_address keyboard_entry() const { return {layout::program_keyboard_entry, psp_}; }
    far_address divide_entry() const { return {layout::program_divide_entry, psp_}; }
    far_address overflow_entry() const { return {layout::program_overflow_entry, psp_}; }
    far_address critical_entry() const { return {layout::program_critical_entry, psp_}; }
    far_address ctrl_c_entry() const { return {layout::program_ctrl_c_entry, psp_}; }
    far_address keyboard_chain{};
    far_address critical_chain{};
    // What code_location() answered, in order: the places a report can name.
    std::vector<far_address> code_locations;
    // Vectors as the program left them, just before DOS ended it.
    std::array<far_address, 256> vectors_at_exit{};

    // ---- interrupts ---------------------------------------------------------------
    // Int n through the vector table, as the processor does it (IF cleared
    // for the handler, restored after).
    void raise(uint8_t n, registers& r);
    // A far call to `at` as if it were an interrupt (pushf, call far).
    void call_as_interrupt(far_address at, registers& r, const char* why);
    void set_interrupt_flag(bool on);
    // IRQ 0 as the timer raises it: int 08h, which the BIOS counts at
    // 0040:006C. Called where the model lets time pass.
    void timer_tick();
    void write_port(uint16_t port, uint8_t value);
    uint8_t read_port(uint16_t port);
    // Tells the screen device; also after changes of display memory.
    void screen_changed(screen_change what);
    void screen_scrolled(const scroll_window& window);
    void far_write(uint32_t address, uint8_t value);  // memory write that tells the screen

    // ---- what tests look at --------------------------------------------------------
    far_address vector(uint8_t n) const { return memory.far_pointer(uint32_t(n) * 4); }
    // Text of a row of the active page (counted from 1), full width.
    std::string screen_line(int row) const;
    std::string screen_line(int row, uint8_t page) const;
    // Character and attribute of a cell (row and column from 1).
    uint16_t cell(int row, int column) const;
    uint16_t cell(int row, int column, uint8_t page) const;
    struct cursor_position {
        uint8_t row, column;  // from 0, as the BIOS keeps them
        bool operator==(const cursor_position& o) const {
            return row == o.row && column == o.column;
        }
    };
    cursor_position cursor(uint8_t page = 0) const;
    uint16_t cursor_shape() const { return memory.word(bios_data_segment, bda_cursor_shape); }
    bool cursor_hidden() const { return (cursor_shape() & 0x2000) != 0; }
    std::vector<uint16_t> keyboard_buffer() const { return bios_kbd.buffer(); }
    uint8_t keyboard_flags() const { return memory.byte(bios_data_segment, bda_keyboard_flags); }
    uint8_t equipment_byte() const { return memory.byte(bios_data_segment, bda_equipment); }
    // Bytes written to a handle whose device is a default one (disk file, NUL ...).
    const std::vector<uint8_t>& handle_bytes(uint16_t handle) const;
    std::string handle_text(uint16_t handle) const;
    std::vector<memory_block> memory_blocks() const { return arena.blocks(); }

private:
    bool booted_ = false;
    uint16_t psp_ = 0;
    scripted_keyboard scripted_keyboard_;
    scripted_exec scripted_exec_;
    screen_device* screen_ = nullptr;
    keyboard_device* keyboard_device_ = &scripted_keyboard_;
    exec_device* exec_device_ = &scripted_exec_;
    friend void load_program(machine& m);
};

// The machine the program's primitives act on, set by run_program.
machine& current_machine();
bool has_current_machine();
// Makes `m` the machine the primitives act on without running the program
// (run_program does it too): for tests that call pc.h functions directly.
void use_machine(machine& m);

// Boots the machine when needed, starts the program at start_up() and returns
// how it ended. A program that returns from start_up is a fault.
run_result run_program(machine& m);

}  // namespace model

#endif
