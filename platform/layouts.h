// DOS data layouts, byte for byte, shared by the core, the model and the DOS build.
#ifndef PLATFORM_LAYOUTS_H
#define PLATFORM_LAYOUTS_H

#include <stddef.h>
#include <stdint.h>

// A far pointer as DOS stores it: offset first, then segment.
struct far_address {
    uint16_t offset;
    uint16_t segment;
};
static_assert(sizeof(far_address) == 4, "far pointer is two words");

inline uint32_t linear_address(far_address a) { return (uint32_t(a.segment) << 4) + a.offset; }

// An unopened file control block as parse filename (21h/29h) fills it: 12 bytes
// are DOS's, the rest is room that EXEC copies into the child's PSP.
struct __attribute__((packed)) file_control_block {
    uint8_t drive;  // 0 = default, 1 = A:
    uint8_t name[8];
    uint8_t extension[3];
    uint8_t rest[4];
};
static_assert(sizeof(file_control_block) == 16, "FCB area is 16 bytes");

// EXEC (21h/4B00h) parameter block.
struct __attribute__((packed)) exec_parameter_block {
    uint16_t environment;  // 0: the child gets a copy of ours
    far_address tail;
    far_address fcb1;
    far_address fcb2;
};
static_assert(sizeof(exec_parameter_block) == 14, "EXEC block is 14 bytes");

// Program segment prefix.
struct __attribute__((packed)) program_segment_prefix {
    uint8_t int20[2];
    uint16_t memory_top;
    uint8_t reserved1;
    uint8_t dos_far_call[5];
    far_address terminate;
    far_address ctrl_break;
    far_address critical_error;
    uint16_t parent;
    uint8_t handles[20];
    uint16_t environment;
    far_address stack;
    uint16_t handle_count;
    far_address handle_table;
    far_address previous;
    uint8_t reserved2[20];
    uint8_t dos_call[3];
    uint8_t reserved3[9];
    file_control_block fcb1;
    uint8_t fcb2[20];
    uint8_t tail_count;
    uint8_t tail[127];
};
static_assert(sizeof(program_segment_prefix) == 256, "PSP is 256 bytes");
static_assert(offsetof(program_segment_prefix, environment) == 0x2C, "environment at 2Ch");
static_assert(offsetof(program_segment_prefix, fcb1) == 0x5C, "FCB 1 at 5Ch");
static_assert(offsetof(program_segment_prefix, fcb2) == 0x6C, "FCB 2 at 6Ch");
static_assert(offsetof(program_segment_prefix, tail_count) == 0x80, "tail at 80h");

// Memory control block: one paragraph in front of every DOS memory block.
struct __attribute__((packed)) memory_control_block {
    uint8_t type;    // 'M' = more follow, 'Z' = last
    uint16_t owner;  // PSP segment of the owner, 0 = free
    uint16_t size;   // paragraphs, not counting this one
    uint8_t reserved[3];
    uint8_t name[8];  // DOS 4+: owner's name
};
static_assert(sizeof(memory_control_block) == 16, "MCB is one paragraph");

// BIOS data area (segment 0040h), the offsets the console services read.
enum bios_data_offset : uint16_t {
    bda_equipment = 0x10,
    bda_keyboard_flags = 0x17,
    bda_keyboard_head = 0x1A,
    bda_keyboard_tail = 0x1C,
    bda_keyboard_buffer = 0x1E,
    bda_timer_ticks = 0x6C,  // low word of the tick count
    bda_video_mode = 0x49,
    bda_video_columns = 0x4A,
    bda_video_page_size = 0x4C,
    bda_video_page_start = 0x4E,
    bda_cursor_positions = 0x50,
    bda_cursor_shape = 0x60,
    bda_active_page = 0x62,
    bda_crtc_port = 0x63,
    bda_video_rows = 0x84,
    bda_keyboard_flags_3 = 0x96,  // bit 1: last byte E0h, bit 0: last byte E1h
};
constexpr uint16_t bios_data_segment = 0x0040;

// DOS error codes the console services tell apart.
enum dos_error : uint16_t {
    dos_ok = 0,
    dos_arena_destroyed = 7,
    dos_insufficient_memory = 8,
    dos_invalid_block = 9,
};

#endif
