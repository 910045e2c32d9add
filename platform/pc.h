// The machine primitives the console services use, and nothing else.
//
// Each is one BIOS or DOS service, port or memory access. platform/dos/ maps
// each to exactly one instruction or interrupt call; platform/model/ gives the
// same effect on the model's state. The implementation is chosen at link time.
//
// Buffers are far addresses: the console services keep everything they hand to
// DOS (command tail, FCBs, EXEC block) in DOS memory of their own, so the model
// sees the very bytes DOS would.
#ifndef PLATFORM_PC_H
#define PLATFORM_PC_H

#include <stdint.h>

#include "platform/layouts.h"

// ---- memory ----------------------------------------------------------------
uint8_t far_read_byte(uint16_t segment, uint16_t offset);
uint16_t far_read_word(uint16_t segment, uint16_t offset);
void far_write_byte(uint16_t segment, uint16_t offset, uint8_t value);
void far_write_word(uint16_t segment, uint16_t offset, uint16_t value);

// ---- processor and ports ---------------------------------------------------
uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);
void interrupts_disable();  // cli
void interrupts_enable();   // sti

// ---- the program itself ----------------------------------------------------
// Segment of our PSP, as DOS gave it at entry.
uint16_t program_segment();
// Paragraphs from the PSP to the end of the image: what the block must keep.
uint16_t program_paragraphs();
// Of those, what must stay while a child runs: all but the code and data
// that only the start-up and the steps before the child use.
uint16_t resident_paragraphs();
// Where DOS and the BIOS read `length` bytes of the program's own data, which
// they find there for as long as the program runs: in place in our segment
// on DOS. Only for data of the resident part, which stays while a child runs.
far_address program_data(const void* bytes, uint16_t length);
// The far address of a place in our code, from __builtin_return_address.
far_address code_location(const void* return_address);
// Our interrupt entry stubs. The Ctrl-C one returns at once, and DOS goes on.
enum class our_entry : uint8_t { keyboard_stub, divide_error, overflow, critical_error, ctrl_c };
// Where the keyboard stub passes keys on to.
void set_keyboard_chain(far_address previous);
// Where the critical-error stub passes on an error that did not arise in a
// DOS call of ours (a child's): to the handler found at start, as if we were
// not there.
void set_critical_chain(far_address previous);
// Called on every pass of the key-wait loop: nothing on DOS; where the model
// delivers hardware events and the native build blocks on the terminal.
void key_wait_poll();
// Called on every pass of a loop that waits for the BIOS tick count to move:
// nothing on DOS; where the model lets a tick pass (or the keys due by then
// arrive).
void tick_wait_poll();

// ---- video BIOS, interrupt 10h (rows and columns counted from 0) -------------
struct video_state {
    uint8_t mode;
    uint8_t columns;
    uint8_t page;
};
struct bios_cursor {
    uint8_t row;
    uint8_t column;
    uint16_t shape;  // CH start line, CL end line
};
struct ega_information {
    bool present;      // BL came back changed
    uint8_t mono;      // BH: 1 = monochrome mode in effect
    uint8_t switches;  // CL: adapter switch settings
};

void bios_set_video_mode(uint8_t mode);                                 // 00h
void bios_set_cursor_shape(uint16_t shape);                             // 01h
void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t col);  // 02h
bios_cursor bios_get_cursor(uint8_t page);                              // 03h
void bios_set_active_page(uint8_t page);                                // 05h
void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);  // 06h
void bios_write_char_attribute(uint8_t page, uint8_t character, uint8_t attribute,
                               uint16_t count);  // 09h
video_state bios_get_video_state();              // 0Fh
void bios_set_palette(const uint8_t* table17);   // 1002h, 17 bytes of our resident data
// 1130h BH=0 with DL preset to 0: the last row number, or 0 when absent.
uint8_t bios_font_last_row();
ega_information bios_ega_information();  // 12h BL=10h
// 1A00h: the active display code (BL), or 0 when the call is not offered.
uint8_t bios_display_combination();

// ---- DOS, interrupt 21h ------------------------------------------------------
struct dos_version_number {
    uint8_t major;
    uint8_t minor;
};
// Memory calls: error 0 with the segment (48h), or the error with the largest
// block DOS offers (error 8).
struct dos_memory_result {
    uint16_t error;
    uint16_t value;
};

dos_version_number dos_version();                   // 30h
[[noreturn]] void dos_return_dos1();                // int 20h
[[noreturn]] void dos_terminate(uint8_t status);    // 4Ch
void dos_direct_console_output(uint8_t character);  // 06h
// int 29h: straight to the console device, where no DOS looks for Ctrl-C.
void dos_fast_console_output(uint8_t character);
void dos_flush_and_read_key();                       // 0C07h
void dos_write_byte(uint16_t handle, uint8_t byte);  // 40h, CX = 1
// 4400h: false when DOS refuses (invalid handle).
bool dos_device_information(uint16_t handle, uint16_t* information);
uint8_t dos_get_break_checking();            // 3300h
void dos_set_break_checking(uint8_t on);     // 3301h
far_address dos_get_vector(uint8_t number);  // 35h
// The vector as the table at 0000:0000 holds it: no DOS call, which may
// enable interrupts inside.
far_address vector_in_table(uint8_t number);
void dos_set_vector_to(uint8_t number, our_entry entry);                    // 25h, one of ours
void dos_set_vector_from(uint8_t number, const far_address* stored);        // 25h, as stored
dos_memory_result dos_allocate(uint16_t paragraphs);                        // 48h
dos_memory_result dos_resize_block(uint16_t segment, uint16_t paragraphs);  // 4Ah
uint16_t dos_free_block(uint16_t segment);                                  // 49h: the error
// 52h: ES:BX, DOS's list of lists; the word before it is the first MCB.
far_address dos_list_of_lists();
// 29h: parses at *source into the FCB, advances *source; returns AL.
uint8_t dos_parse_filename(far_address* source, far_address fcb, uint8_t options);
// 4B00h: 0, or the DOS error code. Keeps our stack across the call, and
// returns with interrupts disabled.
uint16_t dos_exec(far_address program, far_address parameters);
void dos_disk_reset();          // 0Dh
uint16_t dos_extended_error();  // 59h BX = 0

// ---- network, interrupt 2Ah ----------------------------------------------------
uint8_t network_installation_check();  // AH = 0 in, AH out

#endif
